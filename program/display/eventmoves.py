#!/usr/bin/env python3
"""A take moved to another track with the mouse and the keys, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 3 inputs and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project; track 1 armed, a take recorded and stopped; the take
  dragged with the select tool from its middle one row down and 40 pixels
  later: mid-drag the feedback shows where it would land (pictured:
  moving.png), at the release the take lies on track 2's row, later, and
  track 1's row is empty; Undo (ctrl+Z) puts it back on track 1; the nudge
  keys (shift+ctrl+Down, twice) take it to track 2 and on to track 3, and
  shift+ctrl+Up back to track 2; the rows made to fill the event area
  (the track zoom button's Zoom Tracks Full) and the take dragged onto
  the lowest part of track 3's row: mid-drag the feedback shows in track 3's row (pictured:
  moving-low.png; it once stayed in track 2's row wherever the pointer
  lay lower in the window than the event area is high), at the release
  the take lies there. The pictures stay in the test's folder.
Usage: eventmoves.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the event runs of a row
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import trackzoom  # noqa: E402  the track zoom button

INPUTS = 3


def where(picture, rows):
    """The rows holding a take: {row index: [(left, right)]}."""
    return {i: edits.events_on(picture, row) for i, row in enumerate(rows) if edits.events_on(picture, row)}


def session(version):
    main, rows, picture = edits.project_with_take(version, "Moves", INPUTS)
    # The armed track disarmed again: the take alone moves.
    x, y, w, h = headers.RECORD_SWITCH
    job.click(main, x + w // 2, rows[0][0] + y + h // 2)
    time.sleep(0.5)
    job.activate(main)
    job.keys("KP_Decimal")
    take = edits.events_on(picture, rows[0])[0]

    # Dragged from its middle one row down and 40 pixels later.
    middle = ((take[0] + take[1]) // 2, (rows[0][0] + rows[0][1]) // 2)
    target = (middle[0] + 40, (rows[1][0] + rows[1][1]) // 2)
    # Pictured until the feedback shows on track 2's row: a loaded machine
    # draws it late, after any fixed pause.
    during = headers.drag(main, middle, target, "moving", until=lambda p: edits.events_on(p, rows[1]))
    if not edits.events_on(during, rows[1]):
        job.fail("no feedback on track 2's row while dragging")
    moved = edits.wait_picture(main, "moved", "the take did not land on track 2",
                               lambda p: len(edits.events_on(p, rows[1])) == 1 and not edits.events_on(p, rows[0]))
    landed = edits.events_on(moved, rows[1])
    if landed and not (25 <= landed[0][0] - take[0] <= 55):
        job.fail("the take moved %d pixels, the mouse 40" % (landed[0][0] - take[0]))

    # Undo puts it back.
    edits.key_picture(main, "ctrl+z", "undone", "Undo did not put the take back on track 1",
                      lambda p: len(edits.events_on(p, rows[0])) == 1 and not edits.events_on(p, rows[1]))

    # The nudge keys: down twice (to track 3), up once (to track 2).
    job.activate(main)
    job.click(main, middle[0], middle[1])
    time.sleep(0.5)
    edits.key_picture(main, "shift+ctrl+Down", "nudged-down", "shift+ctrl+Down did not take the take to track 2",
                      lambda p: list(where(p, rows)) == [1])
    edits.key_picture(main, "shift+ctrl+Down", "nudged-down-again", "a second shift+ctrl+Down did not reach track 3",
                      lambda p: list(where(p, rows)) == [2])
    edits.key_picture(main, "shift+ctrl+Up", "nudged-up", "shift+ctrl+Up did not bring the take to track 2",
                      lambda p: list(where(p, rows)) == [1])

    # Taller rows, the take dragged onto the lowest part of track 3's row.
    heights = [b - t for t, b, _ in rows]
    button = job.wait_for("the track zoom button", lambda: trackzoom.zoom_button(main))
    job.activate(main)
    before = job.shown_windows()
    job.click(main, *button)
    # The keys wait for the menu: given before it shows, they go to the
    # event area.
    job.popup_since(before, "the track zoom menu open")
    job.keys(*(["Down"] * 6), "Return")  # "Zoom Tracks Full"
    tall = job.wait_for("the rows made taller", lambda: (lambda r: r if len(r) == INPUTS and all(
        b - t > 3 * h for (t, b, _), h in zip(r, heights)) else None)(headers.Picture(main, "tall").rows()))
    picture = edits.wait_picture(main, "tall-take", "the take is not drawn on track 2's taller row",
                                 lambda p: len(edits.events_on(p, tall[1])) == 1)
    take = edits.events_on(picture, tall[1])[0]
    middle = ((take[0] + take[1]) // 2, (tall[1][0] + tall[1][1]) // 2)
    target = (middle[0] + 40, tall[2][1] - 12)
    during = headers.drag(main, middle, target, "moving-low", until=lambda p: edits.events_on(p, tall[2]))
    if not edits.events_on(during, tall[2]):
        job.fail("no feedback on track 3's row while dragging onto its lowest part")
    edits.wait_picture(main, "moved-low", "the take did not land on track 3",
                       lambda p: len(edits.events_on(p, tall[2])) == 1 and not edits.events_on(p, tall[1]))
    # The run's end stops the program (stop_all).


if __name__ == "__main__":
    job.run_window_test(session)
