#!/usr/bin/env python3
"""The Edit menu's Select entries and the Select Under Cursor key, each
followed by Delete: what they chose is heard gone, every state of the
project held to the sample against the model mixedits.py makes from the
take files and the events the saved project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py),
  both chosen and split at the cursor in their middle (Alt+X): a left and
  a right part on each track;
  then, each from the split's state and each undone after:
  Edit / Select / From Cursor to End with the cursor just before the
  split: both right parts chosen, Delete leaves the left ones;
  Edit / Select / From Start to Cursor with the cursor just after it:
  both left parts, Delete leaves the right ones;
  track 1's left part clicked, Edit / Select / Invert Selection: the three
  others, Delete leaves that part alone;
  track 2's header clicked, Edit / Select / All on Selected Tracks: its
  two parts, Delete leaves track 1's;
  the cursor at a quarter of the takes, Select Under Cursor (U): both left
  parts, Delete leaves the right ones.

The Select submenu has no letter of its own (every letter of its title is
taken above it) and the arrow keys stop at greyed entries, which change
with the state: the Edit menu is opened by its keys, the entry with the
menu's second submenu arrow (Range's is the first) clicked, the pointer
moved onto the entry's row in the submenu; its entries have their
letters. Every wait waits for a state of the window or the file, never for
a time: the Edit menu's arrows drawn, the submenu's window open, the
entry's row lit under the pointer.
Usage: mixselect.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import eventwalk as walk  # noqa: E402  the recording, the zoom
import mixedits  # noqa: E402  the model and the mixdowns
import trackheaders as headers  # noqa: E402  the pictures

RATE = job.RATE
by_start = mixedits.by_start
ENTRIES = {"Invert Selection": "i", "All on Selected Tracks": "a", "From Start to Cursor": "f",
           "From Cursor to End": "r"}
# The Select submenu's rows from the top (the first at its arrow's height),
# ROW pixels apart.
ROWS = ("Invert Selection", "Select in Loop", "All on Selected Tracks", "From Start to Cursor",
        "From Cursor to End")
ROW = 25


class Select(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Select", "vd-mixselect-none")

    def parts(self):
        """The parts (left, right) of each track in the split's state."""
        return [by_start(t) for t in self.split_state]

    def deleted(self, what, keep):
        """Delete, the file then holding the parts keep gives per track (a
        list of the parts' places, 0 left, 1 right), heard so; undone to the
        split's state."""
        self.park()
        job.activate(self.main)
        job.keys("Delete")
        wanted = [[part for number, part in enumerate(parts) if number in kept]
                  for parts, kept in zip(self.parts(), keep)]
        after = self.saved(what + ", then Delete",
                           lambda got: [by_start(t) for t in got] == wanted)
        job.activate(self.main)
        job.keys("ctrl+z")
        if self.saved(what + ": Delete undone", lambda got: got == self.split_state) is None:
            raise RuntimeError(what + ": the delete could not be undone")
        return after


def arrows(picture, right):
    """The submenu arrows drawn left of the column right: the rows (top
    left corner) of each light triangle five pixels wide, ten high."""
    def light(x, y):
        return min(picture.at(x, y)) > 150

    found = []
    for y in range(0, picture.height - 10):
        for x in range(1, right):
            if not light(x, y) or light(x - 1, y):
                continue
            widths = []
            for row in range(10):
                w = 0
                while w < 8 and light(x + w, y + row):
                    w += 1
                widths.append(w)
            if widths == [1, 2, 3, 4, 5, 5, 4, 3, 2, 1] and not any(light(x - 1, y + r) for r in range(10)):
                found.append((x, y))
    return found


def select_entry(w, entry):
    """Edit / Select / the entry (see the walk's description), the cursor
    left where it is. Each step waits for what the screen shows: the Edit
    menu drawn with its two submenu arrows, the Select submenu's window
    open beside it, the entry's row lit under the pointer in the submenu
    (its letters are then its own); a loaded machine draws each late, and
    a letter given before the submenu shows goes to the Edit menu."""
    found = []

    def edit_menu():
        picture = headers.Picture("root", "edit-menu")
        found[:] = arrows(picture, min(picture.width, 800))
        return len(found) == 2

    for attempt in range(3):
        job.activate(w.main)
        job.keys("F10", "alt+e")
        try:
            job.wait_for("the Edit menu with Range's and Select's submenu arrows", edit_menu, 10)
            break
        except RuntimeError:
            job.keys("Escape", "Escape", "Escape")
    else:
        job.fail("the Edit menu shows %d submenu arrows, not Range's and Select's" % len(found))
        return
    x, y = found[1]
    shown = job.shown_windows()
    job.run("xdotool", "mousemove", str(x - 150), str(y + 5))
    time.sleep(0.2)  # the pointer is there before the button goes down
    job.run("xdotool", "click", "1")
    opened = job.popup_since(shown, "the Select submenu open beside the Edit menu", 20, right_of=x - 20)
    if opened is None:
        job.fail("Edit / Select opened no submenu for %s" % entry)
        job.keys("Escape", "Escape", "Escape")
        return
    # Into the submenu, onto the entry's row (the others may be greyed, and
    # a greyed row never lights): lit as the Select entry is, at the
    # submenu's right end (no text there), its letters are then its own.
    row = y + 5 + ROW * ROWS.index(entry)
    job.run("xdotool", "mousemove", str(x + 60), str(row))
    right = opened[1][0] + opened[1][2] - 8

    def lit():
        picture = headers.Picture("root", "select-" + entry.replace(" ", "-").lower())
        shown, parent = picture.at(right, row), picture.at(x - 10, y + 5)
        return shown == parent and shown[2] > shown[0] + 60

    try:
        job.wait_for("the submenu's row of %s lit under the pointer" % entry, lit, 20)
    except RuntimeError as error:
        job.fail(str(error))
    job.keys(ENTRIES[entry])


def split(w):
    """Both takes chosen, the cursor in their middle, Split at Cursor."""
    left, right = w.take
    w.middle = (left + right) // 2
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    w.cursor_at(w.middle)
    job.activate(w.main)
    job.keys("alt+x")
    w.split_state = w.saved("Split at Cursor on both takes", lambda got: [len(t) for t in got] == [2, 2])
    if w.split_state is None:
        raise RuntimeError("Split at Cursor did not split both takes")


def to_end(w):
    """The cursor just before the split, From Cursor to End: the right
    parts (they start after it, the left ones before)."""
    left, right = w.take
    w.select((left + w.middle) // 2, 0)
    w.cursor_at(w.middle - 3)
    select_entry(w, "From Cursor to End")
    w.deleted("Select / From Cursor to End", [[0], [0]])


def from_start(w):
    """The cursor just after the split, From Start to Cursor: the left
    parts (they end before it, the right ones after)."""
    left, right = w.take
    w.select((w.middle + right) // 2, 0)
    w.cursor_at(w.middle + 3)
    select_entry(w, "From Start to Cursor")
    w.deleted("Select / From Start to Cursor", [[1], [1]])


def invert(w):
    """Track 1's left part chosen, Invert Selection: the three others."""
    left, right = w.take
    w.select((left + w.middle) // 2, 0)
    w.cursor_at((left + w.middle) // 2)
    select_entry(w, "Invert Selection")
    w.deleted("Select / Invert Selection", [[0], []])


def on_tracks(w):
    """Track 2's header clicked, All on Selected Tracks: its parts."""
    left, right = w.take
    w.select((left + w.middle) // 2, 0)
    job.click(w.main, 150, w.rows[1][0] + 8)  # track 2's header, right of its name
    w.cursor_at((left + w.middle) // 2)
    select_entry(w, "All on Selected Tracks")
    w.deleted("Select / All on Selected Tracks", [[0, 1], []])


def under_cursor(w):
    """The cursor at a quarter of the takes, Select Under Cursor (U): the
    left parts."""
    left, right = w.take
    w.select((w.middle + right) // 2, 0)
    w.cursor_at((left + w.middle) // 2)
    job.activate(w.main)
    job.keys("u")
    w.deleted("Select Under Cursor (U)", [[1], [1]])


def session(version):
    w = Select(version)
    steps = (walk.record, walk.zoom, split, to_end, from_start, invert, on_tracks, under_cursor)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
