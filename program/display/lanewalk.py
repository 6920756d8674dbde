#!/usr/bin/env python3
"""A track's lanes shown, cleaned up and hidden, as an engineer sorts the
takes of a passage recorded twice, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs and drives it only through
X input (xdotool; the window helpers are mainjob.py's, the header pictures
trackheaders.py's, the take helpers editcommands.py's):

  a new project and a take of about six seconds on track 1; the cursor
  back at the start and a second take of about two and a half seconds
  recorded there, over the first one's start. Track 1's header clicked,
  Project / "Show/Hide Lanes": its lanes' rows show under its header (the
  headers grow by them, track 2's header moves down), each row whole;
  Project / "Clean Up Lanes": the overlapping takes go to lanes of their
  own, a take drawn in two lane rows; Ctrl+Z undoes the clean-up (one
  step); "Show/Hide Lanes" again: the lanes' rows go, track 2's header
  back under track 1's. Every state is pictured (the pictures stay in the
  test's folder).
Usage: lanewalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import editcommands as edits  # noqa: E402  the takes and their pictures

INPUTS = 2


def project_menu(main, letter):
    """An item of the Project menu chosen by its access key."""
    job.activate(main)
    job.keys("F10", "alt+p", "Down", letter)
    time.sleep(0.5)


def rows_with(main, name, what, test):
    """Waits until the header column's rows pass test; the picture and the
    rows (a failure told when they never do)."""
    found = []

    def look():
        picture = headers.Picture(main, name)
        found[:] = [picture, picture.rows()]
        return test(found[1])
    try:
        job.wait_for(what, look, 30)
    except RuntimeError:
        job.fail("%s: the header rows are %s" % (what, [(t, b) for t, b, _ in found[1]] if found else None))
    return found


def lane_rows(first, lanes):
    """The lanes' rows between track 1's header and track 2's: as many as
    track 2's header moved down by rows of the headers' pitch, sharing the
    room alike."""
    moved = lanes[-1][1] - first[-1][1]
    pitch = first[-1][1] - first[0][1]
    count = max(1, round(moved / pitch))
    top = lanes[0][1]
    return [(top + 1 + moved * i // count, top + moved * (i + 1) // count) for i in range(count)]


def takes_in(picture, row):
    return len(edits.events_on(picture, row))


def session(version):
    main, rows, _ = edits.project_with_take(version, "Lanes", INPUTS, seconds=6)
    folder = os.path.join(job.work, "Lanes")
    # A second take from the start, over the first one's head.
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.activate(main)
    job.keys("KP_Multiply")
    time.sleep(2.5)
    edits.stop_recording(main, folder)
    edits.close_alerts(main, version)
    first = rows
    job.click(main, 150, first[0][0] + 8)
    picture, rows = rows_with(main, "selected", "track 1 clicked", lambda r: len(r) == INPUTS)

    # Shown: lane rows under track 1's header, track 2's header lower.
    project_menu(main, "i")
    picture, lanes = rows_with(main, "lanes-shown", "Show/Hide Lanes on track 1",
                               lambda r: len(r) == INPUTS and r[-1][1] > first[-1][1] + 20)
    job.screen_picture("lanes-shown.png")
    if lanes[-1][1] - lanes[-1][0] != first[-1][1] - first[-1][0]:
        job.fail("track 2's header is %d pixels high under the lanes, was %d"
                 % (lanes[-1][1] - lanes[-1][0], first[-1][1] - first[-1][0]))
    between = lane_rows(first, lanes)
    print("lanes shown: %d lane rows under track 1" % len(between), flush=True)
    if len(between) < 2:
        job.fail("track 1 shows %d lane rows for its two overlapping takes" % len(between))

    # Cleaned up: the takes in lanes of their own, each lane row with one.
    project_menu(main, "c")
    try:
        job.wait_for("the takes in lanes of their own", lambda: (lambda p: sum(
            1 for row in between if takes_in(p, row) > 0))(headers.Picture(main, "cleaned")) >= 2, 30)
    except RuntimeError:
        job.fail("Clean Up Lanes left the takes in one lane row")
    job.screen_picture("lanes-cleaned.png")
    job.activate(main)
    job.keys("ctrl+z")
    time.sleep(1)
    job.screen_picture("clean-up-undone.png")

    # Hidden again: the headers as at first.
    job.click(main, 150, lanes[0][0] + 8)
    project_menu(main, "i")
    rows_with(main, "lanes-hidden", "Show/Hide Lanes again", lambda r: len(r) == INPUTS and r[-1][1] == first[-1][1])
    job.screen_picture("lanes-hidden.png")


if __name__ == "__main__":
    job.run_window_test(session)
