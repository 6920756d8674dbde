#!/usr/bin/env python3
"""What the main thread costs in a big session while nothing is touched:
the built program's main thread, in CPU-seconds per second, on the audio
device layer's dummy driver.

  mainthread.py PROGRAM

Run it on a display of its own (scripts/xvfb-run -s 1600x1000), one
program at a time. Two sessions, as an engineer meets them:

  256 inputs (VD_MAIN_INPUTS), a new project of one track per input, the
  meter bridge below its rows and Devices / Mixer open over it: measured
  with nothing armed ("idle"), every track armed ("r": "armed") and
  recording (the record key: "recording"), then stopped;
  500 tracks (VD_MAIN_TRACKS): a new project of 4 inputs and 496 tracks
  added through Project / "Add Audio Tracks...", the mixer open: measured
  idle.

Each figure is VD_MAIN_SECONDS (10) of the main thread alone (from /proc),
the load beside it:

  FIGURE 256 inputs idle: main thread 0.0123 CPU-s/s load 3.1 ...

VD_MAIN_PERF=1 records the main thread with perf meanwhile (a file per
figure in the run's folder, kept: VD_KEEP_RUN; =dwarf with the callers
read from the stack, where the build keeps no frame pointers). VD_MAIN_ONLY=256 or 500
runs the one session. The pictures of the mixer and the main window
(while recording) stay in the run's folder. The figures in docs/ui.md
(the main thread in a big session) come from it.
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "program", "display"))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings
import addtracks  # noqa: E402  the add-track dialog

SECONDS = float(os.environ.get("VD_MAIN_SECONDS", "10"))
INPUTS = int(os.environ.get("VD_MAIN_INPUTS", "256"))
TRACKS = int(os.environ.get("VD_MAIN_TRACKS", "500"))
ONLY = os.environ.get("VD_MAIN_ONLY", "")
TICKS = os.sysconf("SC_CLK_TCK")


def main_seconds(pid):
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(what, pid):
    before, start = main_seconds(pid), time.monotonic()
    if os.environ.get("VD_MAIN_PERF"):
        out = os.path.join(job.work, what.replace(" ", "-") + ".data")
        graph = ["--call-graph", "dwarf", "-F", "200"] if os.environ["VD_MAIN_PERF"] == "dwarf" else ["-g"]
        job.run("perf", "record", "-q", *graph, "-e", "cpu-clock", "-t", str(pid), "-o", out, "--", "sleep",
                str(SECONDS), timeout=SECONDS + 120)
    else:
        time.sleep(SECONDS)
    share = (main_seconds(pid) - before) / (time.monotonic() - start)
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    print("FIGURE %s: main thread %.4f CPU-s/s load %s" % (what, share, load), flush=True)
    return share


def shot(name, wid="root"):
    time.sleep(0.6)  # drawn
    job.run("import", "-window", wid, os.path.join(job.work, name))


def open_session(version, inputs, name):
    home = os.path.join(job.work, "home-" + name)
    keysjob.settings(home, inputs)
    env = job.dummy_environment(home, "vd-mainthread-none-%d" % os.getpid())
    program, main, _, folder = job.start_new_project(version, env, name)
    return program, main, os.path.join(folder, "Audio")


def close_session(program):
    program.terminate()
    try:
        program.wait(60)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait(30)


def inputs_session(version):
    program, main, audio = open_session(version, INPUTS, "Inputs%d" % INPUTS)
    mixer = job.menu(main, "dm", "Mixer")
    time.sleep(3)
    shot("mixer-%d-idle.png" % INPUTS)
    measure("%d inputs idle" % INPUTS, program.pid)
    job.activate(main)
    job.keys("r")
    job.wait_for("every track armed", lambda: len(keysjob.takes_of(audio, 1)) >= INPUTS, 60)
    job.activate(mixer)
    time.sleep(3)
    measure("%d inputs armed" % INPUTS, program.pid)
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("the takes of the recording", lambda: len(job.takes_sounding(audio)) >= INPUTS, 60)
    job.activate(mixer)
    time.sleep(2)
    measure("%d inputs recording" % INPUTS, program.pid)
    shot("mixer-%d-recording.png" % INPUTS)
    job.activate(main)
    job.keys("KP_0")
    time.sleep(3)
    close_session(program)


def tracks_session(version):
    program, main, _ = open_session(version, 4, "Tracks%d" % TRACKS)
    addtracks.add_tracks(main, TRACKS - 4, "Bed")
    time.sleep(3)
    job.menu(main, "dm", "Mixer")
    time.sleep(3)
    shot("mixer-%d-tracks.png" % TRACKS)
    measure("%d tracks idle" % TRACKS, program.pid)
    close_session(program)


def session(version):
    if ONLY in ("", str(INPUTS)):
        inputs_session(version)
    if ONLY in ("", str(TRACKS)):
        tracks_session(version)
    print("run folder: %s" % job.work, flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
