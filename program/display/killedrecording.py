#!/usr/bin/env python3
"""A recording the program did not finish, found again when the program is
started with the project's path.

Runs the built program on the display it is given (scripts/xvfb-run) on its
dummy driver (no JACK server runs, so every start first tells that the dummy
driver was taken, in an alert over the start view) and drives it only
through X input, with the helpers of mainjob.py:

  new project "Gig" through the folder dialog; every track armed; a
  recording started from the record panel; the program killed (SIGKILL) a
  few seconds into it; the program started again with the project's path.

The second start opens the project once the JACK alert is answered (the
command line's file waits for it), places the takes on their tracks and
tells so in an alert of its own; Quit asks to save the project, and the
project saved then names every take,
and libsndfile reads each take with every whole frame its file holds
stated; no other file is left in the Audio folder (the next takes both
runs prepared for the armed tracks went). Usage: killedrecording.py PROGRAM
"""
import os
import signal
import struct
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402


def environment(home):
    # No JACK server of anyone's is found or started: the dummy driver.
    return job.dummy_environment(home, "vd-killedrecording-none-%d" % os.getpid())


def answer_alert(alerts, what, shot):
    """Like mainjob's dismiss_alert, with Return pressed again while the
    alert stays (an alert posted as its project window comes up may miss
    the first key), and only this alert waited for; one that never comes or
    never goes is a failure."""
    try:
        alert = job.wait_for(what, alerts.find, 60)
    except RuntimeError as error:
        job.fail(str(error))
        return
    time.sleep(0.5)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, shot))
    # This alert's window is waited for: the next alert may follow at once.
    for _ in range(5):
        job.activate(alert)
        job.keys("Return")
        try:
            job.wait_for("the alert to close", lambda: alert not in job.windows(alerts.title), 5)
            return
        except RuntimeError:
            pass
    job.fail("%s stayed open" % what)


def takes_of(audio):
    return sorted(f for f in os.listdir(audio) if f.endswith(".wav")) if os.path.isdir(audio) else []


def stated_and_held(path):
    """The frames the data chunk states and the whole frames its bytes hold."""
    data = open(path, "rb").read()
    p, align = 12, 1
    while p + 8 <= len(data):
        cid, size = data[p:p + 4], struct.unpack("<I", data[p + 4:p + 8])[0]
        if cid == b"fmt ":
            align = struct.unpack("<H", data[p + 20:p + 22])[0]
        if cid == b"data":
            return size // align, (len(data) - p - 8) // align
        p += 8 + size + (size & 1)
    return -1, -2


def check_saved_takes(project, journal, audio, recording, what):
    """The saved project names every take of the recording and no journal
    of them is left; every take states all its whole frames and libsndfile
    reads it. Failures start with what (the case)."""
    text = open(project, "rb").read()
    placed = [t for t in recording if t.encode() in text]
    if not recording or placed != recording:
        job.fail("%sthe saved project names %d of the %d takes: %s" % (what, len(placed), len(recording), recording))
    if os.path.exists(journal):
        job.fail("%sthe journal stayed after the project holding its takes was saved" % what)
    for take in recording:
        stated, held = stated_and_held(os.path.join(audio, take))
        if stated <= 0 or stated != held:
            job.fail("%s%s states %d of the %d whole frames it holds" % (what, take, stated, held))
    result = job.run("/usr/bin/python3", "-c", "import sys, soundfile\nfor t in sys.argv[1:]: print(soundfile.info(t).frames)",
                     *[os.path.join(audio, t) for t in recording], timeout=60)
    frames = result.stdout.split()
    if result.returncode != 0 or len(frames) != len(recording) or any(int(f) <= 0 for f in frames):
        job.fail("%slibsndfile reads the takes as %s: %s" % (what, frames, result.stderr.strip()))
    return text


def main():
    if not os.environ.get("DISPLAY"):
        job.fail("no display (run it through scripts/xvfb-run)")
        return
    version = job.run(job.PROGRAM, "--version").stdout.strip()
    alerts = job.Alerts(version)
    env = environment(os.path.join(job.work, "home"))

    # The recording, killed a few seconds in.
    program = job.start_program(env)
    main_window = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    job.dismiss_alert(alerts, "the alert that no JACK server runs", None)
    folder = os.path.join(job.work, "Gig")
    os.makedirs(folder)
    job.new_project(main_window, folder)
    job.wait_for("the project's title", lambda: job.titled(main_window, version + " - Gig"))
    project = os.path.join(folder, "Gig.vxpr")
    journal = project + ".takes"
    audio = os.path.join(folder, "Audio")
    panel = job.menu(main_window, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    job.arm_and_record(main_window, panel, places)
    job.wait_for("the takes and their journal", lambda: takes_of(audio) and os.path.exists(journal))
    time.sleep(4)
    recording = takes_of(audio)
    program.send_signal(signal.SIGKILL)
    program.wait()
    if not os.path.exists(journal):
        job.fail("the killed recording left no journal of its takes")

    # Started again with the project's path: the file waits for the JACK
    # alert, then opens with the takes placed and the user told.
    program = job.start_program(env, project)
    alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    answer_alert(alerts, "the alert that no JACK server runs", "nojack.png")
    reopened = job.wait_for("the killed project's title", lambda: job.project_window(version + " - Gig"), job.LIMIT)
    alerts.main = reopened
    answer_alert(alerts, "the alert that the takes were placed", "recovered.png")
    # Quit through the File menu: the question to save the project the
    # takes were placed in, answered with its default (Save).
    job.activate(reopened)
    job.keys("F10", "alt+f", "Down", "q")
    answer_alert(alerts, "the question to save the project", "savequestion.png")
    try:
        job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    except RuntimeError as error:
        job.fail(str(error))
    if program.poll() is not None and program.returncode != 0:
        job.fail("the second run ended with %d" % program.returncode)

    check_saved_takes(project, journal, audio, recording, "")
    # The killed run left each armed track's next take prepared (a header,
    # no frame) and the reopened one prepared its own for its armed tracks:
    # after the quit no such file, nor any other take, is left beside the
    # recording's.
    left = takes_of(audio)
    if left != recording:
        job.fail("after the quit the Audio folder holds %s, not only the recording's takes %s" % (left, recording))
    for take in left:
        stated, held = stated_and_held(os.path.join(audio, take))
        if held <= 0:
            job.fail("%s is left without a frame" % take)

if __name__ == "__main__":
    job.run_test(main)
