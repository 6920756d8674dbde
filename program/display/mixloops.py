#!/usr/bin/env python3
"""The Edit menu's copies and cuts by count and by the locators, every state
of the project heard in its mixdown and held to the sample against the
model mixedits.py makes from the take files and the events the saved
project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool), each entry chosen from its menu by the keys (F10, the menu's
letter, the entry's letters), the locators typed into the transport bar's
fields (a double click opens the text field, scalewalk.py's):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py);
  track 1's take chosen, Edit / Repeat...: the dialog "Repeat Events"
  asks for the count, 2 typed: two copies of the take right after it,
  one after the other;
  the locators typed after the takes (a second after their end, and two
  and a half takes later), track 1's take chosen, Edit / Fill Loop: the
  loop filled with copies of the take from the left locator on, the last
  one ending at the right locator;
  the locators typed inside the takes (1 s and 2.5 s), both takes chosen,
  Edit / Range / Split Loop: each take in three parts meeting at the
  locators, the mixdown the one before to the bit;
  each undone (Ctrl+Z) and redone (Shift+Ctrl+Z), then undone again;
  from the split, the locators where they are, Edit / Select / Select in
  Loop (mixselect.py's way into the submenu): the two middle parts chosen,
  Delete leaves the outer ones, a gap between them (undone).

Every wait waits for a state of the window or the file, never for a time.
Usage: mixloops.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import eventwalk as walk  # noqa: E402  the recording, the zoom
import scalewalk as scale  # noqa: E402  the transport bar's fields
import mixedits  # noqa: E402  the model and the mixdowns
import mixselect  # noqa: E402  the Select submenu

RATE = job.RATE
by_start = mixedits.by_start
# The entries' letters: each menu gives an entry the first letter of its
# title no entry above it took (the Range submenu is the Edit menu's N).
REPEAT = ("alt+e", "Down", "e")
FILL_LOOP = ("alt+e", "Down", "f")
SPLIT_LOOP = ("alt+e", "n", "p")


class Loops(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Loops", "vd-mixloops-none")
        self.places = scale.bar_places()

    def menu(self, letters, what, test, answer=None):
        """The entry chosen by its letters (answer() then answers what it
        opened), tried again while the menu took no key (the project stays
        unedited); the state saved after it (None, failed, where
        test(tracks) fails)."""
        for attempt in range(3):
            job.activate(self.main)
            job.keys("F10", *letters)
            if answer and not answer():
                job.keys("Escape", "Escape", "Escape")
                continue
            try:
                job.wait_for(what + ": the project marked edited", lambda: job.titled(self.main, self.title, True),
                             10)
                break
            except RuntimeError:
                job.keys("Escape", "Escape", "Escape")
        return self.saved(what, test)

    def locators(self, left, right):
        """Both locators typed into the bar's fields (seconds)."""
        for name, at in (("cycleLeftTime", left), ("cycleRightTime", right)):
            scale.type_into_bar(self.main, self.places, name, "0:00:%06.3f" % at)
        self.park()


def pick_take(w, row=0):
    """Nothing chosen, then the row's take clicked."""
    w.park()
    job.activate(w.main)
    job.keys("shift+ctrl+a")
    left, right = w.take
    w.select((left + right) // 2, row)


def copies_after(what, take, copies, starts, last_end=None):
    """The copies: the take's sound and level each, at the starts given
    (frames), the last one ending at last_end where it is given."""
    if len(copies) != len(starts):
        job.fail("%s: %d copies, %d wanted" % (what, len(copies), len(starts)))
        return
    for number, (copy, start) in enumerate(zip(copies, starts), 1):
        if abs(copy["start"] - start) > 1e-3:
            job.fail("%s: copy %d at %.3f frames, %.3f wanted" % (what, number, copy["start"], start))
        for key in ("offset", "volume", "fadeIn", "fadeOut", "muted"):
            if copy[key] != take[key]:
                job.fail("%s: copy %d's %s is %r, the take's %r" % (what, number, key, copy[key], take[key]))
        end = last_end if number == len(copies) and last_end is not None else start + take["length"]
        if abs(copy["start"] + copy["length"] - end) > 1e-3:
            job.fail("%s: copy %d ends at %.3f frames, %.3f wanted" % (what, number, copy["start"] + copy["length"],
                                                                      end))


def repeat(w):
    """Track 1's take chosen, Edit / Repeat..., 2 typed into "Repeat
    Events": two copies right after the take."""
    pick_take(w)
    before = w.stored
    take = before[0][0]

    def answer():
        try:
            dialog = job.wait_for("the dialog Repeat Events", lambda: job.window("Repeat Events"), 15)
        except RuntimeError:
            return False
        job.activate(dialog)
        walk.shot("repeat-dialog")
        job.keys("ctrl+a", "2", "Return")
        job.wait_for("the dialog Repeat Events to close", lambda: job.window("Repeat Events") is None, 30)
        return True

    after = w.menu(REPEAT, "Repeat... twice on track 1's take", lambda got: len(got[0]) == 3, answer)
    if after is None:
        raise RuntimeError("Repeat... made no copies")
    first, *copies = by_start(after[0])
    w.same(first, take, "the repeated take")
    copies_after("Repeat", take, copies, [take["start"] + take["length"] * k for k in (1, 2)])
    w.same(after[1], before[1], "track 2 after Repeat on track 1")
    w.undo_redo("the repeat", before, after, lambda rows: True, lambda rows: True)
    w.back("the repeat", before)


def fill_loop(w):
    """The locators after the takes, track 1's take chosen, Edit / Fill
    Loop: copies of the take from the left locator, the last one ending at
    the right locator."""
    before = w.stored
    take = before[0][0]
    length = take["length"] / RATE
    left = int((take["start"] + take["length"]) / RATE) + 1.0
    right = left + round(2.5 * length, 1)
    w.locators(left, right)
    pick_take(w)
    after = w.menu(FILL_LOOP, "Fill Loop with track 1's take between %.1f and %.1f s" % (left, right),
                   lambda got: len(got[0]) == 4)
    if after is None:
        raise RuntimeError("Fill Loop filled nothing")
    first, *copies = by_start(after[0])
    w.same(first, take, "the take after Fill Loop")
    copies_after("Fill Loop", take, copies, [left * RATE + take["length"] * k for k in range(3)], right * RATE)
    w.same(after[1], before[1], "track 2 after Fill Loop on track 1")
    w.undo_redo("the fill loop", before, after, lambda rows: True, lambda rows: True)
    w.back("the fill loop", before)


def split_loop(w):
    """The locators inside the takes, both chosen, Edit / Range / Split
    Loop: each take in three parts meeting at the locators, heard as
    whole."""
    before = w.stored
    left, right = 1.0, 2.5
    w.locators(left, right)
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    whole = w.order[-1]
    after = w.menu(SPLIT_LOOP, "Split Loop at %.1f and %.1f s on both takes" % (left, right),
                   lambda got: [len(t) for t in got] == [3, 3])
    if after is None:
        raise RuntimeError("Split Loop cut nothing")
    for number, (track, old) in enumerate(zip(after, before), 1):
        parts = by_start(track)
        take = old[0]
        cuts = [parts[0]["start"] + parts[0]["length"], parts[1]["start"] + parts[1]["length"]]
        if any(abs(c - t * RATE) > 1e-3 for c, t in zip(cuts, (left, right))):
            job.fail("Split Loop: track %d's parts end at %s frames, not at the locators" % (number, cuts))
        for a, b in zip(parts, parts[1:]):
            if abs(a["start"] + a["length"] - b["start"]) > 1e-3 or abs(a["offset"] + a["length"] - b["offset"]) > 1e-3:
                job.fail("Split Loop: track %d's parts do not meet: %s, %s" % (number, a, b))
        if abs(parts[-1]["start"] + parts[-1]["length"] - take["start"] - take["length"]) > 1e-3:
            job.fail("Split Loop: track %d's last part ends at %r, the take at %r" %
                     (number, parts[-1]["start"] + parts[-1]["length"], take["start"] + take["length"]))
    if not mixedits.mixes.same(w.heard[w.order[-1]], w.heard[whole]):
        job.fail("the takes split at the locators do not mix down as they did whole")
    w.undo_redo("the split loop", before, after, lambda rows: True, lambda rows: True)
    w.split_state = after


def in_loop(w):
    """The takes split at the locators, Select in Loop: the middle parts
    (inside the loop), Delete leaves the outer ones."""
    split = w.split_state
    w.park()
    job.activate(w.main)
    job.keys("shift+ctrl+a")
    mixselect.ENTRIES["Select in Loop"] = "s"
    mixselect.select_entry(w, "Select in Loop")
    w.park()
    job.activate(w.main)
    job.keys("Delete")
    wanted = [[p for number, p in enumerate(by_start(t)) if number != 1] for t in split]
    if w.saved("Select in Loop, then Delete", lambda got: [by_start(t) for t in got] == wanted) is None:
        return
    w.back("the delete in the loop", split)


def session(version):
    w = Loops(version)
    steps = (walk.record, walk.zoom, repeat, fill_loop, split_loop, in_loop)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
