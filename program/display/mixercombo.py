#!/usr/bin/env python3
"""The mixer window's "Extended" choice box, its list chosen from with the
pointer, in the program's windows.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver, and drives it only through X input
(xdotool; the window helpers are mainjob.py's, the pictures
trackheaders.py's):

  a new project; Devices / Mixer opens the mixer window; the button goes
  down on the control strip's "Extended" box (its list of the strips'
  extended sections opens below it, above it on a low screen), the
  pointer moves down the list to "Sends 1-4" and the row under it is
  highlighted in the selection blue
  (pictured, the list on the screen); the button comes up there: the list
  closes and the box shows the new choice; a click opens the list again
  and a click on the next row chooses it. (The list's rows once came
  greyed and dead: no row lit under the pointer and none could be chosen.)
  Quit ends the program. The pictures stay in the test's folder.
Usage: mixercombo.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = headers.INPUTS
# The control strip's "Extended" box (windowExtViewType in the shipped
# skin's TrackMixerControlStrip), in the mixer window.
BOX = (4, 428, 92, 20)
# The list opens below the box (above it on a low screen), a row of about
# 24.6 pixels each from "Narrow" (the middle of its first row 16 pixels
# below the list's top); "Sends 1-4" is its eighth row.
FIRST_ROW = 16
ROW = 24.6
SENDS_1_4 = 7
ROW_X = 44


def lit(pixel):
    """The selection blue of a highlighted row (its text aside)."""
    r, g, b = pixel
    return b >= 150 and b - r >= 80


def opened_list(mixer, shown):
    """The top of the box's list (in the mixer window's coordinates), the
    window that opened since shown (job.shown_windows()) taller than the
    box's tip: below the box, or above it where the screen's foot leaves
    too little room (a 768-pixel screen). Where none opened, where the list
    would lie below the box (the walk's checks then fail)."""
    import mixerscreen as screen  # the window's content on the screen
    listed = job.popup_since(shown, "the box's list open", 10, taller_than=4 * ROW)
    if listed is None:
        return BOX[1] + BOX[3]
    return listed[1][1] - screen.geometry(mixer)[1]


def box_pixels(mixer, name):
    picture = headers.Picture(mixer, name)
    x, y, w, h = BOX
    return [picture.at(px, py) for py in range(y + 2, y + h - 2) for px in range(x + 2, x + w - 16)]


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-mixercombo-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Combo")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Combo"))

    mixer = job.menu(main, "dm", "Mixer")
    job.run("xdotool", "windowmove", mixer, "320", "100", timeout=10)
    time.sleep(1)
    job.activate(mixer)
    before = box_pixels(mixer, "box-before")

    # The button down on the box, the pointer down the list to "Sends 1-4".
    job.run("xdotool", "mousemove", "--window", mixer, str(BOX[0] + 36), str(BOX[1] + BOX[3] // 2))
    time.sleep(0.3)
    shown = job.shown_windows()
    job.run("xdotool", "mousedown", "1")
    time.sleep(1)
    list_top = opened_list(mixer, shown)
    target_y = int(list_top + FIRST_ROW + SENDS_1_4 * ROW)
    for y in range(list_top + 4, target_y + 1, 8):
        job.run("xdotool", "mousemove", "--window", mixer, str(ROW_X), str(y))
        time.sleep(0.05)
    job.run("xdotool", "mousemove", "--window", mixer, str(ROW_X), str(target_y))
    time.sleep(0.5)
    screen = headers.Picture("root", "list-open")
    # Around the pointer, the row's text aside: most of it lit.
    pointer = job.run("xdotool", "getmouselocation", "--shell").stdout
    at = dict(line.split("=", 1) for line in pointer.split() if "=" in line)
    px, py = int(at["X"]), int(at["Y"])
    band = [screen.at(x, y) for x in range(px - 15, px + 60, 3) for y in (py - 4, py, py + 4)
            if 0 <= x < screen.width and 0 <= y < screen.height]
    if sum(1 for pixel in band if lit(pixel)) < len(band) // 2:
        job.fail("the list's row under the pointer is not highlighted")
    job.run("xdotool", "mouseup", "1")
    time.sleep(1)

    def changed():
        after = box_pixels(mixer, "box-after")
        return sum(1 for a, b in zip(before, after) if a != b) > 20

    try:
        job.wait_for("the box showing the new choice", changed, 20)
    except Exception as error:
        job.fail(str(error))
        job.keys("Escape")

    # Clicked open, clicked on the next row ("Sends 5-8"): a list opened by
    # a click stays open and takes the second click.
    before = box_pixels(mixer, "box-chosen")
    job.run("xdotool", "mousemove", "--window", mixer, str(BOX[0] + 36), str(BOX[1] + BOX[3] // 2))
    time.sleep(0.3)
    shown = job.shown_windows()
    job.run("xdotool", "click", "1")
    time.sleep(1)
    list_top = opened_list(mixer, shown)
    job.run("xdotool", "mousemove", "--window", mixer, str(ROW_X), str(int(list_top + FIRST_ROW + (SENDS_1_4 + 1) * ROW)))
    time.sleep(0.5)
    job.run("xdotool", "click", "1")
    try:
        job.wait_for("the box showing the choice clicked", changed, 20)
    except Exception as error:
        job.fail(str(error))
        job.keys("Escape")
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
