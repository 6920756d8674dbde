#!/usr/bin/env python3
"""A recording soak of the built program, as an engineer records: run by
hand (minutes long, never in CI), through scripts/soak.

The release program on a virtual display beside a JACK server of its own
(dummy backend, 64 inputs, 44.1 kHz) whose every input carries our counter
client's signal (program/display/countersource.cpp: each sample tells its
port and the server's frame time), two busy loops (nice) beside it, driven
only through X input with the window tests' helpers (program/display):

  1. a new project; every track armed; one take of SOAK_MINUTES (4)
     minutes from zero; stopped;
  2. locators set (SOAK_PUNCH_SECONDS, 60 s apart), Punch In and Punch
     Out switched on, played from zero: a take from the left locator to
     the right one;
  3. saved, a third take started, the program killed with SIGKILL after
     SOAK_KILL_SECONDS (60) and started again with the project's path: its
     journal places the take.

Then libsndfile (python3-soundfile) reads every take back and every frame
is checked against the signal: each track its own input, its counter
without a step (no gap, no shift, no duplicate), all 64 tracks of a take
from the same server frame (solved from the 64 counters' periods) and of
one length, the punched take exactly as long as the locators are apart,
every take's "bext" time reference (and its iXML's alike) the same for its
tracks and equal to its place in the project (the punched take: the left
locator). A step in
the counter must have been told to the user as a loss, once; a loss told
must show as a step. Prints the figures: frames checked, takes, losses
told and untold, the machine's load. Exit 0 when nothing failed.

Usage: soak.py PROGRAM COUNTERSOURCE (DISPLAY set: scripts/soak sees to it)
"""
import os
import re
import signal
import subprocess
import sys
import time

INPUTS = int(os.environ.get("SOAK_INPUTS", "64"))
MINUTES = float(os.environ.get("SOAK_MINUTES", "4"))
PUNCH_SECONDS = float(os.environ.get("SOAK_PUNCH_SECONDS", "60"))
KILL_SECONDS = float(os.environ.get("SOAK_KILL_SECONDS", "60"))
BUSY = int(os.environ.get("SOAK_BUSY", "2"))
# "jack": our counter client on a JACK server of the soak's own; "dummy":
# the audio device layer's dummy driver, its inputs carrying its own
# counter ((input << 16) + device frame mod 2^16, exact in a 24-bit take),
# paced by the clock: a block its thread was too late for is silence in
# the takes and told to the user, which a loaded machine shows.
DRIVER = os.environ.get("SOAK_DRIVER", "jack")
# On the dummy driver the first take is stalled this many times: the
# program stopped (SIGSTOP) for half a second and let go on, as a machine
# that froze. The device's clock runs on: each stall is a loss, silence in
# every take, that the program must tell (once, its count going on). On
# JACK (synchronous) a stopped client stops the server: none there.
STALLS = int(os.environ.get("SOAK_STALLS", "3" if DRIVER == "dummy" else "0"))
os.environ["VD_MAINJOB_INPUTS"] = str(INPUTS)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "program", "display"))
import mainjob as job  # noqa: E402  the window tests' helpers
import transportbar as bar  # noqa: E402  the transport bar's switches
import transportkeys as keysjob  # noqa: E402  takes_of, time_reference
import killedrecording as killedjob  # noqa: E402  stated_and_held

RATE = job.RATE
# The recorder's pre-record (a new project's, seconds): every take's file
# begins with up to as much of its input ahead of the punch-in.
PRE_RECORD_SECONDS = 10
# The takes of a recording the program was killed in end where each
# file's last write did: the writer goes round the takes a share at a time,
# so they end apart by what a pass wrote of them (seen: up to 4096 frames,
# four of the dummy driver's blocks). A second apart would be a writer that
# left takes behind.
KILLED_SPREAD = RATE
BITS = 10
while (INPUTS << BITS) > 32768:
    BITS -= 1  # as the counter client lays out its ports
loads = []
free_seen = []  # the record volume's free bytes, at each sample of the load
figures = {"takes": 0, "files": 0, "frames": 0, "steps": 0, "told": 0, "untold": 0}


def note(text):
    print(text, flush=True)


def sample_load():
    loads.append(os.getloadavg()[0])
    stats = os.statvfs(job.work)
    free_seen.append(stats.f_bavail * stats.f_frsize)


def sleep_watching(seconds, program, stalls=0):
    """Waits the seconds, the load sampled every ten; a program that ended
    meanwhile ends the soak. The stalls are spread over the wait."""
    began = time.monotonic()
    end = began + seconds
    stall_at = [began + seconds * (i + 1) / (stalls + 1) for i in range(stalls)]
    while time.monotonic() < end:
        wake = min([end, time.monotonic() + 10.0] + stall_at)
        time.sleep(max(0.0, wake - time.monotonic()))
        sample_load()
        if program.poll() is not None:
            raise RuntimeError("the program ended (%d) while it recorded" % program.returncode)
        if stall_at and time.monotonic() >= stall_at[0]:
            stall_at.pop(0)
            program.send_signal(signal.SIGSTOP)
            time.sleep(0.5)
            program.send_signal(signal.SIGCONT)
            note("stalled the program for 0.5 s")


def log_size():
    log = os.path.join(job.work, "program.log")
    return os.path.getsize(log) if os.path.exists(log) else 0


def told_since(since, until=None):
    """The alerts and notices the program showed (its log's "alert: " and
    "notice: " lines) and its loss lines after the offset."""
    with open(os.path.join(job.work, "program.log"), "rb") as data:
        data.seek(since)
        text = (data.read() if until is None else data.read(max(0, until - since))).decode(errors="replace")
    shown = [line for line in text.splitlines() if re.match(r"^(alert|notice): ", line)]
    losses = [line for line in text.splitlines() if re.match(r"^recording: (loss \d+ |\d+ frames of silence)", line)]
    # The number of losses: each told loss's ordinal counts on from the
    # first (the recording's and the pre-record's apart).
    return shown, (keysjob.reported_losses(since, until), losses)


def placed_since(since):
    """The recorder's own account of the recording after the offset: (its
    punch-in in seconds, its frames of pre-record, its punch-out in
    seconds or None), from its log's "recording: " lines; None where it
    said nothing."""
    with open(os.path.join(job.work, "program.log"), "rb") as data:
        data.seek(since)
        text = data.read().decode(errors="replace")
    placed = re.search(r"^recording: \d+ takes of the punch-in at (-?[\d.]+) s placed, (\d+) frames of pre-record",
                       text, re.M)
    out = re.search(r"^recording: the transport punched out at (-?[\d.]+) s", text, re.M)
    if not placed:
        return None
    return float(placed.group(1)), int(placed.group(2)), float(out.group(1)) if out else None


def crt(residues):
    """The one frame T (mod the periods' least common multiple) with
    T = r (mod m) for every (r, m), or None where two disagree."""
    t, step = 0, 1
    for r, m in residues:
        # T = t + step * k; solve step * k = r - t (mod m)
        from math import gcd
        g = gcd(step, m)
        if (r - t) % g:
            return None
        k = ((r - t) // g * pow(step // g, -1, m // g)) % (m // g)
        t += step * k
        step = step * m // g
        t %= step
    return t


def read_take(path, track):
    """(steps, counters at frame 0, frames, steps' places) of one track's
    take, or None after a failure (said). On the dummy driver a step is a
    run of silence, the counter on its place after it."""
    import numpy as np
    import soundfile

    if DRIVER == "dummy":
        if soundfile.info(path).subtype != "PCM_24":
            job.fail("%s is %s" % (os.path.basename(path), soundfile.info(path).subtype))
            return None
        fails = len(job.failures)
        read = keysjob.counter_with_gaps([path], track)
        if read is None or len(job.failures) > fails:
            return None
        runs, first, frames = read
        return len(runs), first % 65536, frames, runs[:10]

    info = soundfile.info(path)
    if info.samplerate != RATE or info.subtype not in ("PCM_16", "PCM_24", "PCM_32", "FLOAT"):
        job.fail("%s is %s at %d" % (os.path.basename(path), info.subtype, info.samplerate))
        return None
    data, _ = soundfile.read(path, dtype="float64", always_2d=True)
    x = np.rint(data[:, 0] * 32768).astype(np.int64)
    if len(x) == 0:
        job.fail("%s holds no frames" % os.path.basename(path))
        return None
    exact = np.abs(data[:, 0] * 32768 - x).max()
    if exact > 1e-3:
        job.fail("%s: a sample lies %.4f off the counter's steps" % (os.path.basename(path), exact))
    pin = track - 1
    pins = sorted(set((x >> BITS).tolist()))
    if pins != [pin]:
        job.fail("%s holds inputs %s, not %d" % (os.path.basename(path), pins[:8], pin))
        return None
    period = (1 << BITS) - pin
    counter = x & ((1 << BITS) - 1)
    wrong = np.flatnonzero(np.diff(counter) % period != 1)
    return len(wrong), int(counter[0]), len(x), wrong[:10].tolist()


def ixml_reference(path):
    """Where the take's file begins as its iXML says it (its "BEXT"
    element's time reference, low and high words), read as
    transportkeys.time_reference reads the "bext" chunk's; None where
    absent."""
    chunks = job.wave_chunks(path)
    text = chunks.get(b"iXML", b"").decode("utf-8", "replace")
    low = re.search(r"<BWF_TIME_REFERENCE_LOW>(\d+)</BWF_TIME_REFERENCE_LOW>", text)
    high = re.search(r"<BWF_TIME_REFERENCE_HIGH>(\d+)</BWF_TIME_REFERENCE_HIGH>", text)
    if not low or not high:
        return None
    reference, day = int(low.group(1)) + (int(high.group(1)) << 32), 86400 * RATE
    return reference - day if reference > day // 2 else reference


def check_take(audio, number, what, told, account, span=None, place=None, killed=False):
    """Every track's take of the recording read and checked frame by
    frame; answers (place in the project, frames) or None. The account is
    placed_since()'s: the takes' files begin with the pre-record, so a
    file holds the pre-record and the span, and its time reference is the
    punch-in less the pre-record. Without a span (a take stopped by hand)
    the punch-out the recorder logged (in ms) bounds it within 2 ms."""
    if account is None:
        job.fail("%s: the program logged no punch-in" % what)
        return None
    punched_in, prerecord, punched_out = account
    takes = keysjob.takes_of(audio, number)
    if sorted(takes) != list(range(1, INPUTS + 1)):
        job.fail("%s: takes of tracks %s, not 1 to %d" % (what, sorted(takes), INPUTS))
        if not takes:
            return None
    residues, lengths, places, steps = [], set(), set(), {}
    for track, path in sorted(takes.items()):
        read = read_take(path, track)
        if read is None:
            continue
        count, first, frames, where = read
        figures["files"] += 1
        figures["frames"] += frames
        if count:
            steps[track] = (count, where)
        residues.append((first, 65536 if DRIVER == "dummy" else (1 << BITS) - (track - 1)))
        lengths.add(frames)
        places.add(keysjob.time_reference(path))
        if ixml_reference(path) != keysjob.time_reference(path):
            job.fail("%s: %s's iXML places it at %s, its bext at %s" %
                     (what, os.path.basename(path), ixml_reference(path), keysjob.time_reference(path)))
        stated, held = killedjob.stated_and_held(path)
        if stated != held or stated != frames:
            job.fail("%s: %s states %d frames, holds %d, libsndfile reads %d" %
                     (what, os.path.basename(path), stated, held, frames))
    figures["takes"] += 1
    stepped = sorted(set(c for c, _ in steps.values()))
    figures["steps"] += max(stepped) if stepped else 0
    start = crt(residues)
    note("%s: %d tracks, lengths %s, time references %s, server frame at its first frame %s, steps %s" %
         (what, len(takes), sorted(lengths), sorted(places, key=str), start,
          {t: steps[t] for t in list(steps)[:4]} if steps else 0))
    if start is None:
        job.fail("%s: the tracks do not begin at one server frame (a track shifted against the others)" % what)
    if killed and lengths and max(lengths) - min(lengths) <= KILLED_SPREAD:
        note("%s: the files end %d frames apart (each where its last write ended)" %
             (what, max(lengths) - min(lengths)))
        lengths = {min(lengths)}
    if len(lengths) != 1:
        job.fail("%s: the tracks hold %s frames" % (what, sorted(lengths)))
    if len(places) != 1 or None in places:
        job.fail("%s: the tracks lie at %s in the project" % (what, sorted(places, key=str)))
    if steps and len(steps) != len(takes):
        job.fail("%s: %d of %d tracks step (a track lost what the others kept)" % (what, len(steps), len(takes)))
    losses, told = told
    figures["told"] += losses
    figures["untold"] += max(0, (max(stepped) if stepped else 0) - losses)
    if stepped and losses != max(stepped):
        job.fail("%s: the counter steps %s times; the program told %d losses: %s" % (what, stepped, losses, told))
    if not stepped and losses:
        job.fail("%s: the program told %d losses, the takes show none: %s" % (what, losses, told))
    length = lengths.pop() if len(lengths) == 1 else None
    reference = places.pop() if len(places) == 1 else None
    if span is not None and length is not None and length != prerecord + span:
        job.fail("%s: the take holds %d frames, %d of pre-record and %d between the locators" %
                 (what, length, prerecord, span))
    if span is None and length is not None and punched_out is not None and \
            abs(length - prerecord - (punched_out - punched_in) * RATE) > 0.002 * RATE:
        job.fail("%s: the take holds %d frames, %d of pre-record and %.3f s between its punch-in and -out" %
                 (what, length, prerecord, punched_out - punched_in))
    if place is not None and reference is not None and reference != place - prerecord:
        job.fail("%s: the take's time reference is %d, its punch-in at %d less %d of pre-record" %
                 (what, reference, place, prerecord))
    if place is not None and abs(punched_in * RATE - place) > 0.001 * RATE:
        job.fail("%s: the recorder punched in at %.3f s, not at %d" % (what, punched_in, place))
    return reference, length


def locators(project):
    """The left and right locators the saved project holds (frames), or
    None. The project is our binary archive: each locator an attribute
    "Cycle Left" / "Cycle Right" whose "Time" follows as a big-endian
    double, in seconds."""
    import struct

    with open(project, "rb") as file:
        data = file.read()
    found = []
    for name in (b"Cycle Left", b"Cycle Right"):
        at = data.rfind(name)
        time_at = data.find(b"Time\x00\x00\x04", at) if at >= 0 else -1
        if time_at < 0 or time_at - at > 64:
            return None
        seconds = struct.unpack(">d", data[time_at + 7:time_at + 15])[0]
        found.append(int(round(seconds * RATE)))
    return tuple(found)


def saved_after(project, moment):
    return lambda: os.path.exists(project) and os.path.getmtime(project) > moment


def punch_switches(main):
    places = job.skin_places("TransportBar")
    bar.middle_of_record[0] = bar.red_middle(main, places["record"])
    record_place = places["record"]
    top = bar.middle_of_record[0][1] - (record_place[1] + record_place[3] // 2)
    for switch in ("punchIn", "punchOut"):
        x, y, w, h = places[switch]
        job.click(main, x + w // 2, top + y + h // 2)
        time.sleep(0.3)


def sizes(audio, number):
    return sorted((t, os.path.getsize(p)) for t, p in keysjob.takes_of(audio, number).items())


class Alerts(job.Alerts):
    """Our alerts: dialogs with the program's title. A program started
    with a project's path may still show its start view, titled alike,
    beside the project's window and the alert: only a dialog counts."""

    def find(self):
        ids = [w for w in job.windows(self.title) if w != self.main and
               "_NET_WM_WINDOW_TYPE_DIALOG" in job.run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE").stdout]
        return ids[0] if ids else None


def soak(version):
    # The takes' bytes (24 bits), and the two minutes the program keeps
    # free on the record volume before it refuses a take ("The Disk is
    # full!"): a shared disk short of that fails the soak for no fault.
    stats = os.statvfs(job.work)
    free = stats.f_bavail * stats.f_frsize
    need = INPUTS * RATE * 3 * ((MINUTES + 2) * 60 + PUNCH_SECONDS + KILL_SECONDS + 3 * PRE_RECORD_SECONDS)
    note("disk: %.1f GB free where the soak records, %.1f GB needed" % (free / 1e9, need / 1e9))
    if free < need:
        job.fail("the disk holds %.1f GB free, the soak needs %.1f GB" % (free / 1e9, need / 1e9))
        return
    home = os.path.join(job.work, "home")
    jack = counter = None
    if DRIVER == "dummy":
        keysjob.settings(home, INPUTS)
        env = job.dummy_environment(home, "vd-soak-none-%d" % os.getpid())
    else:
        env = job.jack_environment(home)
        jack, counter = job.start_jack(env)
    for _ in range(BUSY):
        job.processes.append(subprocess.Popen(["nice", "-n", "5", "sh", "-c", "while :; do :; done"]))
    alerts = Alerts(version)
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    for i in range(1, INPUTS + 1 if jack else 1):
        job.wait_for("our input port %d" % i, lambda: "Velora Dozu:in_%d" % i in job.jack_ports(env))
        job.connect_counter(i)
    # The recorder keeps seconds of pre-record ahead of every punch-in: the
    # first take's pre-record must reach back no further than the
    # connections, or its start is silence on the inputs connected last.
    time.sleep(PRE_RECORD_SECONDS + 2)
    folder = os.path.join(job.work, "Soak")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Soak"))
    project = os.path.join(folder, "Soak.vxpr")
    audio = os.path.join(folder, "Audio")

    # 1. One long take from zero.
    job.activate(main)
    job.keys("r")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    since = log_size()
    job.activate(main)
    job.keys("KP_Decimal")
    job.keys("KP_Multiply")
    job.wait_for("the first takes", lambda: len(keysjob.takes_of(audio, 1)) >= INPUTS)
    note("recording take 1 for %.1f minutes" % MINUTES)
    sleep_watching(MINUTES * 60, program, STALLS)
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after take 1", saved_after(project, saved))
    shown1, losses1 = told_since(since)
    account1 = placed_since(since)
    job.run("import", "-window", "root", os.path.join(job.work, "take1.png"))

    # 2. Punched in and out at the locators.
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.keys("KP_Enter")
    time.sleep(2.0)
    job.keys("KP_0")
    time.sleep(0.5)
    job.keys("ctrl+KP_1")
    job.keys("KP_Enter")
    time.sleep(PUNCH_SECONDS)
    job.keys("KP_0")
    time.sleep(0.5)
    job.keys("ctrl+KP_2")
    punch_switches(main)
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.wait_for("the files of the punched takes", lambda: len(keysjob.takes_of(audio, 2)) == INPUTS, 60)
    ready = sizes(audio, 2)
    saved = os.path.getmtime(project)
    since = log_size()
    job.keys("KP_Enter")
    job.wait_for("the punched takes to grow",
                 lambda: all(a < b for (_, a), (_, b) in zip(ready, sizes(audio, 2))), 60)
    sleep_watching(PUNCH_SECONDS, program)

    def still():
        before = sizes(audio, 2)
        time.sleep(1.5)
        return sizes(audio, 2) == before

    job.wait_for("the punched takes to stop growing", still, 60)
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the punched take", saved_after(project, saved), 60)
    shown2, losses2 = told_since(since)
    account2 = placed_since(since)
    punch_switches(main)
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(2)
    punched = locators(project)
    note("locators in the saved project: %s" % (punched,))

    # 3. A take the program is killed in, found again at the next start.
    job.activate(main)
    job.keys("KP_Decimal")
    since = log_size()
    job.keys("KP_Multiply")
    job.wait_for("the takes killed", lambda: len(keysjob.takes_of(audio, 3)) >= INPUTS and
                 all(s > 100000 for _, s in sizes(audio, 3)), 60)
    sleep_watching(KILL_SECONDS, program)
    program.send_signal(signal.SIGKILL)
    program.wait()
    killed_sizes = sizes(audio, 3)
    shown3, losses3 = told_since(since)
    account3 = placed_since(since)
    if not os.path.exists(project + ".takes"):
        job.fail("the killed take left no journal")
    # jackd (2, synchronous) does not survive a client killed inside its
    # cycle: it stops its driver ("Driver is not running") and takes no
    # client again. The engineer starts it again, as here.
    for process in (counter, jack) if jack else ():
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if jack:
        jack, counter = job.start_jack(env)
    since = log_size()
    program = job.start_program(env, project)
    reopened = job.wait_for("the killed project's title", lambda: job.project_window(version + " - Soak"), job.LIMIT)
    alerts.main = reopened
    job.dismiss_alert(alerts, "the alert that the takes were placed", "recovered.png")
    job.activate(reopened)
    job.keys("F10", "alt+f", "Down", "q")
    job.dismiss_alert(alerts, "the question to save the project", "savequestion.png")
    job.wait_for("the program to end", lambda: program.poll() is not None, 60)
    shown4, _ = told_since(since)
    if program.returncode != 0:
        job.fail("the reopened run ended with %d" % program.returncode)

    # The takes read back.
    first = check_take(audio, 1, "take 1 (%.1f min from zero)" % MINUTES, losses1, account1, place=0)
    if punched:
        check_take(audio, 2, "take 2 (punched)", losses2, account2, span=punched[1] - punched[0], place=punched[0])
    else:
        job.fail("no locators found in the saved project")
        check_take(audio, 2, "take 2 (punched)", losses2, account2)
    killed = check_take(audio, 3, "take 3 (killed, recovered)", losses3, account3, place=0, killed=True)
    if killed and killed[1] is not None:
        held = min(s for _, s in killed_sizes)
        note("take 3: %d frames recovered; the smallest file held %d bytes at the kill" % (killed[1], held))
    with open(project, "rb") as file:
        text = file.read()
    named = [t for t in keysjob.takes_of(audio, 3).values() if os.path.basename(t).encode() not in text]
    if named:
        job.fail("the project saved after the recovery does not name %d killed takes" % len(named))
    for what, shown, losses in (("take 1", shown1, losses1[1]), ("take 2", shown2, losses2[1]),
                                ("take 3", shown3, losses3[1]), ("the reopening", shown4, [])):
        # Every take's first loss is logged once a take: each line once,
        # with the number of its takes.
        lines = ["%s (x%d)" % (line, losses.count(line)) if losses.count(line) > 1 else line
                 for line in dict.fromkeys(losses)]
        note("%s: told %s; loss lines %s" % (what, shown or "nothing", lines or "none"))
        repeated = sorted(set(s for s in shown if shown.count(s) > 1))
        if repeated:
            job.fail("%s: told more than once: %s" % (what, repeated))
    if first is None:
        job.fail("take 1 could not be read")
    note("figures (%s, %d inputs): %d takes, %d files, %d frames checked (%.1f minutes a track), "
         "%d steps in the takes, %d losses told, %d untold, load average %.1f mean, %.1f at most over %d cores" %
         (DRIVER, INPUTS, figures["takes"], figures["files"], figures["frames"],
          figures["frames"] / INPUTS / RATE / 60, figures["steps"], figures["told"], figures["untold"],
          sum(loads) / max(1, len(loads)), max(loads or [0]), os.cpu_count()))
    note("disk: %.1f GB free at least while recording" % (min(free_seen or [0]) / 1e9))


if __name__ == "__main__":
    job.run_window_test(soak)
