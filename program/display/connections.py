#!/usr/bin/env python3
"""The connections window's rows as the engineer leaves them, in the
program's windows.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs and 2 outputs, and drives it
only through X input (xdotool; the window helpers are mainjob.py's). The
window is read back as pictures (ImageMagick's import):

  a new project; Devices / KPX Connections opens the window on the Outputs
  page, every bus open (each output's port on its pin's row, below the
  bus); a click on the strip's "Collapse All" closes them (the ports move up
  onto the bus rows); Quit ends the program, which keeps the rows' state;
  started again, the window opens with the buses still closed (pictured).
Usage: connections.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window pictures
import transportkeys  # noqa: E402  the dummy driver's settings

TITLE = "KPX Connections - Outputs"
# The page's strip stands below the tabs inside the window's frame.
STRIP_X, STRIP_Y = 8, 40
# Down the "Device Port" column (the skin's "outputPortColor" behind a
# connected port).
PORT_X = 520
PORT_COLOUR = (0x6C, 0x9A, 0xD2)


def port_rows(picture):
    """The tops of the runs of the port colour down the port column."""
    tops, inside = [], False
    for y in range(picture.height):
        pixel = picture.at(PORT_X, y)
        coloured = all(abs(a - b) <= 40 for a, b in zip(pixel, PORT_COLOUR))
        if coloured and not inside:
            tops.append(y)
        inside = coloured
    return tops


def look(window, name, what, open_top):
    """Waits until the first output's port stands on its pin's row (no
    open_top given: the first picture's) or a row higher, on its bus's row
    (open_top: the pin row's top when open); the first port row's top."""
    deadline = time.time() + 30
    while True:
        tops = port_rows(headers.Picture(window, name))
        got = bool(tops) and (open_top is None or tops[0] <= open_top - 10)
        if got or time.time() > deadline:
            if not got:
                job.fail("%s: the ports stand at %s (open: %s)" % (what, tops, open_top))
                return None
            return tops[0]
        time.sleep(0.5)


def open_connections(main):
    """Devices / KPX Connections by the keyboard, by the item's own letter
    (the first item the menu opens on depends on what is enabled: without a
    project the mixer is not)."""
    return job.menu(main, "dk", TITLE)


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 2)
    env = job.dummy_environment(home, "vd-connections-none")
    places = job.skin_places("KPXBusMatrixControls")

    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Buses")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Buses"))
    window = open_connections(main)
    open_top = look(window, "opened", "the window opened", None)
    if open_top is None:
        raise RuntimeError("no port rows in the window")
    job.activate(window)
    x, y, w, h = places["closeAll"]
    job.click(window, STRIP_X + x + w // 2, STRIP_Y + y + h // 2)
    look(window, "collapsed", "Collapse All clicked", open_top)
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)

    # Started again: the rows come back closed.
    program = job.start_program(env)
    main = job.wait_for("the main window again", lambda: job.main_window_of(version))
    window = open_connections(main)
    look(window, "reopened", "the window opened again", open_top)
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d the second time" % code)


if __name__ == "__main__":
    job.run_window_test(session)
