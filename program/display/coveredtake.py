#!/usr/bin/env python3
"""A take recorded over the start of another: the take below keeps a name, past the one on top.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project and a take of about six seconds on track 1; the cursor
  back at the start and a second take of about two and a half seconds
  recorded there, on top of the first one's start; zoomed in twice: the
  first take, seen again right of the second, writes its name there (it
  showed its name nowhere while the take on top hid its start). The
  picture stays in the test's folder.
Usage: coveredtake.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the takes' recording, the events' runs
import mainjob as job  # noqa: E402  the shared window helpers
import takename  # noqa: E402  the name's pixels, the pointer out of the display


def takes_on(picture, row):
    """The takes' runs along the row's label band (the frame between two
    takes parts them)."""
    return edits.event_runs(picture, row[0] + 4, edits.AREA_LEFT - 8, to_edge=True)


def name_in(picture, row, run):
    """The name's letters (bright pixels of the name band) inside the run;
    a line bright nearly across the run is a selected take's frame, no
    letter."""
    left, right = run
    letters = []
    for y in range(row[0] + 2, row[0] + 19):
        line = [(x, y) for x in range(left + 2, right - 2) if min(picture.at(x, y)) > 180]
        if len(line) < 0.6 * (right - left - 4):
            letters += line
    return letters


def session(version):
    main, rows, picture = edits.project_with_take(version, "Covered", 1, seconds=6)
    row = rows[0]
    folder = os.path.join(job.work, "Covered")
    # A second take from the start, over the first one's head.
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.activate(main)
    job.keys("KP_Multiply")
    time.sleep(2.5)
    edits.stop_recording(main, folder)
    edits.close_alerts(main, version)
    job.activate(main)
    job.keys("KP_Decimal")
    for step in range(2):
        job.activate(main)
        job.keys("h")
        time.sleep(0.5)
    takename.away(main)
    picture = edits.wait_picture(main, "covered", "the two takes not drawn side by side",
                                 lambda p: len(takes_on(p, row)) >= 2)
    runs = takes_on(picture, row)
    if len(runs) < 2:
        return
    top, below = runs[0], runs[1]
    print("takes: on top %s, the first one seen from %s" % (top, below), flush=True)
    if below[1] - below[0] < 40:
        job.fail("too little of the first take is seen (%s) to read a name" % (below,))
        return
    if len(name_in(picture, row, top)) < 20:
        job.fail("the take on top shows no name")
    if len(name_in(picture, row, below)) < 20:
        job.fail("the take below, its start hidden by the take on top, shows no name where it is seen")


if __name__ == "__main__":
    job.run_window_test(session)
