#!/usr/bin/env python3
"""The Edit and Audio menus' event edits no other walk drives, every state
of the project heard in its mixdown and held to the sample against the
model mixedits.py makes from the take files and the events the saved
project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool), each entry chosen from its menu by the keys (F10, the menu's
letter, the entry's letter):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py);
  track 1's take chosen, Audio / Raise Event Volume by 1 dB: 1 dB louder;
  the take copied (Ctrl+C), track 2's header clicked, the cursor after
  the takes, Edit / Paste at Origin: the copy on track 2 where it was
  copied from (the project's start, not the cursor), over track 2's take
  of the same extent: the copy is heard there, track 2's take not;
  Edit / Move to Back on the copy: track 2's own take is heard again,
  the copy lies under it (undone: the copy on top again);
  Edit / Move to Cursor on the copy with the cursor at a third of the
  takes: the copy starts there, over the rest of track 2's take;
  track 2's take chosen by a click before the copy, Edit / Move to Front:
  it is heard over the copy where they overlap (undone);
  Audio / Delete Overlaps with every event chosen: track 2's take ends
  where the copy starts, the copy whole;
  each undone (Ctrl+Z) and redone (Shift+Ctrl+Z);
  track 1's take dragged later, Audio / Move to Origin: a fresh take's
  first frame (its pre-roll) was recorded before the project's start, so
  "Event cannot be moved. Origin is before project start." is told once
  and the take stays where it was dragged (the drag undone).

The saved project holds no stacking order that projectfile.py reads, so
the model is told which of track 2's events lies on top after each step
(the one the edit put there) and plays it over the other; a state is the
events the file holds and that order.

Walked elsewhere: Repeat..., Fill Loop and Split Loop (mixloops.py),
Group and Global Editing (mixgroups.py), Bounce Selection...
(mixbounce.py), the Select entries (mixselect.py), Set Tempo From Event,
Ungroup, Process Bars... and the rest (mixentries.py). Not walked: Freeze
Edits... (greyed: no take carries an edit of its clip). Every wait waits
for a state of the window or the file, never for a time.
Usage: mixmenus.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import editcommands as commands  # noqa: E402  the events' reading
import eventwalk as walk  # noqa: E402  the recording, the zoom
import mixedits  # noqa: E402  the model and the mixdowns

RATE = job.RATE
by_start = mixedits.by_start
# The entries' letters: each menu gives an entry the first letter of its
# title no entry above it took.
EDIT = {"Paste at Origin": "a", "Move to Cursor": "m", "Move to Front": "v", "Move to Back": "b"}
AUDIO = {"Raise Event Volume by 1 dB": "i", "Delete Overlaps": "t", "Move to Origin": "m"}
REFUSED = "Event cannot be moved.\nOrigin is before project start."


class Menus(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Menus", "vd-mixmenus-none")
        # Track 2's event on top where two overlap: "copy", "take" or None
        # (file order: the later start over the earlier).
        self.on_top = None

    def is_copy(self, event):
        """The copy of track 1's take: louder than unity (raised by 1 dB),
        track 2's own take lowered by 8 dB."""
        return event["volume"] > 1.0

    def model(self, tracks):
        """The model with track 2's events in their stacking order: the
        one on top last (mixedits.py plays a later one over an earlier)."""
        if self.on_top and len(tracks) > 1:
            top = self.on_top == "copy"
            tracks = [tracks[0], sorted(tracks[1], key=lambda e: self.is_copy(e) == top)] + tracks[2:]
        return mixedits.Mixes.model(self, tracks)

    def hear(self, what, tracks):
        # A state is the events and their stacking: the same events with
        # another on top sound otherwise.
        mixedits.Mixes.hear(self, what, StackedState(tracks, self.on_top))

    def menu(self, letters, entry, what, test):
        """The menu's entry chosen by its letters, tried again while the
        menu took no key (the project then stays unedited); the state
        saved after it (None, failed, where test(tracks) fails)."""
        bar, table = letters
        for attempt in range(3):
            job.activate(self.main)
            job.keys("F10", bar, "Down", table[entry])
            try:
                job.wait_for(what + ": the project marked edited", lambda: job.titled(self.main, self.title, True),
                             10)
                break
            except RuntimeError:
                job.keys("Escape", "Escape", "Escape")
        return self.saved(what, test)


class StackedState(list):
    """The tracks the file holds, with the stacking the model was told: its
    repr (the key of a state heard) names both."""

    def __init__(self, tracks, on_top):
        list.__init__(self, tracks)
        self.on_top = on_top

    def __repr__(self):
        # Stacking tells only where track 2 holds more than one event.
        stacked = len(self) > 1 and len(self[1]) > 1
        return "%s on top: %s" % (list.__repr__(self), self.on_top if stacked else None)


def edit(w, entry, what, test):
    return w.menu(("alt+e", EDIT), entry, what, test)


def audio(w, entry, what, test):
    return w.menu(("alt+a", AUDIO), entry, what, test)


def undone(w, what, before):
    """Ctrl+Z once more after a step's Redo: the project as before it."""
    job.activate(w.main)
    job.keys("ctrl+z")
    if w.saved(what + " undone", lambda got: got == before) is None:
        raise RuntimeError(what + " could not be undone")


def raised(w):
    """Track 1's take chosen, Audio / Raise Event Volume by 1 dB: the file's
    volume 1 dB up, heard so."""
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    was = walk.db(before[0][0]["volume"])
    after = audio(w, "Raise Event Volume by 1 dB", "Raise Event Volume by 1 dB on track 1's take",
                  lambda got: abs(walk.db(got[0][0]["volume"]) - was - 1) < 0.05)
    if after is None:
        raise RuntimeError("track 1's take could not be raised")
    w.undo_redo("the raise", before, after, lambda rows: True, lambda rows: True)
    w.raised = after


def paste_at_origin(w):
    """The raised take copied, track 2 chosen, the cursor after the takes,
    Edit / Paste at Origin: the copy lies on track 2 where the take lies
    (the project's start), on top of track 2's take."""
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    job.activate(w.main)
    job.keys("ctrl+c")
    job.click(w.main, 150, w.rows[1][0] + 8)  # track 2's header, right of its name
    w.cursor_at(right + 40)
    # The copy plays track 1's take.
    w.borrowed = lambda track, event: 0 if w.is_copy(event) else track
    w.on_top = "copy"
    after = edit(w, "Paste at Origin", "Paste at Origin onto track 2", lambda got: len(got[1]) == 2)
    if after is None:
        raise RuntimeError("Paste at Origin put no copy on track 2")
    copy = [e for e in after[1] if w.is_copy(e)]
    source = before[0][0]
    if len(copy) != 1 or copy[0]["start"] != source["start"]:
        job.fail("Paste at Origin: the copy lies at %s, not where the take lies (%s)" %
                 ([e["start"] for e in copy], source["start"]))
    else:
        for key in ("length", "offset", "volume", "fadeIn", "fadeOut"):
            w.same(copy[0][key], source[key], "the copy's " + key)
    w.same(after[0], before[0], "track 1 after Paste at Origin onto track 2")
    w.park()
    w.undo_redo("the paste at origin", before, after, lambda rows: True, lambda rows: True)


def events_of(tracks):
    """The events of each track whatever their order in the file."""
    return [sorted(t, key=lambda e: sorted(e.items())) for t in tracks]


def restack(w, entry, what, was, now, keep):
    """Edit / the entry on the event chosen: the same events, now the one
    named on top of track 2 (heard so); undone (was on top), redone, and
    undone again unless keep."""
    before = w.stored
    steps = [("the entry", None, now), ("Undo", "ctrl+z", was), ("Redo", "shift+ctrl+z", now)]
    if not keep:
        steps.append(("Undo again", "ctrl+z", was))
    for label, key, top in steps:
        w.on_top = top
        if key is None:
            got = edit(w, entry, what, lambda got: True)
        else:
            w.park()
            job.activate(w.main)
            job.keys(key)
            got = w.saved("%s of %s" % (label, what), lambda got: True)
        if got is None:
            raise RuntimeError("%s: %s gave no edit" % (what, label))
        if events_of(got) != events_of(before):
            job.fail("%s (%s): the events changed, not only their order: %s, before %s" % (what, label, got, before))


def to_back(w):
    """The copy (on top) chosen, Edit / Move to Back: track 2's own take is
    heard again; undone, the copy is on top again."""
    left, right = w.take
    w.select((left + right) // 2, 1)
    restack(w, "Move to Back", "Move to Back on the copy", "copy", "take", False)


def to_cursor(w):
    """The copy chosen, the cursor at a third of the takes, Edit / Move to
    Cursor: the copy starts at the cursor, over the rest of track 2's
    take."""
    left, right = w.take
    w.select((left + right) // 2, 1)
    before = w.stored
    at = left + (right - left) // 3
    w.cursor_at(at)
    after = edit(w, "Move to Cursor", "Move to Cursor on the copy",
                 lambda got: any(w.is_copy(e) and e["start"] > 0 for e in got[1]))
    if after is None:
        raise RuntimeError("Move to Cursor did not move the copy")
    copy = next(e for e in after[1] if w.is_copy(e))
    w.near(copy["start"], (at - left) * w.per_column + before[0][0]["start"], "the copy's start at the cursor")
    old = next(e for e in before[1] if w.is_copy(e))
    if {k: v for k, v in copy.items() if k != "start"} != {k: v for k, v in old.items() if k != "start"}:
        job.fail("Move to Cursor changed more than the start: %s, before %s" % (copy, old))
    w.park()
    w.undo_redo("the move to the cursor", before, after, lambda rows: True, lambda rows: True)
    w.moved = after
    w.cut_at = at


def to_front(w):
    """Track 2's take chosen by a click before the copy's start, Edit / Move
    to Front: it is heard over the copy where they overlap (undone)."""
    left, right = w.take
    w.select((left + w.cut_at) // 2, 1)
    restack(w, "Move to Front", "Move to Front on track 2's take", "copy", "take", False)


def delete_overlaps(w):
    """Every event chosen, Audio / Delete Overlaps: track 2's take (under
    the copy) ends where the copy starts, the copy whole, track 1 as it
    was."""
    before = w.stored
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    after = audio(w, "Delete Overlaps", "Delete Overlaps with every event chosen",
                  lambda got: len(got[1]) == 2 and by_start(got[1])[0]["length"] < by_start(before[1])[0]["length"])
    if after is None:
        return
    take, copy = by_start(after[1])
    w.same(copy, by_start(before[1])[1], "the copy after Delete Overlaps")
    w.same(after[0], before[0], "track 1 after Delete Overlaps")
    if abs(take["start"] + take["length"] - copy["start"]) > 1e-3:
        job.fail("Delete Overlaps: track 2's take ends at %r, the copy starts at %r" %
                 (take["start"] + take["length"], copy["start"]))
    w.undo_redo("Delete Overlaps", before, after, lambda rows: True, lambda rows: True)


def to_origin(w):
    """Track 1's take dragged later, Audio / Move to Origin: refused and told
    once (its first frame lies before the project's start), the take where
    it was dragged; the drag undone."""
    import trackheaders as headers
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    y = w.rows[0][0] + 20
    headers.drag(w.main, ((left + right) // 2, y), ((left + right) // 2 + (right - left) // 5, y))
    dragged = w.saved("track 1's take dragged later", lambda got: got[0][0]["start"] > 0)
    if dragged is None:
        return
    job.activate(w.main)
    job.keys("F10", "alt+a", "Down", AUDIO["Move to Origin"])
    text = REFUSED.split("\n")[0]
    job.told_once(REFUSED.replace("\n", " "), "Move to Origin refused", "Move to Origin: \"%s\" never told" % text)
    commands.close_alerts(w.main, w.version)
    w.park()
    if not job.titled(w.main, w.title, False):
        job.fail("Move to Origin, refused, edited the project")
    w.same(w.read(), dragged, "the project after Move to Origin was refused")
    job.activate(w.main)
    job.keys("ctrl+z")
    w.saved("the drag undone", lambda got: got == before)


def session(version):
    w = Menus(version)
    steps = (walk.record, walk.zoom, raised, paste_at_origin, to_back, to_cursor, to_front, delete_overlaps, to_origin)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
