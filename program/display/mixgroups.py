#!/usr/bin/env python3
"""Edits that reach further than the event clicked: Global Editing (Ctrl+G)
and Edit / Group, every state of the project heard in its mixdown and held
to the sample against the model mixedits.py makes from the take files and
the events the saved project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py; the
  two recorded together, of one start and end);
  Global Editing on (Ctrl+G): track 1's take clicked, Fade In to Cursor
  (Audio menu) at a third of it: both takes fade in alike; track 1's take
  dragged later by a fifth of its width: both move by as much (each
  undone and redone, then undone);
  Global Editing off (Ctrl+G again): the same drag moves track 1's take
  alone (undone);
  both takes chosen (Ctrl+A), Edit / Group (its letter g): the same drag
  of track 1's take moves both (undone and redone, then undone).

Every wait waits for a state of the window or the file, never for a time.
Usage: mixgroups.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  drags
import eventwalk as walk  # noqa: E402  the recording, the zoom
import mixedits  # noqa: E402  the model and the mixdowns

RATE = job.RATE


class Groups(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Groups", "vd-mixgroups-none")

    def drag(self, what, both):
        """Track 1's take dragged later by a fifth of its width: both takes
        later by as much (both) or track 1's alone; the state saved after
        it (None, failed)."""
        left, right = self.take
        self.select((left + right) // 2, 0)
        before = self.stored
        shift = (right - left) // 5
        y = self.rows[0][0] + 20
        headers.drag(self.main, ((left + right) // 2, y), ((left + right) // 2 + shift, y))

        def moved(got):
            one, two = got[0][0], got[1][0]
            return one["start"] > 0 and (two["start"] == one["start"] if both else two == before[1][0])

        after = self.saved(what, moved)
        if after is not None:
            self.near(after[0][0]["start"], shift * self.per_column, what + ": track 1's start")
            for number, (track, old) in enumerate(zip(after, before), 1):
                if number == 2 and not both:
                    continue
                for key in ("length", "offset", "volume", "fadeIn", "fadeOut"):
                    self.same(track[0][key], old[0][key], "%s: track %d's %s" % (what, number, key))
        return before, after


def global_toggle(w, on):
    """Ctrl+G: the Edit menu's Global Editing (All Tracks) shows its check
    mark, or none."""
    w.park()
    job.activate(w.main)
    job.keys("ctrl+g")
    print("Global Editing %s" % ("on" if on else "off"), flush=True)


def global_fade(w):
    """Global Editing on, track 1's take chosen, Fade In to Cursor at a
    third of it: both takes fade in alike."""
    global_toggle(w, True)
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    w.cursor_at(left + (right - left) // 3)
    w.audio_menu("f")
    after = w.saved("Fade In to Cursor with Global Editing on",
                    lambda got: got[0][0]["fadeIn"] > 0 and got[1][0]["fadeIn"] > 0)
    if after is None:
        return
    if abs(after[0][0]["fadeIn"] - after[1][0]["fadeIn"]) > 1e-3:
        job.fail("Global Editing: the takes fade in over %.1f and %.1f frames" %
                 (after[0][0]["fadeIn"], after[1][0]["fadeIn"]))
    w.undo_redo("the global fade-in", before, after, lambda rows: True, lambda rows: True)
    w.back("the global fade-in", before)


def global_drag(w):
    """Global Editing on: the drag of track 1's take moves both."""
    before, after = w.drag("track 1's take dragged with Global Editing on", True)
    if after is None:
        return
    w.undo_redo("the global drag", before, after, lambda rows: True, lambda rows: True)
    w.back("the global drag", before)


def plain_drag(w):
    """Global Editing off: the drag moves track 1's take alone."""
    global_toggle(w, False)
    before, after = w.drag("track 1's take dragged with Global Editing off", False)
    if after is not None:
        w.back("the plain drag", before)


def grouped_drag(w):
    """Both takes chosen, Edit / Group: the drag of track 1's take moves
    both."""
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    base = w.stored
    grouped = None
    for attempt in range(3):
        job.activate(w.main)
        job.keys("F10", "alt+e", "Down", "g")
        try:
            job.wait_for("Group: the project marked edited", lambda: job.titled(w.main, w.title, True), 10)
            grouped = w.save("Group")
            break
        except RuntimeError:
            job.keys("Escape", "Escape", "Escape")
    if grouped is None:
        job.fail("Edit / Group did not group the takes")
        return
    w.same(grouped, base, "the events after Group (a group holds them, they stay as they were)")
    before, after = w.drag("track 1's take dragged in a group with track 2's", True)
    if after is None:
        return
    w.undo_redo("the grouped drag", before, after, lambda rows: True, lambda rows: True)
    w.back("the grouped drag", before)


def session(version):
    w = Groups(version)
    steps = (walk.record, walk.zoom, global_fade, global_drag, plain_drag, grouped_drag)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
