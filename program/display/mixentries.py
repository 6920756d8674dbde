#!/usr/bin/env python3
"""The Edit, Project and Audio menus' entries no other walk drives, every
state of the project heard in its mixdown and held to the sample against
the model mixedits.py makes from the take files and the events the saved
project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool), each entry chosen from its menu by the keys (F10, the menu's
letter, the entry's letters; an entry without a letter of its own by End
and the arrow keys), the locators typed into the transport bar's fields:

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py);
  the cursor in bar 2, Edit / Range / Process Bars...: the dialog "Process
  Bars" offers Insert Bars, one bar from the cursor's bar; Process, then
  Close: each take cut at bar 2's start (2 s at the new project's 120 BPM
  in 4/4), its right part a bar later, playing on from the cut (undone
  and redone, then undone);
  Project / Set Timecode at Cursor... with the cursor at the project's
  start, 01:00:00:00 typed: the project's start is an hour, the time
  display shows otherwise, the events and the mixdown are as before to
  the bit; 00:00:00:00 typed again: the time display as it was;
  track 1's take chosen, the locators a two-hundredth of a second apart,
  Audio / Set Tempo From Event: "Resulting tempo out of range." told once,
  the project unedited; the locators half the take apart: "Set global
  project tempo?" answered Yes, the events and the mixdown as before
  (they lie in seconds; undone and redone, then undone); both takes
  chosen: "Set tempo from first event?" answered Yes, "Set global project
  tempo?" closed (No): a local change, heard as before (undone);
  both takes chosen, Edit / Group, then Edit / Ungroup (no letter of its
  own: End, Up): track 1's take dragged moves alone (undone);
  both tracks' headers chosen, Project / Tracks to Folder: a folder's row
  above them; Edit / Toggle Edit Group on Selected Tracks (no letter: the
  menu's last entry, End): track 1's take dragged moves both (undone);
  the toggle undone: the drag moves track 1's take alone (undone).

Not walked: Freeze Edits... stays grey: it freezes a clip's edit history
(the offline processing of its audio), and this edition has no offline
processing, so no take has one (a project from another edition may bring
one). Every wait waits for a state of the window, the log or the file,
never for a time.
Usage: mixentries.py PROGRAM [time|groups]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import eventwalk as walk  # noqa: E402  the recording, the zoom
import scalewalk as scale  # noqa: E402  the transport bar's fields
import reopenstate  # noqa: E402  the time display's reading
import addtracks  # noqa: E402  the header rows after Tracks to Folder
import mixedits  # noqa: E402  the model and the mixdowns
import mixgroups  # noqa: E402  the drag of track 1's take
import mixloops  # noqa: E402  the menus' entries, the locators

RATE = job.RATE
by_start = mixedits.by_start
# The entries' letters: each menu gives an entry the first letter of its
# title no entry above it took (the Range submenu is the Edit menu's N).
PROCESS_BARS = ("alt+e", "n", "r")
SET_TIMECODE = ("alt+p", "Down", "u")
TEMPO = ("alt+a", "Down", "s")
TO_FOLDER = ("alt+p", "Down", "t")
GROUP = ("alt+e", "Down", "g")
# Ungroup's letters all went to the entries above it: it lies right above
# Global Editing (All Tracks), the last entry enabled without a folder.
UNGROUP = ("alt+e", "End", "Up", "Return")
# Toggle Edit Group on Selected Tracks, the last entry, has no letter left.
TOGGLE_EDIT_GROUP = ("alt+e", "End", "Return")
BAR = 2.0 * RATE  # a bar of 4/4 at the new project's 120 BPM
OUT_OF_RANGE = "Resulting tempo out of range."
FIRST_EVENT = "Set tempo from first event?"
GLOBAL_TEMPO = "Set global project tempo?"


class Entries(mixloops.Loops, mixgroups.Groups):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Entries", "vd-mixentries-none")
        self.places = scale.bar_places()

    def off_menus(self):
        """The pointer right of the menus (they open at the window's left):
        End and the arrows then choose what they reach, not what the
        pointer lies over."""
        width = self.picture("width").width
        job.run("xdotool", "mousemove", "--window", self.main, str(width - 40), str(self.rows[-1][1] + 60))

    def heard_as(self, what, key):
        """The last mixdown the one of the state given, to the bit."""
        if not mixedits.mixes.same(self.heard[self.order[-1]], self.heard[key]):
            job.fail("%s: the takes sound otherwise" % what)


def dialog(title, what):
    return job.wait_for("the dialog " + title + " (" + what + ")", lambda: job.window(title), 30)


def process_bars(w):
    """The cursor in bar 2, Edit / Range / Process Bars..., Process (Insert
    Bars, one bar at the cursor's bar), Close: each take in two parts, the
    right one a bar later, its sound going on from the cut."""
    before = w.stored
    take = before[0][0]
    left, right = w.take
    w.cursor_at(left + int((2.5 * RATE - take["start"]) / w.per_column))
    places = job.skin_places("InsertDeleteBarsDialog")
    cut = BAR  # bar 2's start

    def answer():
        try:
            shown = dialog("Process Bars", "Edit / Range / Process Bars...")
        except RuntimeError:
            return False
        walk.shot("process-bars")
        job.click_view(shown, places, "process")
        job.wait_for("Process Bars: the project marked edited", lambda: job.titled(w.main, w.title, True), 30)
        job.click_view(shown, places, "exit")
        job.wait_for("the dialog Process Bars closed", lambda: job.window("Process Bars") is None, 30)
        return True

    after = w.menu(PROCESS_BARS, "Process Bars... inserting a bar at bar 2", lambda got: [len(t) for t in got] == [2, 2],
                   answer)
    if after is None:
        raise RuntimeError("Process Bars inserted no bar")
    for number, (track, old) in enumerate(zip(after, before), 1):
        first, second = by_start(track)
        old = old[0]
        what = "Process Bars: track %d's" % number
        w.same(first["start"], old["start"], what + " left part's start")
        if abs(first["start"] + first["length"] - cut) > 1e-3:
            job.fail("%s left part ends at %.3f frames, not at bar 2 (%.3f)" % (what, first["start"] + first["length"], cut))
        if abs(second["start"] - cut - BAR) > 1e-3:
            job.fail("%s right part starts at %.3f frames, not a bar after the cut (%.3f)" % (what, second["start"],
                                                                                           cut + BAR))
        if abs(second["offset"] - first["offset"] - first["length"]) > 1e-3:
            job.fail("%s right part plays from %.3f, not from the cut (%.3f)" % (what, second["offset"],
                                                                                first["offset"] + first["length"]))
        if abs(second["start"] + second["length"] - old["start"] - old["length"] - BAR) > 1e-3:
            job.fail("%s right part ends at %.3f, not a bar after the take did" % (what, second["start"] + second["length"]))
    w.undo_redo("the inserted bar", before, after, lambda rows: True, lambda rows: True)
    w.back("the inserted bar", before)


def set_timecode(w):
    """The cursor at the project's start, Project / Set Timecode at
    Cursor..., 01:00:00:00: the time display shows otherwise, the project
    sounds as before; 00:00:00:00 again: the display as it was."""
    before = w.stored
    key = w.order[-1]
    w.parked = False
    w.park()
    (place, top), shown = job.time_display(w.main, "before Set Timecode at Cursor...")

    def typed(text):
        def answer():
            try:
                shown = dialog("Set Timecode at Cursor", "Project / Set Timecode at Cursor...")
            except RuntimeError:
                return False
            job.activate(shown)
            walk.shot("set-timecode-" + text.replace(":", ""))
            job.keys("ctrl+a")
            job.run("xdotool", "type", "--delay", "60", "--", text)
            job.keys("Return")
            job.wait_for("the dialog Set Timecode at Cursor closed", lambda: job.window("Set Timecode at Cursor") is None,
                         30)
            return True
        return answer

    for text, same_display in (("01:00:00:00", False), ("00:00:00:00", True)):
        what = "Set Timecode at Cursor... %s" % text
        if w.menu(SET_TIMECODE, what, lambda got: got == before, typed(text)) is None:
            return
        w.heard_as(what, key)
        w.park()
        now = reopenstate.settled_display(w.main, place, top, "after " + what)
        if bool((now == shown).all()) != same_display:
            job.fail("%s: the time display shows %s" % (what, "otherwise" if same_display else "as before"))


def answer_alert(w, text, key, seen):
    """The alert that tells the text (its seen'th telling in the log),
    answered by the key."""
    job.wait_for("\"%s\" asked" % text, lambda: job.told(text) > seen, 30)
    alert = job.wait_for("the alert of \"%s\"" % text, w.alerts.find, 30)
    job.wait_active(alert, key + " on \"%s\"" % text, 30)
    walk.shot("asked-" + text.split()[-1].strip("?").lower())
    job.keys(key)
    job.wait_for("the alert of \"%s\" closed" % text, lambda: alert not in job.windows(w.version), 30)


def tempo_from_event(w):
    """Set Tempo From Event: refused and told where the tempo would lie out
    of range; the project's one tempo set with Yes, a local change with
    both takes chosen; the takes sound as before each time."""
    before = w.stored
    key = w.order[-1]
    length = before[0][0]["length"] / RATE
    w.alerts.main = w.main
    # A two-hundredth of a second of the locators over the take: well
    # below 1 BPM.
    w.locators(1.0, 1.005)
    # The locators are the project's: saved, it is unedited again.
    w.save("the locators a two-hundredth of a second apart")
    mixloops.pick_take(w)
    seen = job.told(OUT_OF_RANGE)
    job.activate(w.main)
    job.keys("F10", *TEMPO)
    job.wait_for("\"%s\" told" % OUT_OF_RANGE, lambda: job.told(OUT_OF_RANGE) > seen, 30)
    walk.shot("tempo-out-of-range")
    answer_alert(w, OUT_OF_RANGE, "Return", seen)
    if job.told(OUT_OF_RANGE) != seen + 1:
        job.fail("\"%s\" told %d times" % (OUT_OF_RANGE, job.told(OUT_OF_RANGE) - seen))
    w.park()
    if not job.titled(w.main, w.title, False):
        job.fail("Set Tempo From Event, refused, edited the project")
    w.same(w.read(), before, "the project after Set Tempo From Event was refused")

    # Half the take's length: 60 BPM for the take.
    w.locators(1.0, 1.0 + round(length / 2, 3))
    mixloops.pick_take(w)
    asked = job.told(GLOBAL_TEMPO)
    after = w.menu(TEMPO, "Set Tempo From Event on track 1's take, the project's tempo", lambda got: got == before,
                   lambda: answer_alert(w, GLOBAL_TEMPO, "Return", asked) or True)
    if after is None:
        return
    w.heard_as("the project's tempo from the take", key)
    w.undo_redo("the project's tempo from the take", before, after, lambda rows: True, lambda rows: True)
    w.back("the project's tempo from the take", before)
    w.heard_as("the project's tempo from the take undone", key)

    # Both chosen: the first one's, asked first; then not for the project.
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    first, asked = job.told(FIRST_EVENT), job.told(GLOBAL_TEMPO)

    def both():
        answer_alert(w, FIRST_EVENT, "Return", first)
        answer_alert(w, GLOBAL_TEMPO, "Escape", asked)
        return True

    if w.menu(TEMPO, "Set Tempo From Event on both takes, a local change", lambda got: got == before, both) is None:
        return
    w.heard_as("the local tempo from the first take", key)
    w.back("the local tempo from the first take", before)


def ungroup(w):
    """Both takes grouped, Edit / Ungroup: the drag of track 1's take moves
    it alone."""
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    base = w.stored
    if w.menu(GROUP, "Group on both takes", lambda got: got == base) is None:
        return
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    w.off_menus()
    if w.menu(UNGROUP, "Ungroup on both takes", lambda got: got == base) is None:
        return
    walk.shot("ungrouped")
    before, after = w.drag("track 1's take dragged after Ungroup", False)
    if after is not None:
        w.back("the drag after Ungroup", before)


def edit_group(w):
    """Both tracks in a folder, its edit group on: the drag of track 1's
    take moves both; the toggle undone, track 1's alone."""
    base = w.stored
    rows = w.rows
    # Track 1's take stays chosen from the step before: as the group comes
    # on, its partner is chosen with it.
    job.click(w.main, 150, rows[0][0] + 8)
    job.run("xdotool", "mousemove", "--window", w.main, "150", str(rows[1][0] + 8))
    job.run("xdotool", "keydown", "shift", "click", "1", "keyup", "shift")
    addtracks.rest_pointer(w.main, rows)
    job.activate(w.main)
    job.keys("F10", *TO_FOLDER)
    rows = addtracks.rows_of(w.main, "folder", "both tracks in a folder", walk.INPUTS + 1)
    if len(rows) != walk.INPUTS + 1:
        return
    # The folder's row above the tracks; the tracks' rows as high as
    # before (the probe line crosses their headers' boxes now: indented,
    # a run of the header's colour ends there).
    w.rows = [(top, top + old[1] - old[0]) + tuple(old[2:]) for (top, *_), old in zip(rows[1:], w.rows)]
    if w.saved("Tracks to Folder", lambda got: got == base) is None:
        return
    w.off_menus()
    if w.menu(TOGGLE_EDIT_GROUP, "Toggle Edit Group on Selected Tracks", lambda got: got == base) is None:
        return
    walk.shot("edit-group-on")
    before, after = w.drag("track 1's take dragged with the folder's edit group on", True)
    if after is None:
        return
    w.back("the drag in the edit group", before)
    w.park()
    job.activate(w.main)
    job.keys("ctrl+z")
    if w.saved("the edit group's toggle undone", lambda got: got == base) is None:
        return
    before, after = w.drag("track 1's take dragged with the edit group off", False)
    if after is not None:
        w.back("the drag outside the edit group", before)


# The walk in two parts, each a test of its own on a recording of its own
# (CTest runs them side by side: in the sanitizer build the whole walk
# takes about three minutes); by hand with no part named, the whole walk.
# The edit group's step takes track 1's take as Ungroup's drag left it
# chosen: the two stay in one part.
PARTS = {
    "time": (process_bars, set_timecode, tempo_from_event),
    "groups": (ungroup, edit_group),
}
PART = sys.argv[2] if len(sys.argv) > 2 else None


def session(version):
    if PART is None:
        steps = PARTS["time"] + PARTS["groups"]
    elif PART in PARTS:
        steps = PARTS[PART]
    else:
        job.fail("no part %r of the walk (%s)" % (PART, ", ".join(PARTS)))
        return
    mixedits.run_steps(Entries(version), (walk.record, walk.zoom) + steps)


if __name__ == "__main__":
    job.run_window_test(session)
