#!/usr/bin/env python3
"""The project window's time reaches as far as the project goes.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 and 1600x1000 in the tests) on the audio device layer's dummy
driver and drives it only through X input (xdotool; the window helpers
are mainjob.py's and editcommands.py's):

  a new project (two hours long, as every new project is) with a take of
  about twenty seconds on track 1; Zoom Full (Shift+F) shows the whole
  project, the take's end at about two thirds of the event display
  (twenty seconds of thirty: the take and ten seconds past it), not a
  sliver at the start of two hours; zoomed in (h) until the
  take fills three quarters of the display (the project wider than it),
  Shift and the wheel scroll the view to its end, where further steps move
  nothing: the take's end is in sight there, followed by the ten seconds
  of the project's margin (half the take's width; a little more after a
  zoom step), not hours of empty time.

The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: projectend.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import editcommands as edits  # noqa: E402  a project with a take
import laptopjob  # noqa: E402  the screen's pictures

INPUTS = 2
shot = laptopjob.shot


def take_runs(main, rows, name):
    picture = edits.headers.Picture(main, name)
    return picture, edits.event_runs(picture, rows[0][0] + 4, edits.AREA_LEFT, True)


def ruler_band(main, rows, name):
    """The ruler's pixels right above the first track's row: its time
    labels move whenever the view scrolls."""
    picture = edits.headers.Picture(main, name)
    top, left, right = rows[0][0] - 18, edits.AREA_LEFT, picture.width - 24
    return b"".join(picture.pixels[3 * (y * picture.width + left):3 * (y * picture.width + right)]
                    for y in range(top, rows[0][0]))


def scroll_to_end(main, rows):
    """Shift and the wheel up, a burst at a time, until the view stops
    moving (its ruler the same after a burst): the runs of the take there."""
    pointer = (edits.AREA_LEFT + 80, rows[-1][1] + 60)
    last = ruler_band(main, rows, "scroll-start")
    for burst in range(12):
        job.activate(main)
        job.run("xdotool", "mousemove", "--window", main, str(pointer[0]), str(pointer[1]))
        job.run("xdotool", "keydown", "shift", "click", "--repeat", "25", "--delay", "40", "4", "keyup", "shift")
        time.sleep(1.0)
        band = ruler_band(main, rows, "scrolled-%02d" % burst)
        if band == last:
            return take_runs(main, rows, "scrolled-end")[1]
        last = band
    job.fail("the view still scrolled after 300 wheel steps")
    return take_runs(main, rows, "scrolled-end")[1]


def session(version):
    main, rows, picture = edits.project_with_take(version, "Ends", INPUTS, seconds=20)
    right = picture.width - 24  # the vertical scroll bar left out
    area = right - edits.AREA_LEFT

    # Back to the start, Zoom Full (Shift+F): the whole project, the take
    # and its margin, the take's end at two thirds of the display.
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    edits.key_picture(main, "shift+f", "zoom-full", "Zoom Full (Shift+F) did not show the take whole",
                      lambda p: len(take_runs(main, rows, "zoom-full-take")[1]) == 1)
    _, runs = take_runs(main, rows, "whole")
    shot("whole-project")
    if len(runs) != 1:
        job.fail("the take is drawn as %s" % runs)
        return
    share = (runs[0][1] - edits.AREA_LEFT) / area
    print("the whole project: the take ends at %.2f of the display" % share, flush=True)
    if not 0.55 < share < 0.8:
        job.fail("Zoom Full shows a take of 20 s ending at %.2f of the display: not the project's 30 s "
                 "(the take and its margin)" % share)
        return

    # Zoomed in (h) until the take fills three quarters of the display: the
    # project (half as long again) is then wider than the display.
    for _ in range(6):
        _, runs = take_runs(main, rows, "zooming")
        if not runs or runs[0][1] - runs[0][0] >= 0.75 * area:
            break
        job.press_until(main, "h", "Zoom In (h) widened the take",
                        lambda width=runs[0][1]: (lambda r: r and r[0][1] > width + 5)(
                            take_runs(main, rows, "zoomed")[1]), 20)
    _, runs = take_runs(main, rows, "zoomed-in")
    if len(runs) != 1 or runs[0][1] >= right - 2:
        job.fail("zoomed in, the take is drawn as %s: not whole inside the display" % runs)
        return
    width = runs[0][1] - runs[0][0]
    shot("zoomed-in")

    # Scrolled to the end: the take's end in sight, the ten seconds after it
    # (half the take's width) the empty time left.
    runs = scroll_to_end(main, rows)
    shot("scrolled-to-end")
    if len(runs) != 1 or runs[0][1] >= right - 2:
        job.fail("scrolled to its end, the view shows no end of the take: %s" % runs)
        return
    empty = right - runs[0][1]
    print("scrolled to the end: %d pixels after a take of %d" % (empty, width), flush=True)
    # The margin's 10 s (half the take), and at most a quarter of the
    # project more: the view keeps a reach a little longer than it needs
    # after a zoom step in, so the step keeps its place.
    if not width / 2 - 0.1 * width - 12 <= empty <= width * 0.5 + 0.375 * width + 12:
        job.fail("scrolled to its end, %d pixels of empty time follow a take of %d pixels (20 s): "
                 "not the 10 s of the project's margin" % (empty, width))


if __name__ == "__main__":
    job.run_window_test(session)
