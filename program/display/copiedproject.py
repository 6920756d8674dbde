#!/usr/bin/env python3
"""A copy of a project folder opened as its own project, through the window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver (2 inputs) and drives it only through X
input (xdotool; the window helpers are mainjob.py's):

  a new project "Gig" through the folder dialog, a short take recorded
  (every track armed, the record key, the stop key), Quit; the folder
  copied beside it ("Gig Copy") and the copy opened from the command line:
  the program asks which working directory the copy uses ("The project file
  has been moved!", kept as copied-project.png), answered with Return (its
  default, "New (1)"); Quit then asks to save the copy (its new place is
  kept by a save alone), answered Save; the copy opened again asks nothing,
  a take recorded in it lies in the copy's Audio folder, and Quit.

The original folder keeps every file byte for byte and gets none; the
copy's saved project names its new take. Usage: copiedproject.py PROGRAM
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 2


def folder_bytes(folder):
    """Every file below the folder (its path inside it) with its bytes."""
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as data:
                found[os.path.relpath(path, folder)] = data.read()
    return found


def takes(audio):
    return set(f for f in os.listdir(audio) if f.endswith(".wav")) if os.path.isdir(audio) else set()


def recorded(audio, before):
    """The new take files that hold sound (arming a track makes its next
    take's file, a header alone; the data's size is stated once the take
    is closed)."""
    return set(f for f in takes(audio) - before if job.frames_of(os.path.join(audio, f)) > 0)


def record_take(main, project):
    """Every track armed (unless the saved project had them armed, which
    the arming key then takes off: tried again so), about two seconds
    recorded, stopped once the takes no longer grow. The recording runs
    while the project's journal of takes is there."""
    audio = os.path.join(os.path.dirname(project), "Audio")
    journal = project + ".takes"
    job.activate(main)
    job.keys("r", "KP_Multiply")
    try:
        job.wait_for("the recording", lambda: os.path.exists(journal), 10)
    except RuntimeError:
        job.activate(main)
        job.keys("KP_0", "r", "KP_Multiply")
        job.wait_for("the recording", lambda: os.path.exists(journal), 30)
    time.sleep(2)
    sizes = lambda: [os.path.getsize(os.path.join(audio, f)) for f in sorted(takes(audio))]  # noqa: E731
    for _ in range(3):
        job.activate(main)
        job.keys("KP_0")
        previous = sizes()
        time.sleep(2.5)
        if sizes() == previous:
            return
    job.fail("the recording did not stop on the stop key")


def quit_program(main, program, version, alerts):
    """File / Quit; a save question (a recording may have been saved
    already) answered Save. Whether one was asked."""
    asked = False
    for _ in range(5):
        job.activate(main)
        job.keys("F10", "alt+f", "Down", "q")
        try:
            job.wait_for("the program to end or a question", lambda: program.poll() is not None or alerts.find(), 15)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    question = alerts.find()
    if program.poll() is None and question:
        asked = True
        job.activate(question)
        job.keys("Return")
    job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    if program.returncode != 0:
        job.fail("the program ended with %d" % program.returncode)
    return asked


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-copiedproject-none-%d" % os.getpid())
    alerts = job.Alerts(version)

    # The original: a new project with a take, saved and closed.
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    original = os.path.join(job.work, "Gig")
    os.makedirs(original)
    job.new_project(main, original)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Gig"))
    record_take(main, os.path.join(original, "Gig.vxpr"))
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(1)
    quit_program(main, program, version, alerts)
    if not recorded(os.path.join(original, "Audio"), set()):
        job.fail("no take was recorded in the original")
    kept = folder_bytes(original)

    # The copy opened: asked which folder it works in, "New (1)" taken.
    copy = os.path.join(job.work, "Gig Copy")
    shutil.copytree(original, copy)
    audio = os.path.join(copy, "Audio")
    copied = takes(audio)
    project = os.path.join(copy, "Gig.vxpr")
    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    question = job.wait_for("the question which folder the copy works in", alerts.find, 60)
    time.sleep(0.5)  # drawn
    job.run("import", "-window", question, os.path.join(job.work, "copied-project.png"))
    job.activate(question)
    job.keys("Return")
    job.wait_for("the question to close", lambda: question not in job.windows(version), 20)
    job.wait_for("the copy's title", lambda: job.titled(main, version + " - Gig"), 60)
    time.sleep(2)
    if alerts.find():
        job.fail("another question followed the answer")
    if not quit_program(main, program, version, alerts):
        job.fail("Quit did not ask to save the copy that took over its folder")

    # Opened again it asks nothing; its take goes into its own folder.
    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    job.wait_for("the copy's title", lambda: job.titled(main, version + " - Gig"), 60)
    time.sleep(3)
    if alerts.find():
        job.run("import", "-window", "root", os.path.join(job.work, "asked-again.png"))
        job.fail("the saved copy was asked about again")
        return
    record_take(main, project)
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(1)
    quit_program(main, program, version, alerts)
    second = recorded(audio, copied)
    if not second:
        job.fail("no take was recorded in the copy's Audio folder")

    with open(project, "rb") as data:
        saved = data.read()
    for take in second:
        if take.encode() not in saved:
            job.fail("the copy's project does not name its take %s" % take)
    now = folder_bytes(original)
    if now != kept:
        changed = sorted(set(now) ^ set(kept) | {n for n in set(now) & set(kept) if now[n] != kept[n]})
        job.fail("the original folder changed: %s" % changed)


if __name__ == "__main__":
    job.run_window_test(session)
