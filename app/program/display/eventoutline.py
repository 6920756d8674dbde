#!/usr/bin/env python3
"""More than twenty takes dragged at once, in the program's window: the outline feedback.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 3 inputs and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project; track 1 armed and a take recorded; tracks 2 and 3 armed
  too and seven more short recordings made, one take a track each: 22
  takes; Select All (ctrl+A); the first take dragged 60 pixels later: past
  twenty events the drag shows the outline of the dragged events (a light
  veil with a frame) instead of their images (pictured: outline.png); at
  the release every take lies later, none left where the first one was.
  The pictures stay in the test's folder.
Usage: eventoutline.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the event runs of a row
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures

INPUTS = 3
RECORDINGS = 7  # after the first take: 1 + 7 x 3 = 22 takes


def veiled(picture, x, row):
    """Whether the column at x in the row is lit by the outline's light veil
    (the empty display is dark; the veil is a white one over it)."""
    middle = (row[0] + row[1]) // 2
    return any(min(picture.at(x, y)) > 70 for y in range(middle - 3, middle + 4))


def session(version):
    main, rows, picture = edits.project_with_take(version, "Outline", INPUTS)
    folder = os.path.join(job.work, "Outline")
    # Tracks 2 and 3 armed as well: each recording gives three takes.
    x, y, w, h = headers.RECORD_SWITCH
    for row in rows[1:]:
        job.click(main, x + w // 2, row[0] + y + h // 2)
        time.sleep(0.5)
    for _ in range(RECORDINGS):
        job.activate(main)
        job.keys("KP_Multiply")
        time.sleep(1.5)
        edits.stop_recording(main, folder)
        edits.close_alerts(main, version)
    takes = [f for f in os.listdir(os.path.join(folder, "Audio")) if f.lower().endswith(".wav")]
    if len(takes) <= 20:
        job.fail("only %d takes recorded, more than 20 wanted" % len(takes))
    # Disarmed again, the cursor at the start, everything selected.
    for row in rows:
        job.click(main, x + w // 2, row[0] + y + h // 2)
        time.sleep(0.5)
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.keys("ctrl+a")
    before = edits.wait_picture(main, "all-takes", "no takes drawn on track 1",
                                lambda p: len(edits.events_on(p, rows[0])) >= 1)
    first = edits.events_on(before, rows[0])[0]
    last_right = max(run[1] for row in rows for run in edits.events_on(before, row))

    # The first take dragged 60 pixels later, on its own row.
    middle = ((first[0] + first[1]) // 2, (rows[0][0] + rows[0][1]) // 2)
    # Right of the takes' old end the outline's veil lies over the empty
    # display (images of the takes would leave their own colour there).
    probe = last_right + 30

    def outlined(picture):
        return probe >= picture.width or veiled(picture, probe, rows[0])

    during = headers.drag(main, middle, (middle[0] + 60, middle[1]), "outline", until=outlined)
    if not outlined(during):
        job.fail("no outline right of the takes while dragging (x %d)" % probe)
    moved = edits.wait_picture(main, "outline-moved", "the takes did not move later",
                               lambda p: edits.events_on(p, rows[0])
                               and edits.events_on(p, rows[0])[0][0] - first[0] >= 30)
    landed = edits.events_on(moved, rows[0])[0]
    if not (40 <= landed[0] - first[0] <= 80):
        job.fail("the takes moved %d pixels, the mouse 60" % (landed[0] - first[0]))
    # The run's end stops the program (stop_all).


if __name__ == "__main__":
    job.run_window_test(session)
