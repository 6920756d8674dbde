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
  SIGTERM with no dialog up: the program saves the project without a
  question (no one may be there to answer it) and ends with 0, the file
  holding the change;
  the project opened again, every track recording from the record panel,
  the recording locked there, SIGTERM: the lock lets go, the recording
  stops, the program ends with 0 by itself, every
  take states all its whole frames and libsndfile reads it, the saved
  project names every take and no journal is left; the project opens again
  and ends unchanged;
  its file made another version's (the version record changed in place),
  opened, a track muted, SIGTERM: the save asks nothing, keeps that file
  and writes "Term-01.vxpr" beside it, the program ends with 0 by itself
  and its log says so; the next start's alert tells it (pictured), once.
Usage: termination.py PROGRAM
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import killedrecording  # noqa: E402  the takes' checks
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
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Term"))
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
    changed_from = saved

    # An unsaved change and no dialog: the project is saved without a
    # question (no one may be there to answer it) and the program ends.
    transportkeys.settings(home, 4)
    program = job.start_program(env, project)
    main = job.wait_for("the main window", lambda: job.main_window_of(version + " - Term"))
    job.mute_track(main, 1)
    program.send_signal(signal.SIGTERM)
    if not ended(program, "SIGTERM with an unsaved change"):
        return
    with open(project, "rb") as file:
        saved = file.read()
    if saved == changed_from:
        job.fail("SIGTERM with an unsaved change: the project file is unchanged")

    # A recording running: SIGTERM stops it, the takes are closed whole and
    # placed, the project is saved with them and the program ends; the next
    # start opens it with nothing to recover.
    program = job.start_program(env, project)
    main = job.wait_for("the main window", lambda: job.main_window_of(version + " - Term"))
    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    audio = os.path.join(folder, "Audio")
    journal = project + ".takes"
    # Every track armed by its key (arming makes each track's take file),
    # then Record on the panel, waited for on the panel's word: a click the
    # panel took only to become active (a loaded machine) is given again.
    job.press_until(main, "r", "every track armed", lambda: len(killedrecording.takes_of(audio)) >= 4)
    stopped = job.wait_for("the record panel's state", lambda: job.view_look(panel, places["recordState"]), 30)
    job.click_record_switch(panel, places, stopped, True, lambda: os.path.exists(journal))
    job.wait_for("the takes and their journal", lambda: killedrecording.takes_of(audio) and os.path.exists(journal))
    sizes = {}
    job.wait_for("the takes to grow", lambda: grown(audio, sizes))
    # Locked from the panel: the lock holds the recording against a stray
    # click, never against the system ending the program.
    lock_recording(panel, places)
    job.run("import", "-window", "root", os.path.join(job.work, "recording.png"), timeout=30)
    program.send_signal(signal.SIGTERM)
    if not ended(program, "SIGTERM while recording locked", 30):
        return
    recording = killedrecording.takes_of(audio)
    text = killedrecording.check_saved_takes(project, journal, audio, recording, "SIGTERM while recording: ")
    program = job.start_program(env, project)
    main = job.wait_for("the project reopened after the recording", lambda: job.main_window_of(version + " - Term"))
    program.send_signal(signal.SIGTERM)
    ended(program, "SIGTERM after reopening the recorded project")
    if open(project, "rb").read() != text:
        job.fail("the recorded project, reopened and ended unchanged, was written again")
    other_version(env, version, project, folder)


def other_version(env, version, project, folder):
    """The project's file written by another version of the program (its
    version record changed in place), opened, changed, SIGTERM: the save
    asks nothing (its question would wait for an answer no one gives) and
    keeps that file, the project going to a new file beside it; the
    program ends by itself. The next start tells what happened, once."""
    with open(project, "rb") as file:
        data = file.read()
    mine = next((v for v in (b"Version 1.1.1", b"Version 1.1.0", b"Version 1.1") if v in data), None)
    if mine is None:
        job.fail("the project file holds no version record to change")
        return
    older = mine.replace(b"1.1", b"1.0", 1)
    data = data.replace(mine, older, 1)
    with open(project, "wb") as file:
        file.write(data)
    program = job.start_program(env, project)
    main = job.wait_for("the other version's project", lambda: job.main_window_of(version + " - Term"))
    job.mute_track(main, 2)
    program.send_signal(signal.SIGTERM)
    if not ended(program, "SIGTERM on another version's project with a change"):
        return
    if open(project, "rb").read() != data:
        job.fail("SIGTERM wrote over the file of another version")
    beside = os.path.join(folder, "Term-01.vxpr")
    if not os.path.exists(beside):
        job.fail("SIGTERM on another version's project: no new file beside it (%s)" % sorted(os.listdir(folder)))
    with open(os.path.join(job.work, "program.log"), encoding="utf-8", errors="replace") as log:
        if "ended by the system: The project was saved as the new file \"Term-01.vxpr\"" not in log.read():
            job.fail("the log does not say where the project was saved at SIGTERM")
    # The next start: its alert says so, once.
    program = job.start_program(env)
    alerts = job.Alerts(version)
    alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    job.dismiss_alert(alerts, "the alert of what the termination's save did", "termination-report.png")
    program.send_signal(signal.SIGTERM)
    ended(program, "SIGTERM after the report was told")
    # Told once: the project saved beside opens (the main loop ran well
    # past its first pass) and no alert stands.
    program = job.start_program(env, beside)
    alerts.main = job.wait_for("the project saved beside", lambda: job.main_window_of(version + " - Term-01"))
    if alerts.find():
        job.fail("the termination's report was told again at the next start")
    program.send_signal(signal.SIGTERM)
    ended(program, "SIGTERM on a start with nothing to tell")


def lock_recording(panel, places):
    """The record panel's "Lock Recording" clicked while it records, and
    waited for on the program's own word: the locked panel holds the
    program's windows as a modal one (the window manager's modal state on
    it). A click the panel took only to become active is given again, only
    while the panel is not modal yet."""

    def modal():
        return "_NET_WM_STATE_MODAL" in job.run("xprop", "-id", panel, "_NET_WM_STATE").stdout

    if modal():
        job.fail("the record panel is modal before its lock")
        return
    for attempt in range(3):
        job.activate(panel)
        job.click_view(panel, places, "lock")
        try:
            job.wait_for("the record panel to lock the recording", modal, 30)
            return
        except RuntimeError:
            if attempt == 2:
                raise
            print("NOTE: the lock's click changed nothing in 30 s; clicked again", flush=True)


def grown(audio, sizes):
    """True once every take holds more than its header and has grown since
    the last look (the recording runs)."""
    now = {t: os.path.getsize(os.path.join(audio, t)) for t in killedrecording.takes_of(audio)}
    before = dict(sizes)
    sizes.clear()
    sizes.update(now)
    return bool(now) and all(size > 4096 and size > before.get(t, 0) for t, size in now.items()) and bool(before)

if __name__ == "__main__":
    job.run_window_test(session)
