#!/usr/bin/env python3
"""The status line's colour menu of the takes, opened with the pointer, in
the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver, and drives it only through X input
(xdotool; the window helpers are mainjob.py's, the pictures
trackheaders.py's):

  a new project; a click on the status line's "Color" box opens its menu
  below it (pictured, on the screen): "Default Color", then one item per
  colour of the project's colour set, each with its swatch in that colour
  in front of its name (the menu once listed the names alone); Escape
  closes it and the box is as before. Two takes recorded and coloured
  from the box (it names the colour): Undo takes the box back to the
  colour before the choice (it went on naming the undone colour), Redo to
  the choice. Saved, Quit ends the program. The pictures stay in the
  test's folder.
Usage: colormenu.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = headers.INPUTS
# The status line's "Color" box (the skin's optmenu "eventColor" in the
# item "eventColorItem"), in the main window: its middle, found at the
# start beside its swatch (the fields before it are as wide as their
# texts); the line's row.
BOX = [None, 98]
# From the swatch's left edge to the box's middle (StatusEventColor: the
# swatch 2 pixels in, the box from 24 to 120).
SWATCH_TO_BOX = 70
# The swatches of a set of at least this many colours show.
COLOURS = 8


def saturated(pixel):
    """A swatch's colour, not the menu's greys or its text."""
    return max(pixel) - min(pixel) >= 60


def swatch_colours(screen, left, top):
    """The distinct colours (to 16 levels a channel) of square patches of
    one colour in the menu's area below and right of the point."""
    found = set()
    for y in range(top, min(top + 700, screen.height - 4), 2):
        for x in range(max(left - 40, 0), min(left + 260, screen.width - 4), 2):
            pixel = screen.at(x, y)
            if not saturated(pixel):
                continue
            # A patch: the pixel's colour 4 pixels right and down too.
            if screen.at(x + 4, y) == pixel and screen.at(x, y + 4) == pixel:
                found.add(tuple(c // 16 for c in pixel))
    return found


def box(main, name):
    """The colour of the status line's swatch beside the box (the box's
    face names the same colour): the most frequent saturated colour left
    of the box (the line's texts move a pixel or two as its fields
    change)."""
    picture = headers.Picture(main, name)
    counts = {}
    for y in range(BOX[1] - 5, BOX[1] + 6):
        for x in range(BOX[0] - 110, BOX[0] - 55):
            pixel = picture.at(x, y)
            if saturated(pixel):
                counts[pixel] = counts.get(pixel, 0) + 1
    return max(counts, key=counts.get) if counts else None


def find_box(main):
    """The box's middle: 82 pixels right of the swatch, the first run of
    one saturated colour 12 pixels long on the status line's row."""
    picture = headers.Picture(main, "status-line")
    y = BOX[1]
    for x in range(0, picture.width - 16):
        pixel = picture.at(x, y)
        if saturated(pixel) and all(picture.at(x + k, y) == pixel for k in range(1, 12)):
            return x + SWATCH_TO_BOX
    return None


def shown_windows():
    """The ids of the visible windows with a name."""
    return set(job.search("--onlyvisible", "--name", "."))


def open_menu(main, what):
    """The box's menu opened by a click on it, waited for as the window that
    shows (a fixed pause after the click left the keys or the picture to a
    menu a loaded machine had not opened yet); a click the window took only
    to become active opens none and is given once more (said so). Its id."""
    for attempt in range(2):
        before = shown_windows()
        job.activate(main)
        job.click(main, BOX[0], BOX[1])
        try:
            popup = job.wait_for(what, lambda: next(iter(shown_windows() - before), None), 10)
            time.sleep(0.3)  # drawn whole
            return popup
        except RuntimeError:
            if attempt == 0:
                print("NOTE: the click on the colour box opened no menu in 10 s; clicked once more", flush=True)
    job.fail("a click on the status line's colour box opened no menu")
    return None


def undo_and_redo(main, folder):
    """Two takes recorded (selected after the stop) and coloured from the
    box: Undo takes them and the box back to the colour before, Redo to the
    choice (the box went on naming the undone colour)."""
    before = box(main, "box-before")
    if before is None:
        job.fail("no swatch beside the status line's colour box")
    audio = os.path.join(folder, "Audio")

    def takes():
        return len([f for f in os.listdir(audio) if f.endswith(".wav")]) if os.path.isdir(audio) else 0

    job.activate(main)
    job.keys("r", "KP_Multiply")
    job.wait_for("the takes", lambda: takes() >= INPUTS)
    time.sleep(2)
    job.activate(main)
    job.keys("KP_0")
    time.sleep(1.5)
    if open_menu(main, "the colour menu open over the takes") is None:
        return
    job.keys("Down", "Down", "Down", "Return")
    chosen = [None]

    def changed():
        chosen[0] = box(main, "box-chosen")
        return chosen[0] != before
    job.wait_for("the box naming the chosen colour", changed)
    job.screen_picture("coloured.png")
    for key, wanted, what in (("ctrl+z", before, "Undo: the box names the colour before the choice"),
                              ("ctrl+shift+z", chosen[0], "Redo: the box names the choice again")):
        job.activate(main)
        job.keys(key)
        try:
            job.wait_for(what, lambda: box(main, "box-" + key) == wanted, 20)
        except RuntimeError:
            job.fail("after %s the status line's colour box is stale (%s)" % (key, what))
        job.screen_picture("after-%s.png" % key)
    print("colour box: a choice colours the takes; Undo and Redo take the box along", flush=True)
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(1)


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-colormenu-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Colours")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Colours"))
    job.activate(main)
    time.sleep(1)
    BOX[0] = job.wait_for("the status line's colour swatch", lambda: find_box(main), 30)

    popup = open_menu(main, "the colour menu open")
    if popup is None:
        return
    screen = headers.Picture("root", "color-menu")
    pointer = job.run("xdotool", "getmouselocation", "--shell").stdout
    at = dict(line.split("=", 1) for line in pointer.split() if "=" in line)
    colours = swatch_colours(screen, int(at["X"]), int(at["Y"]))
    if len(colours) < COLOURS:
        job.fail("the colour menu shows %d swatch colours, not the set's" % len(colours))
    job.keys("Escape")
    try:
        job.wait_for("the colour menu shut by Escape", lambda: popup not in shown_windows(), 10)
    except RuntimeError:
        job.fail("Escape did not shut the colour menu")
        return
    undo_and_redo(main, folder)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
