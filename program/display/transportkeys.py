#!/usr/bin/env python3
"""The transport keys as a user presses them, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver, whose inputs carry the counter signal
(input i at device frame p: (i << 16) + p mod 2^16, exact in a 24-bit take),
once with 1 input and once with 8, and drives it only through X input
(xdotool; the window helpers are mainjob.py's):

  a new project through the folder dialog; every track armed ("r"); the
  record key (keypad *) tapped, about two seconds recorded, the stop key
  (keypad 0); the return-to-zero key (keypad .) and the forward key
  (keypad +) held for a second, a wind; the record key held down (the
  key's repeats must not toggle the recording), the stop key; Quit.

Then libsndfile (python3-soundfile) reads the takes: per recording one take
per track, each its own input's counter without a frame missing or
repeated, and all the takes of a recording from the same device frame to
the same end (the stop), and all at the same place in the project (their
broadcast-wave time references, read here from the files' chunks).
The dummy device is paced by the clock in blocks of 1024 frames: a block it
dropped (its thread woke too late on a loaded machine) is silence in the
takes, told by the program; the takes hold as many runs of silence as it
told losses, the counter on its place around them.
Usage: transportkeys.py PROGRAM
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers

RATE = 44100
# The input whose counter is 0 at the device positions that are multiples of
# 2^16 ((128 << 16) - 2^23): there a zero need not be silence.
COUNTER_ZERO_PIN = 128


def settings(home, inputs, block=1024):
    """The dummy driver with the counter signal on its inputs, paced by the
    clock, blocks of that many frames, as the program reads it at its
    start."""
    folder = os.path.join(home, ".config", "Velora Dozu 1")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Defaults.xml"), "w") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?><Defaults><list name="Entries" type="list">'
                  '<item><string name="Group" value="TIROX Dummy"/><member name="Values">'
                  '<int name="Inputs" value="%d"/><int name="Outputs" value="2"/>'
                  '<int name="SampleRate" value="%d"/><int name="BlockSize" value="%d"/>'
                  '<int name="Signal" value="1"/><int name="Pace" value="0"/>'
                  '</member></item>'
                  '<item><string name="Group" value="TIROX"/><member name="Values">'
                  '<string name="DeviceName" value="Dummy"/></member></item>'
                  '</list></Defaults>' % (inputs, RATE, block))


def takes_of(audio, number):
    """The take files of the n-th recording by track number."""
    found = {}
    for name in os.listdir(audio) if os.path.isdir(audio) else []:
        match = re.search(r"(\d+)_(\d+)\.wav$", name)
        if match and int(match.group(2)) == number and os.path.getsize(os.path.join(audio, name)) > 0:
            found[int(match.group(1))] = os.path.join(audio, name)
    return found


def time_reference(path):
    """Where the take's file begins in the project, in frames: its "bext"
    chunk's time reference, a time of day (a file whose pre-record reaches
    before the project's zero begins the day before: negative here), or
    None."""
    with open(path, "rb") as data:
        head = data.read(12)
        if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
            return None
        while True:
            chunk = data.read(8)
            if len(chunk) < 8:
                return None
            name, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
            if name == b"bext":
                body = data.read(size)
                if len(body) < 346:
                    return None
                low, high = struct.unpack("<II", body[338:346])
                reference, day = low + (high << 32), 86400 * RATE
                return reference - day if reference > day // 2 else reference
            data.seek(size + (size & 1), 1)


def counter_frames(path, track, what):
    """The device frames (mod 2^16) of the take's counter, or None after a
    failure. 24 bits hold each frame's counter whole. 16 bits hold it
    rounded (half away from zero, as our writer rounds), which still tells
    the frame: the start frame is the one whose rounded counter the take
    matches sample for sample (a frame dropped or repeated matches none)."""
    import numpy as np
    import soundfile

    info = soundfile.info(path)
    if info.samplerate != RATE or info.subtype not in ("PCM_16", "PCM_24"):
        job.fail("%s: track %d's take is %s at %d" % (what, track, info.subtype, info.samplerate))
        return None
    data, _ = soundfile.read(path, dtype="int32", always_2d=True)
    column = data[:, 0].astype(np.int64)
    pin = track - 1
    if info.subtype == "PCM_24":
        whole = (column >> 8) + (1 << 23)
        pins, frames = sorted(set((whole >> 16).tolist())), whole & 0xFFFF
        if pins != [pin]:
            job.fail("%s: track %d holds inputs %s" % (what, track, pins))
        steps = int((np.diff(frames) % 65536 != 1).sum())
        if steps:
            job.fail("%s: track %d's counter steps %d times" % (what, track, steps))
        return frames
    got = column >> 16
    n = len(got)

    def rounded(first, count):
        y = (pin * 65536 + (first + np.arange(count)) % 65536 - (1 << 23)) / 256.0
        return (np.sign(y) * np.floor(np.abs(y) + 0.5)).astype(np.int64)

    guess = int(got[0]) * 256 + (1 << 23) - pin * 65536 if n else 0
    head = min(n, 2048)
    for first in range(guess - 512, guess + 513):
        if np.array_equal(rounded(first, head), got[:head]):
            expected = rounded(first, n)
            wrong = np.flatnonzero(expected != got)
            if len(wrong):
                job.fail("%s: track %d's counter breaks at frame %d of %d" % (what, track, int(wrong[0]), n))
            return (first + np.arange(n)) & 0xFFFF
    job.fail("%s: track %d holds no counter of input %d" % (what, track, pin))
    return None


def check_recording(audio, number, inputs, what, losses=0):
    """Every track's take of the recording: its own input's counter, no
    step, all from the same frame to the same end (the stop). A 24-bit take
    may hold as many runs of silence as the program told losses of the
    recording (a loaded machine's device dropped blocks), the counter going
    on after each as many frames later."""
    import soundfile

    takes = takes_of(audio, number)
    if sorted(takes) != list(range(1, inputs + 1)):
        job.fail("%s: takes of tracks %s, not 1 to %d" % (what, sorted(takes), inputs))
        return None
    starts, lengths, places = set(), set(), set()
    for track, path in sorted(takes.items()):
        if soundfile.info(path).subtype == "PCM_24" and losses:
            read = counter_with_gaps([path], track)
            if read is None:
                continue
            if len(read[0]) != losses:
                job.fail("%s: track %d's take holds %d runs of silence %s, the program told %d losses" %
                         (what, track, len(read[0]), read[0], losses))
            first, count = read[1] % 65536, read[2]
        else:
            frames = counter_frames(path, track, what)
            if frames is None:
                continue
            first, count = int(frames[0]), len(frames)
        if count < RATE:
            job.fail("%s: track %d holds only %d frames" % (what, track, count))
        starts.add(first)
        lengths.add(count)
        places.add(time_reference(path))
    if len(starts) != 1 or len(lengths) != 1:
        job.fail("%s: the takes start at frames %s and hold %s frames" % (what, sorted(starts), sorted(lengths)))
        return None
    if len(places) != 1 or None in places:
        job.fail("%s: the takes lie at %s in the project" % (what, sorted(places, key=str)))
        return None
    return places.pop(), lengths.pop()


def hold(key, seconds):
    job.run("xdotool", "keydown", "--clearmodifiers", key)
    time.sleep(seconds)
    job.run("xdotool", "keyup", key)
    time.sleep(0.25)


def session(inputs, version, attempt):
    home = os.path.join(job.work, "try%d" % attempt, "home%d" % inputs)
    settings(home, inputs)
    env = job.dummy_environment(home, "vd-transportkeys-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "try%d" % attempt, "Keys%d" % inputs)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Keys%d" % inputs))
    project = os.path.join(folder, "Keys%d.vxpr" % inputs)
    audio = os.path.join(folder, "Audio")

    def saved_after(moment):
        return lambda: os.path.exists(project) and os.path.getmtime(project) > moment

    # Every track armed, the record key tapped, the stop key.
    job.activate(main)
    job.keys("r")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    told_first = log_size()
    job.keys("KP_Multiply")
    job.wait_for("the first takes", lambda: len([f for f in os.listdir(audio) if f.endswith(".wav")]) >= inputs
                 if os.path.isdir(audio) else False)
    time.sleep(2)
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the first recording", saved_after(saved))

    # Located: back to zero, then wound forward with the key held.
    job.activate(main)
    job.keys("KP_Decimal")
    hold("KP_Add", 1.0)
    # The record key held down: one recording, its repeats change nothing.
    saved = os.path.getmtime(project)
    told_second = log_size()
    job.activate(main)
    hold("KP_Multiply", 1.5)
    job.wait_for("the second takes", lambda: len([f for f in os.listdir(audio) if f.endswith("_02.wav")]) >= inputs)
    time.sleep(1.5)
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the second recording", saved_after(saved))
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the run with %d inputs ended with %d" % (inputs, status))

    first = check_recording(audio, 1, inputs, "%d inputs, tapped record" % inputs,
                            reported_losses(told_first, told_second))
    second = check_recording(audio, 2, inputs, "%d inputs, held record" % inputs, reported_losses(told_second))
    if takes_of(audio, 3):
        job.fail("%d inputs: the held record key made a third recording" % inputs)
    if first and second:
        print("%d inputs: %d frames at %d, %d frames at %d" % (inputs, first[1], first[0], second[1], second[0]),
              flush=True)


def reported_losses(since, until=None):
    """The losses of the recording the program reported in its log after
    the offset (log_size), up to the other offset where given, those before
    the punch-in (in the pre-record, counted apart) added: of each the last
    count ("loss N"), 1 for a first alone."""
    log = os.path.join(job.work, "program.log")
    if not os.path.exists(log):
        return 0
    with open(log, "rb") as data:
        data.seek(since)
        told = (data.read() if until is None else data.read(max(0, until - since))).decode(errors="replace")

    def counted(of, first):
        counts = [int(n) for n in re.findall(r"^recording: loss (\d+) of %s: " % of, told, re.M)]
        if counts:
            return max(counts)
        return 1 if re.search(r"^recording: \d+ frames of silence%s at engine position" % first, told, re.M) else 0

    return counted("this recording", "") + counted("the pre-record", " in the pre-record")


def counter_with_gaps(paths, track):
    """A 24-bit take's counter (its files one after the other, as a take
    continued in a new file) read with the silence of the losses: its runs
    of silence (start, length), the counter's first frame and the take's
    frames; every other frame its own input's counter on the device's clock
    (after a silence the counter goes on as many frames later as the
    silence is long). None after a failure."""
    import numpy as np
    import soundfile

    column = np.concatenate([soundfile.read(path, dtype="int32", always_2d=True)[0][:, 0].astype(np.int64)
                             for path in paths])
    silent = column == 0
    whole = (column >> 8) + (1 << 23)
    frames = whole & 0xFFFF
    sounding = np.flatnonzero(~silent)
    if not len(sounding):
        job.fail("track %d's take is silent" % track)
        return None
    if track - 1 == COUNTER_ZERO_PIN:
        # Input 128's counter is itself 0 at every device position that is
        # a multiple of 2^16 (128 * 2^16 - 2^23): such a frame is the
        # counter, not a loss, unless the frame after it is silent too. A
        # loss is whole device blocks, and a block size that divides 2^16
        # never ends one there, so a loss that holds that frame begins at
        # it and holds the frames after it. Any other frame of the take is
        # checked as before: a zero is silence, the counter is on its place.
        zeros = np.arange((int(sounding[0]) - int(frames[sounding[0]])) % 65536, len(column), 65536)
        after = np.minimum(zeros + 1, len(column) - 1)
        own = zeros[(zeros + 1 >= len(column)) | ~silent[after]]
        silent[own] = False
        sounding = np.flatnonzero(~silent)
    pins = sorted(set((whole[sounding] >> 16).tolist()))
    if pins != [track - 1]:
        job.fail("track %d holds inputs %s" % (track, pins))
        return None
    first = sounding[0]
    misplaced = int(((frames[sounding] - frames[first] - (sounding - first)) % 65536 != 0).sum())
    if misplaced:
        job.fail("track %d's counter is off its place at %d frames" % (track, misplaced))
    edges = np.diff(np.concatenate(([0], silent.astype(np.int8), [0])))
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    return [(int(a), int(b - a)) for a, b in zip(starts, ends)], int(frames[first]) - int(first), len(column)


def log_size():
    log = os.path.join(job.work, "program.log")
    return os.path.getsize(log) if os.path.exists(log) else 0


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    version = job.run(job.PROGRAM, "--version").stdout.strip()
    for inputs in (1, 8):
        try:
            session(inputs, version, 1)
        except Exception as error:  # a step that never came is a failure too
            job.fail(str(error))
            job.run("import", "-window", "root", os.path.join(job.work, "failed%d.png" % inputs))
        finally:
            job.stop_all()


if __name__ == "__main__":
    job.run_test(main)
