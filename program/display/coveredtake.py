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
  showed its name nowhere while the take on top hid its start). A click
  on the take on top chooses that one, the one drawn in front (before, the
  first take behind it was hit): its takes button shows at its foot
  (pictured); the button's list (pictured) chooses the first take, which
  comes to the front and covers the second wholly; Ctrl+Z puts the
  second back on top. The pictures stay in the test's folder.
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
        return
    takes_button(main, row, top)


def button_at(picture, row, run):
    """Whether the takes button (a white mark) shows at the middle of the
    run's foot."""
    middle = (run[0] + run[1]) // 2
    return any(min(picture.at(x, y)) > 200 for x in range(middle - 5, middle + 6) for y in range(row[1] - 9, row[1]))


def parted(picture, row, x):
    """Whether a take's frame parts the row's label band at x (its
    colour is not the body's just left of it)."""
    y = row[0] + 4
    return any(abs(a - b) > 20 for a, b in zip(picture.at(x, y), picture.at(x - 10, y)))


def takes_button(main, row, top):
    """The take on top clicked, its takes button's list, its choice and
    the undo."""
    job.activate(main)
    job.click(main, (top[0] + top[1]) // 2, (row[0] + row[1]) // 2)
    takename.away(main)
    edits.wait_picture(main, "top-chosen", "the take on top clicked: no takes button at its foot",
                       lambda p: button_at(p, row, top))
    job.activate(main)
    job.click(main, (top[0] + top[1]) // 2, row[1] - 5)
    time.sleep(1.5)
    job.run("import", "-window", "root", os.path.join(job.work, "takes-list.png"), timeout=30)
    job.keys("Down", "Return")  # the first take, listed first
    takename.away(main)
    edits.wait_picture(main, "first-in-front", "the first take chosen in the list: it does not cover the second",
                       lambda p: not parted(p, row, top[1]))
    job.activate(main)
    job.keys("ctrl+z")
    takename.away(main)
    edits.wait_picture(main, "second-back", "the choice undone: the second take is not on top again",
                       lambda p: parted(p, row, top[1]))


if __name__ == "__main__":
    job.run_window_test(session)
