#!/usr/bin/env python3
"""Settings left open follows the project's setup, through the window.

Runs the built program on the display it is given on the audio device
layer's dummy driver and drives it only through X input (xdotool; the
window helpers are mainjob.py's):

  a new project; Settings (F2) opened and left open; Project Setup from the
  Project menu, its stereo pan law and bit depth chosen from their menus
  ("-3 dB", "16 Bit"), OK: the open Settings' pan law and bit depth fields
  show another law and size (they kept the values read when Settings
  opened); pictured. The project closed (File / Close, saved) while
  Settings stays open: Settings is still there, its project fields
  disabled (pictured); its OK closes it and the program quits cleanly
  (that OK wrote into the freed project).

The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: settingsfollow.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogkeys  # noqa: E402  Settings opened by F2
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window's pictures
import transportkeys  # noqa: E402  the dummy driver's settings


def field(picture, place):
    """The pixels of a field's middle row (its text), the arrow left out."""
    x, y, w, h = place
    return [picture.at(xx, y + h // 2) for xx in range(x + 2, x + w - 16)]


def shown_windows():
    return set(job.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split())


def choose(dialog, places, name, downs):
    """The option menu clicked open (a new window appears), Down pressed
    downs times, Return."""
    for attempt in range(2):
        before = shown_windows()
        job.activate(dialog)
        job.click_view(dialog, places, name)
        try:
            job.wait_for("the %s menu open" % name, lambda: shown_windows() - before, 10)
            break
        except RuntimeError:
            if attempt:
                raise
    time.sleep(0.3)
    job.keys(*(["Down"] * downs + ["Return"]))
    job.wait_for("the %s menu shut" % name, lambda: not (shown_windows() - before), 10)


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 2)
    env = job.dummy_environment(home, "vd-settingsfollow-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version), 120)
    folder = os.path.join(job.work, "Follow")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Follow"), 60)

    settings = dialogkeys.open_settings(main)
    places = job.skin_places("VXSettingsDialog")
    opened = headers.Picture(settings, "settings-opened")

    dialog = job.menu(main, "pj", "Project Setup")
    job.wait_active(dialog, "Project Setup")
    time.sleep(0.5)
    setup = job.skin_places("ArrangementSetupDialog")
    choose(dialog, setup, "panlaw", 3)      # "-3 dB" (the menu opens with none picked)
    choose(dialog, setup, "samplesize", 1)  # "16 Bit"
    job.run("import", "-window", dialog, os.path.join(job.work, "project-setup.png"), timeout=30)
    job.wait_active(dialog, "Return in Project Setup")
    job.keys("Return")
    job.wait_for("Project Setup closed by OK", lambda: job.window("Project Setup") is None, 20)

    def followed():
        now = headers.Picture(settings, "settings-followed")
        return all(field(now, places[name]) != field(opened, places[name]) for name in ("panlaw", "samplesize"))
    try:
        job.wait_for("Settings showing the new pan law and bit depth", followed, 20)
    except RuntimeError:
        job.fail("Settings, left open, still shows the pan law and bit depth it opened with after Project Setup")

    job.activate(main)
    job.keys("ctrl+w")
    try:
        question = job.wait_for("the save question", lambda: next(
            (w for w in job.windows(version) if w != main), None), 30)
        job.wait_active(question, "Return on the save question", 60)
        job.keys("Return")  # "Save"
        job.wait_for("the project closed", lambda: not job.titled(main, version + " - Follow"), 60)
    except RuntimeError as error:
        job.fail(str(error))
    time.sleep(1.0)
    if job.window("Settings") != settings:
        job.fail("Settings did not stay open when the project closed")
    else:
        job.run("import", "-window", settings, os.path.join(job.work, "settings-after-close.png"), timeout=30)
        job.activate(settings)
        job.click_view(settings, places, "ok")
        try:
            job.wait_for("Settings closed by OK", lambda: job.window("Settings") is None, 20)
        except RuntimeError:
            job.fail("Settings' OK after the project closed did not close it")

    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
