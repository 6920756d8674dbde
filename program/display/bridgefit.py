#!/usr/bin/env python3
"""The project's window with its meter bridge whole on a small screen.

Runs the built program on the display it is given (scripts/xvfb-run -s
1366x768 or 1024x768: a laptop's screen, a small monitor's) on the audio
device layer's dummy driver with 16 and then 64 inputs (VD_FIT_INPUTS names
others, "16,64"), and drives it only through X input (xdotool; the window
helpers are mainjob.py's):

  a new project (one track per input, the meter bridge along the window's
  foot, its index band above the strips, the scroll bar below them while
  they overflow); the window's frame
  read from the X server: whole on the screen; then the window sized to
  1024 x 768 from outside (xdotool, as another program or a window
  manager gives a size): on a screen of 768 pixels that frame with its
  title bar runs below the screen, and the program brings it back whole,
  the bridge's scroll bar on screen with it.

A picture of the screen is kept at each step (bridge-INPUTS-opened.png,
bridge-INPUTS-sized.png; VD_DISPLAY_PICTURES copies them,
scripts/screens-display): the strips' labels are judged there.
Usage: bridgefit.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings

COUNTS = [int(n) for n in os.environ.get("VD_FIT_INPUTS", "16,64").split(",") if n]


def frame_of(wid):
    """The window's frame on the screen (left, top, right, bottom): its
    content's place (xwininfo) with the window manager's decorations round
    it (_NET_FRAME_EXTENTS)."""
    info = job.run("xwininfo", "-id", wid).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    width = int(re.search(r"Width:\s+(\d+)", info).group(1))
    height = int(re.search(r"Height:\s+(\d+)", info).group(1))
    extents = re.findall(r"-?\d+", job.run("xprop", "-id", wid, "_NET_FRAME_EXTENTS").stdout)
    left, right, top, bottom = (int(n) for n in extents[:4]) if len(extents) >= 4 else (0, 0, 0, 0)
    return x - left, y - top, x + width + right, y + height + bottom


def whole_on_screen(wid, screen):
    left, top, right, bottom = frame_of(wid)
    return left >= 0 and top >= 0 and right <= screen[0] and bottom <= screen[1]


def session_of(version, inputs, screen):
    home = os.path.join(job.work, "home%d" % inputs)
    keysjob.settings(home, inputs)
    env = job.dummy_environment(home, "vd-bridgefit-none-%d-%d" % (os.getpid(), inputs))
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Fit%d" % inputs)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, "%s - Fit%d" % (version, inputs)))
    time.sleep(1.5)  # the bridge's strips laid out
    job.screen_picture("bridge-%d-opened.png" % inputs)
    print("opened with %d inputs: frame %s on %dx%d" % ((inputs, frame_of(main)) + screen), flush=True)
    if not whole_on_screen(main, screen):
        job.fail("the project's window with %d inputs opens off the %dx%d screen: frame %s" %
                 ((inputs, ) + screen + (frame_of(main), )))

    # Sized from outside to a content of 1024 x 768: its decorations then
    # reach below a screen of 768 pixels; the program fits it back.
    job.run("xdotool", "windowsize", main, "1024", "768")
    try:
        job.wait_for("the window whole on the screen again", lambda: whole_on_screen(main, screen), 45)
    except RuntimeError:
        job.fail("the window sized to 1024 x 768 stays off the %dx%d screen: frame %s" %
                 (screen + (frame_of(main), )))
    time.sleep(1.5)  # the strips laid out for the new width
    job.screen_picture("bridge-%d-sized.png" % inputs)
    print("sized to 1024 x 768 with %d inputs: frame %s" % (inputs, frame_of(main)), flush=True)
    job.menu_quit(main, program)


def session(version):
    size = job.run("xdotool", "getdisplaygeometry").stdout.split()
    screen = (int(size[0]), int(size[1]))
    for inputs in COUNTS:
        session_of(version, inputs, screen)


if __name__ == "__main__":
    job.PROGRAM = sys.argv[1]
    job.run_window_test(session)
