#!/usr/bin/env python3
"""A big session as a recording engineer on a live date meets it.

Runs the built program on the display it is given (scripts/xvfb-run -s
1600x1000) on the audio device layer's dummy driver with many inputs
(64, then 128 unless VD_BIG_INPUTS names the counts, "64" or "64,128"),
each carrying the counter signal (transportkeys.py's settings), and drives
it only through X input (xdotool; the window helpers are mainjob.py's):

  a new project through the folder dialog (one track per input, the meter
  bridge below the project's rows); its window pictured at the screen's
  size and at 1024 x 768; Devices / Mixer (every strip), pictured; every
  track armed ("r"); twenty seconds recorded with the record key
  (VD_BIG_SECONDS), the main thread's CPU read from /proc meanwhile; the
  meter bridge then checked at the screen's size and at 1024 x 768: every
  strip the width holds at the narrowest on screen with its meter lit (all
  64 inputs at 1600 and at 1024 pixels);
  stopped (keypad 0), the save after it awaited; Ctrl+S; quit; the program
  started again with the project's path.

Before the stop the program is held still twice (SIGSTOP for half a
second, as a loaded machine holds it): the dummy driver skips the samples
it could not deliver, the program tells it in a notice and counts each
later loss into it, and the takes record on. The stop key is pressed in the
main window while that notice shows, and must stop and save the take: the
notice leaves the keys to the transport.

Then the take files are read by libsndfile (python3-soundfile) and byte by
byte (the "bext" chunk): one take per track, 24-bit, each its own input's
counter without a frame missing or repeated but for the losses the program
reported (each exactly the silence of the skipped samples, the counter on
its place after it, the same runs in every take), all of one length to the
frame and of one time reference, the project's name and the program's in
its broadcast chunk; the saved project names every take.

What the user feels is printed in the walk's output, as FIGURE lines, never
asserted: the main thread's share of a core while recording with the meter
bridge and the mixer open, the time to the project's window with its meter
bridge, to the mixer window, to the stop's save, to Ctrl+S and to the
reopened project. The pictures stay in the run's folder (VD_KEEP_RUN).
CTest runs it with 64 inputs, in the optimised build and in the sanitizer's
(every wait follows the program: a file, a window, a picture; one that
gives up prints the program's last alert or notice and its log's last
error, a full disk's among them); 128 are run
by hand (VD_BIG_INPUTS=128): the sanitizer's build takes over two minutes
for them. VD_BIG_PERF=1 records the main
thread while recording (perf) into the run's folder.
Usage: bigsession.py PROGRAM
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the window's pictures as pixels
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the takes' checks

SECONDS = float(os.environ.get("VD_BIG_SECONDS", "20"))
COUNTS = [int(n) for n in os.environ.get("VD_BIG_INPUTS", "64,128").split(",") if n]
TICKS = os.sysconf("SC_CLK_TCK")


def shot(name, wid="root"):
    time.sleep(0.6)  # drawn
    job.run("import", "-window", wid, os.path.join(job.work, name))


def figure(inputs, what, value, unit):
    print("FIGURE %d inputs: %s: %.2f %s" % (inputs, what, value, unit), flush=True)


def cpu_seconds(pid, thread=None):
    """The CPU time (user and system) of the process, or of its thread."""
    path = "/proc/%d/task/%d/stat" % (pid, thread) if thread else "/proc/%d/stat" % pid
    with open(path) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def timed(what, condition, limit=job.LIMIT):
    start = time.monotonic()
    value = job.wait_for(what, condition, limit)
    return value, time.monotonic() - start


# The meter bridge's strips narrow to 16 px; its band along the window's
# foot is 256 px high.
BRIDGE_STRIP_MIN, BRIDGE_HEIGHT = 16, 256


def lit_meters(picture):
    """The most meters lit side by side in one row of the meter bridge: runs
    of the bars' green (the scale's figures drawn over a bar split it by a
    few pixels only; strips stand 6 px apart and more)."""
    most = 0
    for y in range(max(0, picture.height - BRIDGE_HEIGHT), picture.height):
        runs, gap = 0, 99
        for x in range(picture.width):
            r, g, b = picture.at(x, y)
            if g > 140 and r < 120 and b < 90:
                if gap > 4:
                    runs += 1
                gap = 0
            else:
                gap += 1
        most = max(most, runs)
    return most


def check_bridge_lit(main, inputs, size, version, size_again=None):
    """Every strip of the bridge the window has room for is on screen and
    its meter lit while recording: all of them when they fit at the
    narrowest, else as many as the width holds. A notice of the program's
    (a loaded machine's skipped samples) is moved to the screen's top
    corner first, off the bridge along the window's foot, as the engineer
    would."""
    notice = job.notice_of(version, main)
    if notice:
        print("NOTE: a notice shows while recording; moved off the meter bridge at %s" % size, flush=True)
        job.run("xdotool", "windowmove", "--sync", notice, "0", "0", timeout=10)
    # Pictured until the bridge shows what it should (a window just sized
    # lays its strips out anew, slower in the sanitizer's build: beside
    # thirty displays and builds 15 s saw the old layout cut at the
    # window's foot), at most for 45 s; the last picture is judged.
    # A window sized from outside while the machine is loaded has been seen
    # once to keep its old layout unpainted for the whole wait (the sanitizer's
    # build, a notice of skipped samples open beside it): it is sized once
    # more half way, said as a note, so a layout that never follows still
    # fails and one lost resize is told rather than taken as the bridge's.
    start = time.monotonic()
    end = start + 45
    while True:
        picture = headers.Picture(main, "bridge-recording-%d-%s" % (inputs, size))
        room = picture.width // BRIDGE_STRIP_MIN
        lit = lit_meters(picture)
        whole = lit == inputs if inputs <= room else room - 1 <= lit <= room + 1
        if whole or time.monotonic() > end:
            break
        if size_again and time.monotonic() > start + 20:
            print("NOTE: the main window kept its old layout 20 s after it was sized to %s; sized again" % size,
                  flush=True)
            size_again()
            size_again = None
        time.sleep(0.5)
    print("meter bridge at %s (%d px wide): %d of %d meters lit while recording" %
          (size, picture.width, lit, inputs), flush=True)
    if inputs <= room and lit != inputs:
        job.fail("the meter bridge at %s shows %d lit meters of %d inputs, not every one" % (size, lit, inputs))
    elif inputs > room and not room - 1 <= lit <= room + 1:
        job.fail("the meter bridge at %s shows %d lit meters, not the %d its width holds" % (size, lit, room))


def hold_still(program, seconds):
    """The program stopped for a moment, as a loaded machine stops it: its
    device's clock runs on, the samples of that time are skipped."""
    os.kill(program.pid, signal.SIGSTOP)
    time.sleep(seconds)
    os.kill(program.pid, signal.SIGCONT)


def placement_lines():
    """The program's log lines of where it placed the takes and of takes
    that began late."""
    with open(os.path.join(job.work, "program.log"), errors="replace") as log:
        return [line.strip() for line in log
                if line.startswith("recording:") and (" placed, " in line or " began " in line)][:8]


def check_takes(audio, inputs, kept, project_name, losses, originator="Velora Dozu"):
    """Every track's take: its input's counter, 24-bit, one length and one
    time reference for all, the project named in its broadcast chunk; the
    same runs of silence in every take, as many as the losses reported.
    The takes' time reference and length, or None."""
    import soundfile

    takes = keysjob.takes_of(audio, 1)
    if sorted(takes) != list(range(1, inputs + 1)):
        job.fail("the recording of %d inputs: takes of tracks %s, not 1 to %d" % (inputs, sorted(takes), inputs))
    lengths, depths, references, silences, starts = set(), set(), set(), set(), set()
    by_start = {}  # the counter's first frame: the tracks (with their lengths) that start there
    for track, path in sorted(takes.items()):
        info = soundfile.info(path)
        lengths.add(info.frames)
        depths.add(info.subtype)
        references.add(keysjob.time_reference(path))
        read = keysjob.counter_with_gaps([path], track) if info.subtype == "PCM_24" else None
        if read:
            silences.add(tuple(read[0]))
            starts.add(read[1] % 65536)
            by_start.setdefault(read[1] % 65536, []).append("%d (%d frames)" % (track, info.frames))
        name = os.path.basename(path)
        # No record data typed: the project's name describes the take, the
        # program is its originator, alike in "bext" and iXML.
        texts = job.broadcast_texts(path)
        if texts != (project_name, originator, project_name, originator):
            job.fail("%s carries the broadcast texts %s, not the project's name and the program's" % (name, texts))
        if name not in kept:
            job.fail("the saved project does not name %s" % name)
    print("takes: %d, lengths %s, %s, time references %s, silences %s, losses reported %d" %
          (len(takes), sorted(lengths), sorted(depths), sorted(references), sorted(silences), losses), flush=True)
    if len(lengths) != 1:
        job.fail("the takes' lengths differ: %s" % sorted(lengths))
    if depths != {"PCM_24"}:
        job.fail("the takes are %s, not 24-bit" % sorted(depths))
    if len(references) != 1 or None in references:
        job.fail("the takes' time references differ: %s" % sorted(references, key=str))
    if len(starts) != 1:
        # Which tracks start where, and where the program says it placed
        # them: a fault of the program's placement or of this reading.
        job.fail("the takes start at the counter's frames %s: %s; the program's log: %s" %
                 (sorted(starts), "; ".join("%d: tracks %s" % (frame, ", ".join(tracks))
                                           for frame, tracks in sorted(by_start.items())),
                  " | ".join(placement_lines()) or "no placement told"))
    if len(silences) != 1:
        job.fail("the takes' silences differ: %s" % sorted(silences))
    elif len(next(iter(silences))) != losses:
        job.fail("the takes hold %d runs of silence, the program reported %d losses" %
                 (len(next(iter(silences))), losses))
    if losses < 1:
        job.fail("the program reported no loss where it was held still")
    if lengths and min(lengths) < (SECONDS - 1) * keysjob.RATE:
        job.fail("the takes hold %d frames, not the %g s recorded" % (min(lengths), SECONDS))
    if len(references) == 1 and len(lengths) == 1 and None not in references:
        return next(iter(references)), next(iter(lengths))
    return None


def session(version, inputs):
    home = os.path.join(job.work, "home%d" % inputs)
    keysjob.settings(home, inputs)
    env = job.dummy_environment(home, "vd-bigsession-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Big%d" % inputs)
    os.makedirs(folder)
    title = "%s - Big%d" % (version, inputs)
    job.new_project(main, folder)
    _, took = timed("the project's title", lambda: job.titled(main, title))
    figure(inputs, "the new project's window with its meter bridge", took, "s")
    project = os.path.join(folder, "Big%d.vxpr" % inputs)
    audio = os.path.join(folder, "Audio")
    job.screen_picture("project-%d.png" % inputs)

    # The window at 1024 x 768, pictured, then as big as the screen again.
    screen = job.run("xdotool", "getdisplaygeometry").stdout.split()
    job.run("xdotool", "windowsize", "--sync", main, "1024", "768")
    shot("project-%d-1024x768.png" % inputs, main)
    job.run("xdotool", "windowsize", "--sync", main, screen[0], screen[1])
    time.sleep(0.5)

    # The mixer, every strip.
    start = time.monotonic()
    mixer = job.menu(main, "dm", "Mixer")
    figure(inputs, "Devices / Mixer to the mixer window", time.monotonic() - start, "s")
    shot("mixer-%d.png" % inputs)

    # Every track armed, twenty seconds recorded with the meter bridge and
    # the mixer open; the main thread's CPU measured over them.
    job.activate(main)
    job.keys("r")
    # Armed, each track has its take's file ready (a header, no sound yet).
    job.wait_for("every track armed", lambda: len(keysjob.takes_of(audio, 1)) >= inputs, 60)
    job.activate(main)
    logged = keysjob.log_size()
    job.keys("KP_Multiply")
    job.wait_for("the takes of the recording", lambda: len(job.takes_sounding(audio)) >= inputs, 60)
    job.activate(mixer)
    time.sleep(1)
    main_cpu, all_cpu, wall = cpu_seconds(program.pid, program.pid), cpu_seconds(program.pid), time.monotonic()
    profile = None
    if os.environ.get("VD_BIG_PERF"):  # the main thread profiled while recording (by hand)
        profile = job.subprocess.Popen(["perf", "record", "-g", "-t", str(program.pid), "-o",
                                        os.path.join(job.work, "main-%d.perf" % inputs), "--", "sleep",
                                        str(SECONDS - 3)], stdout=job.subprocess.DEVNULL,
                                       stderr=job.subprocess.DEVNULL)
    time.sleep(SECONDS - 2)
    if profile:
        profile.wait(30)
    wall = time.monotonic() - wall
    figure(inputs, "the main thread while recording (meter bridge and mixer open)",
           100 * (cpu_seconds(program.pid, program.pid) - main_cpu) / wall, "% of a core")
    figure(inputs, "the whole program while recording", 100 * (cpu_seconds(program.pid) - all_cpu) / wall,
           "% of a core")
    shot("recording-%d.png" % inputs)
    # The meter bridge at the screen's size and at 1024 x 768, the mixer
    # window out of its way (a smaller main window lies below it).
    # The window manager minimizes it when it gets to it (seconds later on
    # a loaded machine): waited for, until the mixer no longer shows.
    job.run("xdotool", "windowminimize", mixer, timeout=10)
    try:
        job.wait_for("the mixer window minimized", lambda: mixer not in job.windows("Mixer"), 30)
    except RuntimeError as error:
        job.fail(str(error))
    job.activate(main)
    time.sleep(1)
    check_bridge_lit(main, inputs, "%sx%s" % (screen[0], screen[1]), version)
    job.run("xdotool", "windowsize", "--sync", main, "1024", "768")
    time.sleep(1)

    def size_again():
        job.run("xdotool", "windowsize", main, "1023", "767", timeout=10)
        time.sleep(0.5)
        job.run("xdotool", "windowsize", "--sync", main, "1024", "768", timeout=30)

    check_bridge_lit(main, inputs, "1024x768", version, size_again)
    job.run("xdotool", "windowsize", "--sync", main, screen[0], screen[1])
    time.sleep(0.5)
    # A loaded machine holds the program still twice: its notice shows (or
    # showed already) and the takes record on; the stop key is pressed in
    # the main window while it shows.
    for _ in range(2):
        hold_still(program, 0.5)
        time.sleep(1.5)
    notice = job.wait_for("the notice of the skipped samples", lambda: job.notice_of(version, main), 30)
    # Looked at until it says so (a single look could meet the window
    # manager still placing the notice that just opened): the notice fails
    # only when it keeps the keys.
    try:
        job.wait_for("the keys away from the notice",
                     lambda: job.run("xdotool", "getactivewindow").stdout.strip() != notice, 5)
    except RuntimeError:
        job.fail("the notice of the skipped samples took the keys from the main window")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    start = time.monotonic()
    # A key a loaded machine lost is pressed again (Stop twice stops once).
    if not job.press_until(main, "KP_0", "the save after the recording",
                           lambda: os.path.exists(project) and os.path.getmtime(project) > saved, 30):
        raise RuntimeError("the stop key saved nothing while the notice showed" + job.program_cause())
    figure(inputs, "the stop key to the project saved", time.monotonic() - start, "s")
    # Still showing: looked for by its window, not by its place among the
    # program's windows, a few times over (the stop's busy popup "Finishing
    # Record..." closes about now: an X search meeting it ended with an
    # error and no windows at all; job.search asks again).
    try:
        job.wait_for("the notice of the skipped samples after the stop",
                     lambda: notice in job.windows(version), 5)
    except RuntimeError:
        job.fail("the notice of the skipped samples is gone after the stop: the engineer never read it"
                 " (the program's windows now: %s)" % (job.windows(version) or "none"))
    losses = keysjob.reported_losses(logged)
    shot("stopped-%d.png" % inputs)
    job.activate(main)
    saved = os.path.getmtime(project)
    start = time.monotonic()
    job.keys("ctrl+s")
    try:
        job.wait_for("the save", lambda: os.path.getmtime(project) > saved, 10)
        figure(inputs, "Ctrl+S to the project saved", time.monotonic() - start, "s")
    except RuntimeError:
        print("NOTE: Ctrl+S found nothing left to save", flush=True)
    kept = sorted(job.project_takes(project, audio))
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)

    start = time.monotonic()
    program = job.start_program(env, project)
    reopened = job.wait_for("the reopened project's title", lambda: job.project_window(title), 120)
    figure(inputs, "the program's start to the reopened project", time.monotonic() - start, "s")
    job.screen_picture("reopened-%d.png" % inputs)
    status = job.menu_quit(reopened, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)
    result = check_takes(audio, inputs, kept, "Big%d" % inputs, losses)
    if result:
        print("%d inputs: %d frames (%.3f s) from device frame %d" %
              (inputs, result[1], result[1] / keysjob.RATE, result[0]), flush=True)


def sessions(version):
    for inputs in COUNTS:
        session(version, inputs)


if __name__ == "__main__":
    job.run_window_test(sessions)
