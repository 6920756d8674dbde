#!/usr/bin/env python3
"""Dropouts told truly: a take of many armed inputs on the dummy driver
(counter signal, paced by the clock) checked against the device's own
account of what it dropped and against what the program told.

Runs the built program on the display it is given (scripts/xvfb-run) with
VD_DROPOUT_INPUTS inputs (default "16,128"), blocks of VD_DROPOUT_BLOCK
frames (default 256) at 44.1 kHz: a new project, every track armed ("r"),
VD_DROPOUT_SECONDS (default 10) recorded with the record key, stopped
(keypad 0), the save awaited, quit. VD_DROPOUT_WRAP puts a command before
the program (by hand: "chrt -i 0", "taskset -c 0,1"; the busy loops beside
it are the caller's).

The dummy device lists every dropout of its stream in the log when the
stream stops (VD_DUMMY_DROPOUTS=1: device position, frames, monotonic
time). Each take is read against its input's counter: its runs of silence,
each placed on the device's positions by the counter around it. Printed as
FIGURE lines: the device's dropouts (all, and while the record key was
down, with their times), the takes' silences, the frames of them the
device dropped and those it did not (processing that stood still), the
losses told in the log (its first line and "loss N", of the recording and
of the pre-record) and the notices and alerts.

Checked (failures): every take its own input's counter on the device's
clock with no frame missing or repeated but for silences, all takes alike;
each silence one loss told, or two side by side (processing stood still
right before a dropout: one run of silence, two losses, each with its
length), in order, and no loss told that the takes hold no silence for;
the frames told as processing stood still are the silent frames the
device did not drop; every dropout of the device inside the take's
stretch lies in a silence (a frame the device delivered is in the take);
losses logged were shown to the user. Run by hand (minutes, and what it
measures is the machine's load), never in CTest.

Usage: dropouttakes.py PROGRAM
"""
import os
import re
import shlex
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys as keysjob  # noqa: E402  the takes' counter reading

SECONDS = float(os.environ.get("VD_DROPOUT_SECONDS", "10"))
COUNTS = [int(n) for n in os.environ.get("VD_DROPOUT_INPUTS", "16,128").split(",") if n]
BLOCK = int(os.environ.get("VD_DROPOUT_BLOCK", "256"))
WRAP = shlex.split(os.environ.get("VD_DROPOUT_WRAP", ""))
RATE = keysjob.RATE
SPAN = 65536


def figure(inputs, what, value):
    print("FIGURE %d inputs, %d frames a block%s: %s: %s" %
          (inputs, BLOCK, " (%s)" % " ".join(WRAP) if WRAP else "", what, value), flush=True)


def log_text(since):
    with open(os.path.join(job.work, "program.log"), "rb") as data:
        data.seek(since)
        return data.read().decode(errors="replace")


def device_dropouts(text):
    """The dropouts the dummy device listed: (position, frames, ns)."""
    return [(int(a), int(b), int(c)) for a, b, c in
            re.findall(r"^audio device: dropout at device position (-?\d+): (\d+) frames at (\d+) ns$", text, re.M)]


def told_losses(text):
    """The losses the recorder logged, each once: (kind, ordinal, frames,
    cause)."""
    found = []
    for line in text.splitlines():
        first = re.match(r"recording: (\d+) frames of silence( in the pre-record)? at engine position -?\d+ \((.*)\)$",
                         line)
        later = re.match(r"recording: loss (\d+) of (this recording|the pre-record): (\d+) frames of silence"
                         r" at engine position -?\d+ \((.*)\)$", line)
        if first:
            found.append(("pre-record" if first.group(2) else "recording", 1, int(first.group(1)), first.group(3)))
        elif later:
            found.append(("pre-record" if later.group(2) == "the pre-record" else "recording", int(later.group(1)),
                          int(later.group(3)), later.group(4)))
    # A first loss is logged by the first take that found it (the takes
    # that share it are named in a line of its own, "the same ..."); a
    # later one is logged once, by the take that found it first.
    once = {}
    for loss in found:
        once.setdefault(loss[:2], loss)
    return [once[key] for key in sorted(once)]


def session(version, inputs):
    home = os.path.join(job.work, "home%d" % inputs)
    keysjob.settings(home, inputs, BLOCK)
    env = job.dummy_environment(home, "vd-dropouts-none-%d" % os.getpid())
    env["VD_DUMMY_DROPOUTS"] = "1"
    logged = keysjob.log_size()
    program = job.start_program(env, command=WRAP + [job.PROGRAM])
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Drop%d" % inputs)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, "%s - Drop%d" % (version, inputs)))
    project = os.path.join(folder, "Drop%d.vxpr" % inputs)
    audio = os.path.join(folder, "Audio")
    job.activate(main)
    job.keys("r")
    job.wait_for("every track armed", lambda: len(keysjob.takes_of(audio, 1)) >= inputs, 120)
    time.sleep(1)
    job.activate(main)
    pressed = time.monotonic_ns()
    job.keys("KP_Multiply")
    job.wait_for("the takes of the recording", lambda: len(job.takes_sounding(audio)) >= inputs, 120)
    time.sleep(SECONDS)
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    stopped = time.monotonic_ns()
    if not job.press_until(main, "KP_0", "the save after the recording",
                           lambda: os.path.exists(project) and os.path.getmtime(project) > saved, 60):
        raise RuntimeError("the stop key saved nothing" + job.program_cause())
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the run ended with %d" % status)
    check(inputs, audio, log_text(logged), pressed, stopped)


def check(inputs, audio, text, pressed, stopped):
    dropouts = device_dropouts(text)
    summary = re.findall(r"^audio device: the dummy device dropped (\d+) frames in (\d+) dropouts", text, re.M)
    losses = told_losses(text)
    notices = [line for line in text.splitlines() if line.startswith(("notice: ", "alert: "))]
    takes = keysjob.takes_of(audio, 1)
    if sorted(takes) != list(range(1, inputs + 1)):
        job.fail("takes of tracks %s, not 1 to %d" % (sorted(takes), inputs))
        return
    runs, starts, lengths = set(), set(), set()
    for track, path in sorted(takes.items()):
        read = keysjob.counter_with_gaps([path], track)
        if not read:
            continue
        runs.add(tuple(read[0]))
        starts.add(read[1] % SPAN)
        lengths.add(read[2])
    if len(runs) != 1 or len(starts) != 1 or len(lengths) != 1:
        job.fail("the takes differ: silences %s, counter starts %s, lengths %s" %
                 (sorted(runs), sorted(starts), sorted(lengths)))
        return
    silences, start, length = next(iter(runs)), next(iter(starts)), next(iter(lengths))
    # Take frame k lies at device position start + k (mod 2^16): a silence
    # is placed on the device's positions by a dropout of the device that
    # fills it, or ends it (processing that stood still right before a
    # dropout leaves one run of silence, told as two losses).
    anchor = None
    for at, frames in silences:
        for position, dropped, _ in dropouts:
            if dropped <= frames and (position - (start + at + frames - dropped)) % SPAN == 0:
                anchor = position - (at + frames - dropped)
                break
        if anchor is not None:
            break
    device_frames, own = [], []
    for at, frames in silences:
        inside = sum(d[1] for d in dropouts if anchor is not None and anchor + at <= d[0] < anchor + at + frames)
        device_frames.append(inside)
        if inside < frames:
            own.append((at, frames - inside))
    while_pressed = [d for d in dropouts if pressed <= d[2] <= stopped]
    figure(inputs, "device dropouts in its stream", "%s frames in %s" % summary[-1] if summary else "none")
    figure(inputs, "device dropouts between the record and the stop key",
           "%d, %d frames" % (len(while_pressed), sum(d[1] for d in while_pressed)))
    figure(inputs, "device dropouts (frames at seconds from the record key; the stop key at %.2f s)" %
           ((stopped - pressed) / 1e9), " ".join("%d@%.2f" % (d[1], (d[2] - pressed) / 1e9) for d in dropouts[:24]))
    figure(inputs, "take length", "%d frames (%.2f s)" % (length, length / RATE))
    figure(inputs, "silences in every take", "%d, %d frames: %s" %
           (len(silences), sum(f for _, f in silences), " ".join("%d@%d" % (f, a) for a, f in silences[:12])))
    figure(inputs, "frames of the silences the device dropped", "%d" % sum(device_frames))
    figure(inputs, "silences of the program's own (processing stood still)", "%d, %d frames: %s" %
           (len(own), sum(f for _, f in own), " ".join("%d@%d" % (f, a) for a, f in own[:12])))
    recording = [loss for loss in losses if loss[0] == "recording"]
    before = [loss for loss in losses if loss[0] == "pre-record"]
    stood = sum(loss[2] for loss in losses if loss[3] == "processing stood still")
    figure(inputs, "losses told (recording, pre-record)", "%d (%d frames), %d (%d frames); %d frames told as "
           "processing stood still" % (len(recording), sum(l[2] for l in recording), len(before),
                                       sum(l[2] for l in before), stood))
    figure(inputs, "notices and alerts", "%d: %s" % (len(notices), notices[-1] if notices else "none"))
    # The losses told in order (the pre-record's, then the recording's):
    # each silence is one of them, or two side by side.
    told = [loss[2] for loss in before + recording]
    i = 0
    for at, frames in silences:
        if i < len(told) and told[i] == frames:
            i += 1
        elif i + 1 < len(told) and told[i] + told[i + 1] == frames:
            i += 2
        else:
            job.fail("%d inputs: the silence of %d frames at take frame %d is not the loss told next (%s)" %
                     (inputs, frames, at, told[i:i + 2]))
            break
    else:
        if i != len(told):
            job.fail("%d inputs: %d losses told that the takes hold no silence for: %s" %
                     (inputs, len(told) - i, told[i:i + 8]))
    if stood != sum(f for _, f in own):
        job.fail("%d inputs: %d frames told as processing stood still, %d silent frames the device did not drop" %
                 (inputs, stood, sum(f for _, f in own)))
    if anchor is not None:
        # Every dropout of the device inside the take's stretch lies in a
        # silence (a frame the device delivered is in the take).
        inside = [d for d in dropouts if anchor <= d[0] < anchor + length]
        missed = [d for d in inside if not any(anchor + a <= d[0] < anchor + a + f for a, f in silences)]
        figure(inputs, "device dropouts inside the take's stretch", "%d, %d without their silence" %
               (len(inside), len(missed)))
        if missed:
            job.fail("%d inputs: %d device dropouts inside the take hold no silence: %s" %
                     (inputs, len(missed), missed[:8]))
    elif silences and dropouts and not stood:
        job.fail("%d inputs: no silence of the takes lies where the device dropped frames" % inputs)
    if losses and not notices:
        job.fail("%d inputs: losses logged, nothing shown to the user" % inputs)


def sessions(version):
    for inputs in COUNTS:
        session(version, inputs)


if __name__ == "__main__":
    job.run_window_test(sessions)
