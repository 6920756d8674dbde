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


def armed(main, rows, name, what, states):
    """Waits until the headers' record switches show the tracks armed (lit
    red: True) or not as given."""
    x, y, w, h = headers.RECORD_SWITCH

    def lit(picture, row):
        r, g, b = picture.at(x + 4, row[0] + y + h // 2)
        return r > 120 and r > g + 60

    edits.wait_picture(main, name, "%s: the record switches are not %s" % (what, states),
                       lambda p: [lit(p, row) for row in rows] == states)


def recording(picture):
    """Whether the transport's record button (right of Play) is lit."""
    return any(r > 200 and r - g > 140
               for x in range(600, min(660, picture.width)) for y in range(35, 80)
               for r, g, _ in [picture.at(x, y)])


def session(version):
    main, rows, picture = edits.project_with_take(version, "Outline", INPUTS)
    folder = os.path.join(job.work, "Outline")
    audio = os.path.join(folder, "Audio")

    def takes():
        return [os.path.join(audio, f) for f in sorted(os.listdir(audio)) if f.lower().endswith(".wav")]

    # Tracks 2 and 3 armed as well: each recording gives three takes. Each
    # step waits until the window shows it done (a loaded machine is slow
    # to draw, never a reason to go on early).
    x, y, w, h = headers.RECORD_SWITCH
    for i, row in enumerate(rows[1:], start=1):
        job.click(main, x + w // 2, row[0] + y + h // 2)
        armed(main, rows, "armed-%d" % i, "track %d armed" % (i + 1), [True] * (i + 1) + [False] * (INPUTS - i - 1))
    for n in range(RECORDINGS):
        job.activate(main)
        job.keys("KP_Multiply")

        # The recording has begun once the transport's record button is lit
        # (the take files are made when a track is armed, and grow in large
        # steps: they tell nothing); then the takes run for a second and a
        # half, as a user records them, and stop_recording waits until they
        # no longer grow.
        edits.wait_picture(main, "recording-%d" % (n + 1), "recording %d did not start" % (n + 1), recording)
        time.sleep(1.5)
        edits.stop_recording(main, folder)
        edits.close_alerts(main, version)
    if len(takes()) <= 20:
        job.fail("only %d takes recorded, more than 20 wanted" % len(takes()))
    # Disarmed again, the cursor at the start, everything selected.
    for i, row in enumerate(rows):
        job.click(main, x + w // 2, row[0] + y + h // 2)
        armed(main, rows, "disarmed-%d" % i, "track %d disarmed" % (i + 1), [False] * (i + 1) + [True] * (INPUTS - i - 1))
    job.activate(main)
    job.keys("KP_Decimal")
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
