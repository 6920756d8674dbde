#!/usr/bin/env python3
"""The scissors, the nudge keys and a drag past the project's start used on
two takes, every state of the project heard in its mixdown and held to the
sample against the model mixedits.py makes from the take files and the
events the saved project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py);
  track 1's take given Fade In to Cursor at a third of it and Fade Out to
  Cursor at two thirds;
  every event chosen (Ctrl+A), Option and a click (the scissors) at a
  sixth of track 1's take, inside its fade-in: both takes split at the
  one time (the chosen events under the click's time split with the one
  clicked); the parts meet, their takes follow on, track 2's mixdown
  as before; track 1's left part keeps the fade-in cut to its length and
  loses the fade-out, the right part keeps the fade-out alone;
  nothing chosen, the scissors at five sixths of track 1's take, inside
  its fade-out: only that part splits (track 2's part under the click
  stays whole), the last part keeping the fade-out cut to its length;
  the last part chosen, Shift+Ctrl+Right: a second (the nudge value)
  later to the frame, a gap before it; Shift+Ctrl+Left brings it back,
  mixing down as before bit for bit;
  its end (all fade-out) trimmed in by a third by its size handle;
  track 2's right part chosen by a click and dragged far past the
  project's start: it lands at the start, to the frame, over the left
  part there;
  each undone (Ctrl+Z) and redone (Shift+Ctrl+Z).

This edition has no toolbar and so no snap switch (a dragged take lands
where dropped, toolwalk.py), no glue tool and no Glue item or key: snapped
drags and trims, markers as a drag's targets and Glue are not reachable
from its window, so not walked. Every wait waits for a state of the
window or the file, never for a time.
Usage: mixcuts.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  drags
import toolwalk as tools  # noqa: E402  the window manager without Alt-drags
import eventwalk as walk  # noqa: E402  the recording, the zoom, the fades
import mixedits  # noqa: E402  the model and the mixdowns

RATE = job.RATE
by_start = mixedits.by_start


class Cuts(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Cuts", "vd-mixcuts-none")

    def scissors(self, x, row, choice, what, test):
        """The choice's key (every event, or none), then Option held and a
        click at the column on the row's waveform band: the state before
        and the one saved after (None, failed, where test(tracks) fails)."""
        self.park()
        job.activate(self.main)
        job.keys(choice)
        before = self.stored
        job.run("xdotool", "mousemove", "--window", self.main, str(x), str(self.rows[row][0] + 20))
        job.run("xdotool", "keydown", "alt")
        try:
            job.run("xdotool", "click", "1")
        finally:
            job.run("xdotool", "keyup", "alt")
        return before, self.saved(what, test)

    def split_time(self, x):
        """The time (frames) a column stands for, from track 1's take."""
        return self.whole_start + (x - self.take[0]) * self.per_column


def meets(what, left, right):
    """Two parts of a split: the left ends where the right starts, the
    right's take follows on from the left's (no frame lost or repeated)."""
    if abs(left["start"] + left["length"] - right["start"]) > 1e-3 or \
            abs(left["offset"] + left["length"] - right["offset"]) > 1e-3:
        job.fail("%s: the left part ends at %r (its take at %r), the right one starts at %r (its take at %r)" %
                 (what, left["start"] + left["length"], left["offset"] + left["length"], right["start"],
                  right["offset"]))


def near(what, got, wanted, frames=0.5):
    if abs(got - wanted) > frames:
        job.fail("%s: %.3f frames, %.3f wanted" % (what, got, wanted))


def faded(w):
    """Track 1's take given Fade In to Cursor at a third of it and Fade
    Out to Cursor at two thirds (eventwalk.py's fades on the whole take)."""
    w.parts = [w.take]
    w.whole_start = w.stored[0][0]["start"]
    walk.fades(w)
    take = w.stored[0][0]
    if not (take["fadeIn"] > 0 and take["fadeOut"] > 0):
        raise RuntimeError("track 1's take has no fades: %s" % take)


def scissors_chosen(w):
    """Every event chosen, the scissors at a sixth of track 1's take (in
    its fade-in): both takes split at the one time."""
    left, right = w.take
    at = left + (right - left) // 6
    before, after = w.scissors(at, 0, "ctrl+a", "the scissors with every event chosen",
                               lambda got: [len(t) for t in got] == [2, 2])
    if after is None:
        return
    old = before[0][0]
    one, two = by_start(after[0])
    three, four = by_start(after[1])
    meets("track 1's split", one, two)
    meets("track 2's split", three, four)
    near("the split on track 2 against track 1's", three["start"] + three["length"], two["start"], 1e-6)
    near("the split's place", two["start"], w.split_time(at), walk.SLACK * w.per_column)
    # The left part keeps the fade-in, cut to its length, and loses the
    # fade-out; the right part the fade-out alone.
    near("the left part's fade-in", one["fadeIn"], min(old["fadeIn"], one["length"]))
    near("the left part's fade-out", one["fadeOut"], 0)
    near("the right part's fade-in", two["fadeIn"], 0)
    near("the right part's fade-out", two["fadeOut"], old["fadeOut"])
    # Track 2 had no fades: its mixdown is the whole take's.
    print("scissors: both takes split at %.2f frames; track 1's parts fade in %.1f, out %.1f" %
          (two["start"], one["fadeIn"], two["fadeOut"]), flush=True)
    w.undo_redo("the chosen scissors", before, after, lambda rows: True, lambda rows: True)
    w.cut_at = at


def scissors_fade_out(w):
    """Nothing chosen, the scissors at five sixths of track 1's take (in
    its fade-out): that part alone splits."""
    left, right = w.take
    at = left + (right - left) * 5 // 6
    before, after = w.scissors(at, 0, "shift+ctrl+a", "the scissors in the fade-out",
                               lambda got: [len(t) for t in got] == [3, 2])
    if after is None:
        return
    old = by_start(before[0])[1]
    first, middle, last = by_start(after[0])
    if after[1] != before[1]:
        job.fail("the scissors on track 1 alone changed track 2: %s, before %s" % (after[1], before[1]))
    if first != by_start(before[0])[0]:
        job.fail("the scissors in the right part changed the left one: %s, before %s" % (first, by_start(before[0])[0]))
    meets("the split in the fade-out", middle, last)
    near("the middle part's fade-out", middle["fadeOut"], 0)
    near("the last part's fade-out", last["fadeOut"], min(old["fadeOut"], last["length"]))
    print("scissors: the fade-out split at %.2f frames, the last part fading %.1f of %.1f" %
          (last["start"], last["fadeOut"], last["length"]), flush=True)
    w.undo_redo("the scissors in the fade-out", before, after, lambda rows: True, lambda rows: True)


def nudged(w):
    """The last part chosen, Shift+Ctrl+Right: a second later to the frame;
    Shift+Ctrl+Left: back where it was, heard as before."""
    parts = w.row_events("nudge")
    left, right = parts[-1]
    w.select((left + right) // 2, 0)
    before = w.stored
    old = by_start(before[0])[-1]
    job.activate(w.main)
    job.keys("shift+ctrl+Right")
    after = w.saved("Shift+Ctrl+Right on the last part", lambda got: by_start(got[0])[-1]["start"] > old["start"])
    if after is None:
        return
    moved = by_start(after[0])[-1]
    near("the nudge's step", moved["start"] - old["start"], RATE, 1e-6)
    if {k: v for k, v in moved.items() if k != "start"} != {k: v for k, v in old.items() if k != "start"}:
        job.fail("the nudge changed more than the start: %s, before %s" % (moved, old))
    w.undo_redo("the nudge", before, after, lambda rows: True, lambda rows: True)
    job.activate(w.main)
    job.keys("shift+ctrl+Left")
    back = w.saved("Shift+Ctrl+Left on the last part", lambda got: by_start(got[0])[-1]["start"] < moved["start"])
    if back is None:
        return
    # A second on and off again may leave the start a rounding of the
    # double's last digit apart: within a millionth of a frame, heard the
    # same to the bit.
    returned = by_start(back[0])[-1]
    near("the start after the nudge back", returned["start"], old["start"], 1e-6)
    if by_start(back[0])[:-1] != by_start(before[0])[:-1] or back[1] != before[1]:
        job.fail("the nudge back changed the other parts: %s, before %s" % (back, before))
    if not mixedits.mixes.same(w.heard[w.order[-1]], w.heard[repr(before)]):
        job.fail("the part nudged on and back does not mix down as before")


def trimmed_fade(w):
    """The last part's end (all fade-out) trimmed in by a third by its
    right size handle: the part ends earlier, heard to the sample."""
    left, right = w.row_events("trim")[-1]
    w.select((left + right) // 2, 0)
    before = w.stored
    old = by_start(before[0])[-1]
    cut = (right - left) // 3
    y = w.rows[0][1] - 5
    headers.drag(w.main, (right - 4, y), (right - 4 - cut, y))
    after = w.saved("the faded end trimmed", lambda got: by_start(got[0])[-1]["length"] < old["length"])
    if after is None:
        return
    new = by_start(after[0])[-1]
    print("trim: the faded end %.1f frames in, its fade-out %.1f of %.1f" %
          (old["length"] - new["length"], new["fadeOut"], new["length"]), flush=True)
    w.undo_redo("the faded end's trim", before, after, lambda rows: True, lambda rows: True)


def past_start(w):
    """Track 2's right part dragged far past the project's start: it lands
    at the start, to the frame, over the left part there."""
    row = w.events("before-start", 1)
    left, right = row[-1]
    w.select((left + right) // 2, 1)
    before = w.stored
    old = by_start(before[1])[-1]
    y = w.rows[1][0] + 20
    grab = (left + right) // 2
    # To the display's left edge: far more than the part's start.
    headers.drag(w.main, (grab, y), (walk.commands.AREA_LEFT + 2, y))
    after = w.saved("track 2's right part dragged past the start", lambda got: any(
        e["start"] < old["start"] for e in got[1]))
    if after is None:
        return
    moved = [e for e in after[1] if e["offset"] == old["offset"]]
    if len(moved) != 1 or moved[0]["start"] != 0:
        job.fail("the part dragged past the project's start lies at %s, not at the start" %
                 [e["start"] for e in moved])
    w.undo_redo("the drag past the start", before, after, lambda rows: True, lambda rows: True)


def session(version):
    tools.alt_free_window_manager()
    w = Cuts(version)
    steps = (walk.record, walk.zoom, faded, scissors_chosen, scissors_fade_out, nudged, trimmed_fade, past_start)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
