#!/usr/bin/env python3
"""A 44.1 kHz project opened while the JACK server runs at 48 kHz, as the
user meets it.

Runs the built program on the display it is given (scripts/xvfb-run) on a
JACK server of the test's own (dummy backend, 2 inputs) and drives it only
through X input, with the helpers of mainjob.py:

  the server at 44.1 kHz; a new project "Rate" through the folder dialog
  (it takes the server's rate); Quit. The server started again at 48 kHz;
  the program started with the project's path.

The program asks, once and in front of the main window, whether the
project's settings follow the hardware's rate or the project runs at its
own: the alert shows both rates and pull factors and the question, its two
buttons' titles whole (pictured, the alert's window alone too). Return
answers "Adjust Project Settings"; no second question comes; Quit ends
the program.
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

    # The server at 48 kHz, the project opened.
    job.RATE = 48000
    jack, counter = job.start_jack(env)
    program = job.start_program(env, project)
    main = job.wait_for("the project's window", lambda: job.project_window(version + " - Rate"), job.LIMIT)
    alerts.main = main
    alert = job.wait_for("the sample rate question", alerts.find, 60)
    job.wait_for("the question in the log", lambda: log_lines(QUESTION) or None, 30)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "ratequestion.png"))
    job.run("import", "-window", alert, os.path.join(job.work, "ratequestion-window.png"))
    # In front of the main window, with the keys.
    job.wait_active(alert, "Return on the question", 60)
    job.keys("Return")
    job.wait_for("the question to close", lambda: alert not in job.windows(version), 60)
    # No second question: the main window takes the keys again with none.
    job.wait_active(main, "the main window after the answer", 60)
    asked = log_lines(QUESTION)
    if len(asked) != 1 or alerts.find():
        job.fail("the question was asked %d times, not once" % len(asked))
    # Quit: a question to save the changed settings, when one comes, saved.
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
        job.fail("the second run ended with %d" % program.returncode)
    counter.terminate()
    counter.wait()
    stop_server(jack)

if __name__ == "__main__":
    job.run_window_test(session)
