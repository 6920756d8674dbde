#!/usr/bin/env python3
"""Entries in a mixer strip's dB box.

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs (2 tracks), and drives
it only through X input (xdotool; the window helpers are mainjob.py's, the
strip's places mixerlevels.py's):

  a new project; Devices / Mixer; a double click on the first strip's dB
  box, "loud" typed, Return: the typing replaced the whole figure (had the
  double click put the cursor into "0.00", the text would read as a
  figure and be taken), so the entry is refused and told once, in the
  program's own words; track 1 muted, Ctrl+S, Quit. The program started
  again with the project: Devices / Mixer, a click on the dB box, Return
  with nothing typed: no change, so Quit asks nothing and the program
  ends. The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: dbentry.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings
import trackheaders as headers  # noqa: E402  the pictures
import mixerlevels as levels  # noqa: E402  the strip's places

INPUTS = 2
REFUSED = ("\u201Cloud\u201D is no level in dB: the fader stays at 0.00 dB. "
           "Type a figure such as -6.")


def open_mixer(main):
    mixer = job.menu(main, "dm", "Mixer")
    job.run("xdotool", "windowmove", mixer, "320", "60", timeout=10)
    time.sleep(1)
    job.activate(mixer)
    # The dB box keeps to the meter section's foot, higher where a low
    # screen shortens the faders (found by the meter's ground).
    shift = levels.meter_section_shift(headers.Picture(mixer, "mixer"), foot=True)
    top = levels.MENU_STRIP + levels.section_top(4233) + shift
    x, y, w, h = levels.element("KPXChannelMeterStrip", "valuebox", "volume")
    return mixer, (levels.LEFT + x + w // 2, top + y + h // 2)


def quit_unasked(main, program, version):
    """File / Quit: the program ends without asking to save."""
    job.activate(main)
    job.keys("F10", "alt+f", "Down", "q")

    def ended_or_asked():
        if program.poll() is not None:
            return "ended"
        if any(w != main and job.title_of(w) == version for w in job.windows(version)):
            return "asked"
        return None

    answer = job.wait_for("the program to end or ask", ended_or_asked, 60)
    if answer == "asked":
        job.screen_picture("entry-asked.png")
        job.fail("Quit asked to save after an entry that changed nothing")
        job.keys("Tab", "Return")  # "Don't Save" or the like: end the run
        job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    return program.returncode


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-dbentry-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Entry")
    os.makedirs(folder)
    job.new_project(main, folder)
    title = version + " - Entry"
    job.wait_for("the project's title", lambda: job.titled(main, title))
    project = os.path.join(folder, "Entry.vxpr")
    time.sleep(0.5)

    mixer, (x, y) = open_mixer(main)
    job.run("xdotool", "mousemove", "--window", mixer, str(x), str(y))
    time.sleep(0.3)
    job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.5)
    headers.Picture(mixer, "entry-opened")
    job.run("xdotool", "type", "--delay", "120", "--", "loud")
    headers.Picture(mixer, "entry-typed")
    job.keys("Return")
    job.told_once(REFUSED, "the refused entry told",
                  "\"loud\" typed after a double click was not refused and told (typed into the figure?)")
    headers.Picture(mixer, "entry-refused")

    job.activate(main)
    job.mute_track(main, 0)
    before = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    job.keys("ctrl+s")
    job.wait_for("the save", lambda: os.path.exists(project) and os.path.getmtime(project) > before, 30)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)

    program = job.start_program(env, project)
    main = job.wait_for("the main window again", lambda: job.main_window_of(version))
    job.wait_for("the reopened project's title", lambda: job.titled(main, title))
    time.sleep(0.5)
    mixer, (x, y) = open_mixer(main)
    job.click(mixer, x, y)
    time.sleep(0.5)
    headers.Picture(mixer, "entry-again")
    job.keys("Return")
    time.sleep(0.5)
    status = quit_unasked(main, program, version)
    if status != 0:
        job.fail("the second run ended with %d" % status)


if __name__ == "__main__":
    job.run_window_test(session)
