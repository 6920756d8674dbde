#!/usr/bin/env python3
"""The audio device restarted while the takes record, as the user meets it.

Runs the built program on the display it is given (scripts/xvfb-run) on the
dummy driver with 2 counter inputs (transportkeys.py's settings) and the
program's test switch VD_TEST_RESTART_DEVICE (program/main.cpp), which
stops and starts the device's stream as a driver's restart does once a
file of the run's appears (the settings cannot restart it while the takes
record). The dummy driver's restart moves its position by nothing: no frame
is missing on the clock, but the input gave nothing while the stream stood.
Driven only through X input (the window helpers are mainjob.py's):

  a new project through the folder dialog; every track armed ("r"); the
  record key (keypad *); once the takes hold a second, the restart; the
  program tells it in a notice of its own words (the takes record on),
  pictured; a second later the stop key (keypad 0) in the main window, the
  project pictured; Quit.

The program's log shows the restart's notice once and no other alert;
libsndfile reads each track's take as its input's counter on the device's
clock, every frame in its place (silent only for the losses the program
told besides the restart: a loaded machine's skipped samples), and the take
runs on past the restart. The pictures stay in the run's folder
(VD_KEEP_RUN). Usage: restarteddevice.py PROGRAM
"""
import os
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import refusedheader as refused  # noqa: E402  the program started on a new project, its log
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the counter's check

INPUTS = 2
NOTICE = "notice: Recording: the audio device restarted; the takes lack the audio of the restart."
RESTARTED = "VD_TEST_RESTART_DEVICE: the audio device restarted"


def log_lines(start):
    return [line for line in refused.log_text().splitlines() if line.startswith(start)]


def held_seconds(audio):
    """The seconds every track's first take holds on the disk so far (24-bit)."""
    takes = keysjob.takes_of(audio, 1)
    if len(takes) < INPUTS:
        return 0
    return min(os.path.getsize(path) for path in takes.values()) / (3.0 * keysjob.RATE)


def session(version):
    restart = os.path.join(job.work, "restart")
    program, main, project, audio, saved = refused.new_project_armed(
        version, "Restarted", INPUTS, VD_TEST_RESTART_DEVICE=restart)
    job.keys("KP_Multiply")
    # The takes placed (their pre-record on the disk), then a second more.
    placed = job.wait_for("the takes placed", lambda: held_seconds(audio) or None, 60)
    job.wait_for("a second recorded", lambda: held_seconds(audio) > placed + 1.0, 60)
    before = held_seconds(audio)
    open(restart, "w").close()
    job.wait_for("the device's restart", lambda: log_lines(RESTARTED) or None, 30)
    notice = job.wait_for("the notice of the restart", lambda: job.notice_of(version, main), 60)
    job.wait_for("the restart's words in the notice", lambda: log_lines(NOTICE) or None, 30)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "restartnotice.png"))
    job.run("import", "-window", notice, os.path.join(job.work, "restartnotice-window.png"))
    # The takes record on after the restart.
    job.wait_for("the takes going on after the restart", lambda: held_seconds(audio) > before + 1.0, 60)
    refused.stop_and_quit(program, main, project, saved)

    told = log_lines(NOTICE)
    print("told:\n  " + "\n  ".join(told), flush=True)
    if len(told) != 1:
        job.fail("the restart was told %d times, not once" % len(told))
    alerts = log_lines("alert: ")
    if alerts:
        job.fail("alerts besides the restart's notice: %s" % alerts)
    # The restart is one of the losses told; any other is a loaded
    # machine's skipped samples, silence in the takes.
    losses = keysjob.reported_losses(0)
    if losses < 1:
        job.fail("the restart is no loss in the program's log")
    takes = keysjob.takes_of(audio, 1)
    for track in range(1, INPUTS + 1):
        if track not in takes:
            job.fail("track %d has no take" % track)
            continue
        read = keysjob.counter_with_gaps([takes[track]], track)
        if not read:
            continue
        runs, _, frames = read
        if frames < int((before + 1.0) * keysjob.RATE):
            job.fail("track %d's take holds %d frames, not the seconds past the restart" % (track, frames))
        if len(runs) > losses - 1:
            job.fail("track %d's take holds %d runs of silence %s; besides the restart the program told %d losses"
                     % (track, len(runs), runs, losses - 1))


if __name__ == "__main__":
    job.run_window_test(session)
