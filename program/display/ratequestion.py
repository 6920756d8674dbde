#!/usr/bin/env python3
"""A project opened at another rate than the audio hardware's, as the user
meets it: the question and both its answers, and a driver that runs the
project's rate.

Runs the built program on the display it is given (scripts/xvfb-run) on a
JACK server of the test's own (dummy backend, 2 inputs; the server keeps
its own rate) and drives it only through X input, with the helpers of
mainjob.py:

  the server at 44.1 kHz; a new project "Rate" through the folder dialog
  (it takes the server's rate); Quit. The server started again at 48 kHz:
  the program started with the project's path asks, once and in front of
  the main window, whether the project's settings follow the hardware's
  rate or the project runs at its own: the alert shows both rates and pull
  factors and the question, its two buttons' titles whole (pictured, the
  alert's window alone too).
  "Allow different Sample Rates" (Tab, Return): the project keeps its rate,
  no change of it: no mark of unsaved changes, Quit asks nothing and the
  file stays as it was. F2 pressed at once after the answer (no window
  clicked or made active) opens Settings: the main window has the keys
  back.
  Opened again: asked again (the answer is no setting); Return answers
  "Adjust Project Settings": no second question, the project is changed
  (the title's mark), Quit asks to save it and Return saves it.
  Opened again at 48 kHz: nothing to ask, and the project (its tracks and
  buses opened) untouched: Quit asks nothing.
  On the audio device layer's dummy driver set to 44.1 kHz (a driver that
  runs the rate it is given): the 48 kHz project opens unasked and the
  hardware follows: a take recorded on it is a 48 kHz file.
The pictures stay in the run's folder (VD_KEEP_RUN).
Usage: ratequestion.py PROGRAM COUNTERSOURCE
"""
import os
import subprocess
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import soundfile  # noqa: E402  the take's rate as another reader has it
import transportkeys  # noqa: E402  the dummy driver's settings

QUESTION = "question: QDRVSampleRateChanged"


def log_lines(start):
    path = os.path.join(job.work, "program.log")
    text = open(path, errors="replace").read() if os.path.exists(path) else ""
    return [line for line in text.splitlines() if line.startswith(start)]


def title_of_is(wid, title):
    return job.title_of(wid) == title


def stop_server(jack):
    jack.terminate()
    try:
        jack.wait(timeout=30)
    except subprocess.TimeoutExpired:
        jack.kill()
        jack.wait()


def session(version):
    job.INPUTS = 2
    home = os.path.join(job.work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               JACK_DEFAULT_SERVER=job.SERVER, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    asan = os.environ.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
    # JACK's own tools (jack_lsp, jack_connect) find our server too.
    os.environ.update({k: env[k] for k in ("JACK_DEFAULT_SERVER", "JACK_NO_AUDIO_RESERVATION")})
    alerts = job.Alerts(version)

    # The project made at the server's 44.1 kHz.
    job.RATE = 44100
    jack, counter = job.start_jack(env)
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Rate")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Rate"))
    project = os.path.join(folder, "Rate.vxpr")
    job.wait_for("the project's file", lambda: os.path.exists(project))
    if log_lines(QUESTION):
        job.fail("a project made at the server's rate was asked about its rate")
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)
    counter.terminate()
    counter.wait()
    stop_server(jack)

    # The server at 48 kHz: the question, answered "Allow different Sample
    # Rates" (the second button, reached by Tab).
    job.RATE = 48000
    jack, counter = job.start_jack(env)
    saved = os.path.getmtime(project)
    program, main, alert = open_asked(env, version, alerts, project, 1, "ratequestion")
    job.run("import", "-window", alert, os.path.join(job.work, "ratequestion-window.png"))
    job.wait_active(alert, "Tab on the question", 60)
    job.keys("Tab")
    time.sleep(0.5)  # the focus drawn
    job.run("import", "-window", alert, os.path.join(job.work, "ratequestion-allow.png"))
    job.keys("Return")
    job.wait_for("the question to close", lambda: alert not in job.windows(version), 60)
    # A key at once, the main window neither clicked nor made active by
    # the walk: the window the question stood in front of has the keys back
    # (F2 and Ctrl+Q once did nothing until it was clicked).
    settings = keys_reach_main(version, "F2", "the Settings window",
                               lambda: job.window("Settings"), "after the answer")
    if settings:
        job.keys("Escape")
        job.wait_for("the Settings window to close", lambda: job.window("Settings") is None, 60)
    job.wait_active(main, "the main window after the answer", 60)
    if len(log_lines(QUESTION)) != 1 or alerts.find():
        job.fail("after \"Allow different Sample Rates\" the question was asked again")
    if job.titled(main, version + " - Rate", edited=True):
        job.fail("\"Allow different Sample Rates\" marked the project changed")
    quit_asking_nothing(main, program, version, "after \"Allow different Sample Rates\"")
    if os.path.getmtime(project) != saved:
        job.fail("the project's file was written after \"Allow different Sample Rates\"")

    # Opened again: asked again; "Adjust Project Settings" (Return) changes
    # the project, and Quit asks to save it.
    program, main, alert = open_asked(env, version, alerts, project, 2, "ratequestion-again")
    job.wait_active(alert, "Return on the question", 60)
    job.keys("Return")
    job.wait_for("the question to close", lambda: alert not in job.windows(version), 60)
    job.wait_active(main, "the main window after the answer", 60)
    try:
        job.wait_for("the mark of unsaved changes after \"Adjust Project Settings\"",
                     lambda: job.titled(main, version + " - Rate", edited=True), 30)
    except RuntimeError as error:
        job.fail(str(error))
    if len(log_lines(QUESTION)) != 2 or alerts.find():
        job.fail("the question was asked %d times in two openings" % len(log_lines(QUESTION)))
    try:
        job.quit_saving(main, program, version)
    except RuntimeError as error:
        job.fail("Quit after \"Adjust Project Settings\": %s" % error)
        stop_program(program)
    if os.path.getmtime(project) == saved:
        job.fail("the project's new rate was not saved")

    # Opened again at 48 kHz: no question, and nothing changed by the
    # opening (its tracks' buses routed anew are no change to save).
    program = job.start_program(env, project)
    main = job.wait_for("the project's window", lambda: job.project_window(version + " - Rate"), job.LIMIT)
    alerts.main = main
    job.wait_active(main, "the opened project", 60)
    quit_asking_nothing(main, program, version, "the project opened at its own rate")
    if len(log_lines(QUESTION)) != 2:
        job.fail("the project saved at the hardware's rate was asked about its rate again")
    counter.terminate()
    counter.wait()
    stop_server(jack)

    # The dummy driver at 44.1 kHz runs the project's 48 kHz: unasked, and
    # the take is a 48 kHz file.
    dummy_home = os.path.join(job.work, "dummy-home")
    transportkeys.RATE = 44100
    transportkeys.settings(dummy_home, 2)
    program = job.start_program(job.dummy_environment(dummy_home, "vd-ratequestion-none-%d" % os.getpid()), project)
    main = job.wait_for("the project's window on the dummy driver",
                        lambda: job.project_window(version + " - Rate"), job.LIMIT)
    alerts.main = main
    job.wait_active(main, "the project on the dummy driver", 60)
    audio = os.path.join(folder, "Audio")
    takes_before = set(new_takes(audio, set()))
    job.activate(main)
    job.keys("r")
    time.sleep(1)
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("a take on the dummy driver", lambda: new_takes(audio, takes_before), 60)
    time.sleep(2)
    job.activate(main)
    job.keys("KP_0")
    takes = job.wait_for("the take stopped", lambda: stopped_takes(audio, takes_before), 60)
    rates = sorted(set(soundfile.info(os.path.join(audio, t)).samplerate for t in takes))
    print("the takes on the dummy driver: %s at %s Hz" % (", ".join(takes), rates), flush=True)
    if rates != [48000]:
        job.fail("the 48 kHz project recorded %s Hz takes on the dummy driver at 44.1 kHz" % rates)
    if len(log_lines(QUESTION)) != 2:
        job.fail("a driver that runs the project's rate was asked about it")
    for wid in job.windows(version):
        if wid != main and job.title_of(wid) == version:
            job.activate(wid)  # a loaded machine's note of skipped samples
            job.keys("Return")
    # Quit: the take is kept (the question to save it, when one comes,
    # answered Save).
    job.activate(main)
    job.keys("F10", "alt+f", "Down", "q")
    ended = job.wait_for("the program's end or the question to save", lambda: (
        "ended" if program.poll() is not None else
        next((w for w in job.windows(version) if w != main and title_of_is(w, version)), None)), 60)
    if ended != "ended":
        job.activate(ended)
        job.keys("Return")
        job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    if program.returncode != 0:
        job.fail("the run on the dummy driver ended with %d" % program.returncode)


def open_asked(env, version, alerts, project, count, picture):
    """The program started with the project: its window, and the question
    in front of it (the count-th in the log), pictured: (program, main
    window, the question's window)."""
    program = job.start_program(env, project)
    main = job.wait_for("the project's window", lambda: job.project_window(version + " - Rate"), job.LIMIT)
    alerts.main = main
    alert = job.wait_for("the sample rate question", alerts.find, 60)
    job.wait_for("the question in the log", lambda: len(log_lines(QUESTION)) >= count or None, 30)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, picture + ".png"))
    return program, main, alert


def quit_asking_nothing(main, program, version, what):
    """File / Quit ends the program with no question (a window of ours
    showing instead is one; it is answered with Escape and the program
    ended)."""
    job.activate(main)
    job.keys("F10", "alt+f", "Down", "q")
    ended = job.wait_for("the program's end or a question", lambda: (
        "ended" if program.poll() is not None else
        next((w for w in job.windows(version) if w != main and title_of_is(w, version)), None)), 60)
    if ended != "ended":
        job.run("import", "-window", "root", os.path.join(job.work, "asked.png"))
        job.fail("Quit asked a question: %s" % what)
        stop_program(program)
    elif program.returncode != 0:
        job.fail("the program ended with %d: %s" % (program.returncode, what))


def keys_reach_main(version, key, what, reached, when):
    """The key pressed once, with no window made active first: reached()
    polled for its step (generous for a loaded machine); the walk fails when
    nothing came of it."""
    job.keys(key)
    try:
        return job.wait_for(what, reached, 60)
    except RuntimeError:
        job.run("import", "-window", "root", os.path.join(job.work, "keylost.png"))
        job.fail("%s: %s reached nothing (active: %s)" %
                 (when, key, job.run("xdotool", "getactivewindow").stdout.strip()))
        return None


def stop_program(program):
    program.terminate()
    try:
        program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def new_takes(audio, before):
    """The takes holding a second of sound or more that were not there
    before (the next takes' files are prepared empty; a running take's
    header may not count its frames yet)."""
    if not os.path.isdir(audio):
        return []
    return sorted(n for n in os.listdir(audio) if n.endswith(".wav") and n not in before and
                  os.path.getsize(os.path.join(audio, n)) > 200000)


def stopped_takes(audio, before):
    """The new takes once they no longer grow (the recording stopped)."""
    takes = new_takes(audio, before)
    sizes = [os.path.getsize(os.path.join(audio, t)) for t in takes]
    time.sleep(1.5)
    return takes if takes and sizes == [os.path.getsize(os.path.join(audio, t)) for t in takes] else None


if __name__ == "__main__":
    job.run_window_test(session)
