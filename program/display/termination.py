#!/usr/bin/env python3
"""A termination request (SIGTERM) to the program, with a modal dialog up
and without one, in the program's windows.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver and drives it through X input (xdotool;
the helpers are mainjob.py's):

  a new project on 4 inputs, a track muted, saved by Quit; the program
  started again on 2 inputs with the project's path: the "Missing Ports"
  dialog asks about the two inputs gone; SIGTERM ends the dialog as
  cancelled and the program ends within seconds with 0, the project file as
  it was (the program ignored the signal while the dialog ran: only a kill
  ended it);
  the project opened again, a second track muted (a change not saved),
  SIGTERM with no dialog up: the program asks whether to save the project
  (nothing is lost); Return saves it and the program ends with 0, the file
  holding the change.
Usage: termination.py PROGRAM
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings


def ended(program, what, limit=15):
    try:
        job.wait_for(what, lambda: program.poll() is not None, limit)
    except RuntimeError:
        job.fail("%s: the program is still running %d s after SIGTERM" % (what, limit))
        job.run("import", "-window", "root", os.path.join(job.work, "still-running.png"), timeout=30)
        program.kill()
        program.wait(10)
        return False
    if program.returncode != 0:
        job.fail("%s: the program ended with %d" % (what, program.returncode))
    return True


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, 4)
    env = job.dummy_environment(home, "vd-termination-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Term")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.title_of(main) == version + " - Term")
    job.mute_track(main, 0)
    job.quit_saving(main, program, version)
    project = os.path.join(folder, "Term.vxpr")
    with open(project, "rb") as file:
        saved = file.read()

    # Two inputs gone: "Missing Ports" runs modally; SIGTERM ends it and the program.
    transportkeys.settings(home, 2)
    program = job.start_program(env, project)
    dialog = job.wait_for("the Missing Ports dialog", lambda: job.window("Missing Ports"))
    time.sleep(1)
    job.run("import", "-window", "root", os.path.join(job.work, "missing-ports.png"), timeout=30)
    program.send_signal(signal.SIGTERM)
    if not ended(program, "SIGTERM with 'Missing Ports' up"):
        return
    with open(project, "rb") as file:
        if file.read() != saved:
            job.fail("SIGTERM with 'Missing Ports' up changed the project file")
    del dialog

    # An unsaved change and no dialog: SIGTERM asks to save.
    transportkeys.settings(home, 4)
    program = job.start_program(env, project)
    main = job.wait_for("the main window", lambda: job.main_window_of(version + " - Term"))
    job.mute_track(main, 1)
    program.send_signal(signal.SIGTERM)
    question = job.wait_for("the question to save", lambda: next(
        (w for w in job.windows(version) if w != main), None), 30)
    job.activate(question)
    job.keys("Return")
    if not ended(program, "SIGTERM with an unsaved change, saved"):
        return
    with open(project, "rb") as file:
        if file.read() == saved:
            job.fail("SIGTERM with an unsaved change, answered Save: the project file is unchanged")


if __name__ == "__main__":
    job.run_window_test(session)
