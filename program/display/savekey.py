#!/usr/bin/env python3
"""The menu's key equivalents as a user presses them, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver and drives it only through X input
(xdotool; the window helpers are mainjob.py's): a new project through the
folder dialog; the project changed (the production typed in the record
panel); Ctrl+S pressed in the project window: the project file on disk must
change, to the typed text, and the project window's title carries the mark
of unsaved changes ("*" before it) from the change to the save; once more
(the artist) with Ctrl+S pressed in the record panel; Ctrl+Q ends the
program.
Usage: savekey.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers


def saved_after(project, moment, size):
    return lambda: os.path.exists(project) and (os.path.getmtime(project), os.path.getsize(project)) != (moment, size)


def state(project):
    return (os.path.getmtime(project), os.path.getsize(project)) if os.path.exists(project) else (0, 0)


def session(version):
    home = os.path.join(job.work, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = job.dummy_environment(home, "vd-savekey-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Keys")
    os.makedirs(folder)
    job.new_project(main, folder)
    title = version + " - Keys"
    job.wait_for("the project's title", lambda: job.titled(main, title))
    project = os.path.join(folder, "Keys.vxpr")

    # Changed (the record data typed in the record panel), then saved with
    # the key the File menu shows: from the project window, then from the
    # panel.
    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    for field, text, where in (("production", "Concert", main), ("artist", "Band", panel)):
        before = state(project)
        time.sleep(1.1)  # a file system's times may be seconds
        job.activate(panel)
        job.click_view(panel, places, field)
        job.keys("ctrl+a")
        job.run("xdotool", "type", "--delay", "20", text)
        job.keys("Return")
        # The project window's title marks the unsaved change ("*" before
        # it) until the save takes the mark away.
        job.wait_for("the mark of unsaved changes (%s)" % field, lambda: job.titled(main, title, True))
        job.screen_picture("unsaved-%s.png" % field)
        job.activate(where)
        job.keys("ctrl+s")
        job.wait_for("the save by Ctrl+S (%s)" % field, saved_after(project, *before))
        job.wait_for("the title without the mark (%s)" % field, lambda: job.titled(main, title, False))
        job.screen_picture("saved-%s.png" % field)
        with open(project, "rb") as file:
            if text.encode() not in file.read():
                job.fail("%s: the saved project lacks %r" % (field, text))

    job.activate(main)
    job.keys("ctrl+q")
    job.wait_for("the program to end by Ctrl+Q", lambda: program.poll() is not None, 30)
    if program.returncode != 0:
        job.fail("the program ended with %d" % program.returncode)


if __name__ == "__main__":
    job.run_window_test(session)
