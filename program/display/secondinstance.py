#!/usr/bin/env python3
"""A second instance of the program, and a folder on the command line.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver and drives it only through X input
(xdotool; the window helpers are mainjob.py's):

  - the first instance makes a new project "Gig" through the folder dialog
    and saves it (Ctrl+S): the folder holds the lock file naming it;
  - a second instance started with the project's path tells, in our alert,
    that the project is open in another instance (by the first one's
    process id) and opens nothing: its main window stays untitled, the
    project file and the lock stay as they were; Ctrl+Q ends it;
  - an instance started with an empty folder tells that the folder is no
    project, and opens nothing;
  - once the first instance has quit the lock file is gone, and an
    instance started with the project's folder, named relative to the
    folder it starts in, opens the one project in it.
The pictures of both alerts stay in the test's folder (VD_KEEP_RUN keeps
them). Usage: secondinstance.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers

LOCK = ".velora-dozu.lock"


def active_is(wid):
    return job.run("xdotool", "getactivewindow").stdout.strip() == str(int(wid))


def state(path):
    return (os.path.getmtime(path), os.path.getsize(path)) if os.path.exists(path) else (0, 0)


def quit_by_key(main, program, what):
    """Ctrl+Q in the instance's own window: the key goes only once that
    window is the active one (two instances' windows stand on one screen,
    and the other instance must not hear it)."""
    for _ in range(3):
        job.activate(main)
        try:
            job.wait_for(what + ": its window active", lambda: active_is(main), 10)
        except RuntimeError:
            continue
        job.keys("ctrl+q")
        try:
            job.wait_for(what, lambda: program.poll() is not None, 30)
            break
        except RuntimeError:
            pass
    if program.poll() is None:
        job.fail(what + ": Ctrl+Q did not end it")
    elif program.returncode != 0:
        job.fail("%s: the program ended with %d" % (what, program.returncode))


def answer_alerts(version, main, shot):
    """Answers our alerts (the program's title, not the main window) with
    Return, one after another, until none comes for a while: the start's
    own (the dummy driver taken) comes before the one about the command
    line's file, which waits for it. Each is kept as a picture (shot with
    its number). Their words are the application's tests'
    (LiveApplication.AProjectOpenInAnotherInstanceIsToldAndNotOpened,
    LiveApplication.AFolderOpensTheOneProjectItHoldsOrIsTold)."""
    alerts = job.Alerts(version)
    alerts.main = main
    count = 0
    while True:
        try:
            alert = job.wait_for("an alert", alerts.find, 8)
        except RuntimeError:
            return count
        count += 1
        time.sleep(0.5)  # drawn
        job.run("import", "-window", "root", os.path.join(job.work, "%s-%d.png" % (shot, count)))
        for _ in range(3):
            job.activate(alert)
            if active_is(alert):
                break
            time.sleep(1.0)
        job.keys("Return")
        job.wait_for("the alert to close", lambda: alerts.find() != alert, 30)


def second_start(version, env, args, shot, what):
    """Starts an instance with the arguments; it must tell and open nothing
    (its main window keeps the bare title)."""
    program = job.start_program(env, *args)
    main = job.wait_for(what + ": the main window", lambda: job.main_window_of(version))
    if answer_alerts(version, main, shot) == 0:
        job.fail(what + ": nothing was told")
    time.sleep(1.0)  # an open after the answer would title the window now
    if job.title_of(main) != version:
        job.fail("%s: the window is titled %r" % (what, job.title_of(main)))
    quit_by_key(main, program, what + ": Ctrl+Q")


def session(version):
    home = os.path.join(job.work, "home")
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    env = job.dummy_environment(home, "vd-second-none-%d" % os.getpid())
    first = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    answer_alerts(version, main, "first-start")
    folder = os.path.join(job.work, "Gig")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Gig"))
    project = os.path.join(folder, "Gig.vxpr")
    job.activate(main)
    job.keys("ctrl+s")
    job.wait_for("the project saved", lambda: os.path.exists(project))
    lock = os.path.join(folder, LOCK)
    with open(lock) as file:
        holder = file.read().split()
    if not holder or holder[0] != str(first.pid):
        job.fail("the lock file names %r, not the first instance %d" % (holder, first.pid))
    saved = state(project)

    second_start(version, env, [project], "second-instance", "the second instance's alert")
    if state(project) != saved:
        job.fail("the second instance changed the project file")
    with open(lock) as file:
        if file.read().split()[:1] != [str(first.pid)]:
            job.fail("the second instance took the lock")

    empty = os.path.join(job.work, "Empty")
    os.makedirs(empty)
    second_start(version, env, [empty], "folder-argument", "the alert of a folder")

    quit_by_key(main, first, "the first instance's Ctrl+Q")
    if os.path.exists(lock):
        job.fail("the lock file outlived the first instance")

    # Named as a shell names it, relative to the folder it is started in.
    again = job.start_program(env, os.path.relpath(folder, job.work), cwd=job.work)
    main = job.wait_for("the main window again", lambda: job.main_window_of(version))
    answer_alerts(version, main, "last-start")
    job.wait_for("the folder's project opened (named relative to the start folder)",
                 lambda: job.titled(main, version + " - Gig"))
    quit_by_key(main, again, "the last instance's Ctrl+Q")


if __name__ == "__main__":
    job.run_window_test(session)
