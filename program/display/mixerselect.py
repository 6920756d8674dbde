#!/usr/bin/env python3
"""The mixer window's strips and the project's track headers selecting each
other, in the program's windows.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 4 inputs, and drives it only through
X input (xdotool; the window and header helpers are mainjob.py's and
trackheaders.py's). The windows are read back as pictures (ImageMagick's
import):

  a new project with one header per track; Devices / Mixer opens the mixer
  window, the tracks' strips right of its control strip; a click on the
  third strip beside its "Output" caption (where no control takes it)
  outlines that strip in the selection blue and selects track 3's header
  alone (pictured); a click on track 1's header
  moves both the header's and the strip's selection to track 1 (pictured);
  the mixer's context menu chooses "Command Target" / "Selected Only"
  (pictured open) and the control strip's "Selected" box follows;
  Quit ends the program. The pictures stay in the test's folder.
Usage: mixerselect.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = headers.INPUTS
# The skin's mixer strip width (mixer.strip.width) and the outline of a
# selected strip (PChannelStrip: 2 pixels inside the strip's frame).
STRIP = 120
# The channel strips start right of the window's control strip
# (TrackMixerControlStrip, 100 pixels wide).
LEFT = 100
# A click beside the strip's "Output" caption, where no control takes it.
FREE_X, FREE_Y = 30, 450
OUTLINE = (0x4D, 0x9C, 0xFF)
OUTLINE_Y = 300  # down the strip's left edge, beside the sends


def outlined(picture, strip):
    """Whether the strip's left edge shows the selection's outline."""
    pixel = picture.at(LEFT + strip * STRIP + 1, OUTLINE_Y)
    return all(abs(a - b) <= 24 for a, b in zip(pixel, OUTLINE))


def look_strips(mixer, name, what, wanted):
    """Waits until the tracks' strips are outlined as wanted; the last
    picture."""
    deadline = time.time() + 30
    while True:
        picture = headers.Picture(mixer, name)
        got = [outlined(picture, strip) for strip in range(INPUTS)]
        if got == wanted or time.time() > deadline:
            if got != wanted:
                job.fail("%s: the strips outlined are %s, not %s" % (what, got, wanted))
            return picture
        time.sleep(0.5)


# The control strip's "Selected" box of the command target (TrackMixer-
# ControlStrip in the shipped skin), in the mixer window's picture; checked
# it is the selection blue.
TARGET_SELECTED = (10, 320)
CHECKED = (0x2E, 0x6D, 0xB4)


def checked(picture, place):
    pixel = picture.at(*place)
    return all(abs(a - b) <= 40 for a, b in zip(pixel, CHECKED))


def target_menu(mixer):
    job.activate(mixer)
    if checked(headers.Picture(mixer, "target-before"), TARGET_SELECTED):
        job.fail("the command target is 'Selected' before the menu chose it")
    job.run("xdotool", "mousemove", "--window", mixer, str(LEFT + 2 * STRIP + FREE_X), str(FREE_Y))
    time.sleep(0.2)
    # The keys wait for each menu to show: given before it maps, they go
    # to the window under it.
    shown = job.shown_windows()
    job.run("xdotool", "click", "3")
    menu = job.popup_since(shown, "the mixer's context menu open")
    shown = job.shown_windows()
    job.keys("Down", "Down", "Right")  # past "Always on Top": "Command Target", its submenu opened
    job.popup_since(shown, "the Command Target submenu open", right_of=menu[1][0] if menu else None)
    time.sleep(0.5)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "command-target.png"), timeout=30)
    job.keys("Down")  # "Selected Only"
    time.sleep(0.3)
    job.keys("Return")
    deadline = time.time() + 30
    while not checked(headers.Picture(mixer, "target-selected"), TARGET_SELECTED):
        if time.time() > deadline:
            job.fail("'Selected Only' chosen in the menu: the strip's 'Selected' box is not checked")
            return
        time.sleep(0.5)


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-mixerselect-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Selects")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Selects"))
    job.activate(main)
    picture, rows = headers.look(main, "headers", "the new project", ["normal"] * INPUTS)
    if len(rows) != INPUTS:
        raise RuntimeError("no headers: %s" % rows)

    # The mixer window; the third track's strip clicked beside a caption.
    mixer = job.menu(main, "dm", "Mixer")
    # Right of the header column, which the main window's pictures read.
    job.run("xdotool", "windowmove", mixer, "320", "100", timeout=10)
    time.sleep(0.5)
    look_strips(mixer, "mixer", "the mixer opened", [False] * INPUTS)
    job.activate(mixer)
    job.click(mixer, LEFT + 2 * STRIP + FREE_X, FREE_Y)
    look_strips(mixer, "strip-clicked", "the third strip clicked", [False, False, True, False])
    headers.look(main, "header-followed", "the third strip clicked", ["normal", "normal", "selected", "normal"])

    # Track 1's header clicked: the mixer follows.
    job.activate(main)
    job.click(main, 150, rows[0][0] + 8)
    headers.look(main, "header-clicked", "track 1's header clicked", ["selected", "normal", "normal", "normal"])
    # The project's window came in front with the click: the mixer is
    # raised again (not activated) to be seen.
    job.run("xdotool", "windowraise", mixer, timeout=10)
    time.sleep(0.5)
    look_strips(mixer, "strip-followed", "track 1's header clicked", [True, False, False, False])

    # The mixer's context menu: its "Command Target" submenu opened
    # (pictured, the screen's copy in docs/screens/mixer-command-target.png)
    # and "Selected Only" chosen with the pointer; the control strip's
    # "Selected" box then shows the mode and the program goes on answering
    # (the buttons' own change once turned the mode back and forth for
    # ever, the menu still drawn).
    target_menu(mixer)
    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
