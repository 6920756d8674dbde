#!/usr/bin/env python3
"""A long take's name kept readable while its start is scrolled off, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project and a take of about four seconds on track 1; the cursor
  at the start, zoomed in (h) until the take runs past the display's
  right edge; scrolled right
  with the horizontal wheel until its start lies left of the display:
  the take's name stands at the display's left edge (it was drawn from the
  take's start, off the display, and cut at the track list); one step
  further the name stands there again in the same pixels (a scroll copies
  the display's pixels: the name's strip is drawn again, never left where
  the copy put it). The pictures stay in the test's folder.
Usage: takename.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the take's recording, the events' runs
import mainjob as job  # noqa: E402  the shared window helpers

NAME_WIDTH = 110  # the name box "Track 001_01" takes at the left edge, and some


def take_on(picture, row):
    """The take's run along the row's label band, one reaching the
    picture's edge too: (left, right) or None."""
    runs = edits.event_runs(picture, row[0] + 4, edits.AREA_LEFT - 8, to_edge=True)
    return runs[0] if runs else None


def name_pixels(picture, row, left):
    """The bright pixels of the name's letters in the row's name band from
    the column left on (the events' blue and the dark display are not)."""
    return [(x, y) for y in range(row[0] + 2, row[0] + 19) for x in range(left, left + NAME_WIDTH)
            if min(picture.at(x, y)) > 180]


def away(main):
    """The pointer out of the display (its mouse line would be pictured)."""
    job.run("xdotool", "mousemove", "--window", main, "5", "5")
    time.sleep(0.5)


def wheel_right(main, row):
    job.run("xdotool", "mousemove", "--window", main, str(edits.AREA_LEFT + 300), str((row[0] + row[1]) // 2))
    time.sleep(0.3)
    job.run("xdotool", "click", "7")
    time.sleep(0.5)


def session(version):
    main, rows, picture = edits.project_with_take(version, "Names", 1)
    row = rows[0]
    # The cursor back at the start: the zoom keeps it in view, so the take
    # grows to the right.
    job.activate(main)
    job.keys("KP_Decimal")
    # Zoomed in until the take runs past the display's right edge, then a
    # few steps more: it stays in view over some wheel steps.
    for _ in range(30):
        take = take_on(picture, row)
        if take and take[1] >= picture.width - 30:
            break
        job.activate(main)
        job.keys("h")
        picture = edits.wait_picture(main, "zoomed", "no take after zooming", lambda p: take_on(p, row))
    else:
        job.fail("the take never reached the display's right edge")
        return
    job.activate(main)
    job.keys("h", "h", "h", "h")
    left = edits.AREA_LEFT
    # Scrolled right until the take's start has left the display.
    for step in range(40):
        away(main)
        picture = edits.wait_picture(main, "scrolled-%d" % step, "the take left the display",
                                     lambda p: take_on(p, row))
        take = take_on(picture, row)
        if take and take[0] <= left - 4:
            break
        wheel_right(main, row)
    else:
        job.fail("the take's start never left the display")
        return
    if take[1] < left + 2 * NAME_WIDTH:
        job.fail("too little of the take is shown (%s) to read its name" % (take,))
        return
    first = picture
    if len(name_pixels(first, row, left)) < 20:
        job.fail("no name at the display's left edge with the take's start scrolled off")
    # One wheel step further: the name stands in the same place, drawn
    # again over the copied pixels.
    wheel_right(main, row)
    away(main)
    second = edits.wait_picture(main, "scrolled-further", "the take left the display",
                                lambda p: take_on(p, row) and take_on(p, row)[0] <= left - 4)
    if name_pixels(second, row, left) != name_pixels(first, row, left):
        job.fail("the name at the left edge changed with a scroll step (left where the copy put it)")


if __name__ == "__main__":
    job.run_window_test(session)
