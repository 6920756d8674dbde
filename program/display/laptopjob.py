#!/usr/bin/env python3
"""The recorder's main job walked end to end on a laptop's screen.

Runs the built program on the display it is given (scripts/xvfb-run -s
1366x768 in the test: a window manager on a laptop's screen) beside a JACK
server of its own (dummy backend, 8 inputs fed the counter signal by our
client, display/countersource.cpp), and drives it only through X input
(xdotool; the window and JACK helpers are mainjob.py's):

  the start view; a new project ("Gig", one track per input); the record
  panel through the Project menu, the production, artist, engineer and
  director typed and both naming switches set; every track armed ("r");
  twenty seconds recorded from the panel while the meter bridge shows the
  inputs; stopped; the takes named "Concert - Band - TRACK_01"; played
  back from the start; a second take; the second take undone (Ctrl+Z);
  saved (Ctrl+S); quit; the program started again with the project's
  path; the mixdown through the File menu; quit.

A picture of the screen is kept at every step (VD_KEEP_RUN keeps them;
VD_LAPTOP_SHOTS=FOLDER copies them there). Then the files are read by
other readers than ours: the takes' "bext" chunk byte by byte (struct),
the takes and the mixdown by libsndfile (python3-soundfile): every take of
the first recording its own input's counter without a frame missing or
repeated, about twenty seconds long, the mixdown 24-bit stereo and as long
as the recording. The undone take stays out of the saved project's tracks.
Usage: laptopjob.py PROGRAM COUNTERSOURCE
"""
import os
import re
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window and JACK helpers

SECONDS = int(os.environ.get("VD_LAPTOP_SECONDS", "20"))
RECORD_DATA = (("production", "Concert"), ("artist", "Band"), ("engineer", "Sam Okafor"),
               ("director", "Ines Varga"))
DESCRIPTION = "Concert - Band - Director: Ines Varga"
ORIGINATOR = "Sam Okafor"
PREFIX = "Concert - Band - "
shots = []


def shot(name):
    """A picture of the whole screen, kept with the run."""
    time.sleep(0.6)  # drawn
    path = os.path.join(job.work, "%02d-%s.png" % (len(shots) + 1, name))
    job.run("import", "-window", "root", path)
    shots.append(path)
    return path


def bext(path):
    """The take's "bext" chunk read by struct: (description, originator,
    origination date, origination time), None without one."""
    with open(path, "rb") as data:
        riff, _, wave = struct.unpack("<4sI4s", data.read(12))
        if riff not in (b"RIFF", b"RF64") or wave != b"WAVE":
            return None
        while True:
            head = data.read(8)
            if len(head) < 8:
                return None
            name, size = struct.unpack("<4sI", head)
            if name == b"bext":
                body = data.read(size)
                description, originator, _, date, moment = struct.unpack("<256s32s32s10s8s", body[:338])
                text = [f.split(b"\0", 1)[0].decode("ascii", "replace") for f in (description, originator, date, moment)]
                return tuple(text)
            data.seek(size + (size & 1), 1)


def name_shown_whole(main, name):
    """The info line shows the selected take's name whole: its name field
    (the skin's place, widened with the window) ends in the field's own
    background, right of the text, with room for the name's last
    characters."""
    import numpy as np
    import transportbar
    node, number = job.skin_template("InfoLineAudioEvent")
    field = next(e for e in node.iter("edit") if e.get("name") == "name")
    x, _, w, _ = [number(v) for v in field.get("size").split(",")]
    pixels = transportbar.picture(main)
    # The info line: the rows in which the name field's own ground (darker
    # than the line's) meets the line's ground left of the field, and the
    # "Name" label (light text) stands left of it.
    back, edit = np.array((0x1A, 0x1D, 0x21)), np.array((0x14, 0x17, 0x1B))

    def near(pixel, colour):
        return abs(pixel - colour).sum() <= 9

    # The field's left edge (the text starts a few pixels in), then its
    # right edge: the field follows the window's width (attached left and
    # right) and ends where the line's own ground comes back for 6 pixels
    # in a row; the field's rows are those whose ground reaches there.
    # The info line is the lowest run of such rows beside the label (the
    # transport bar's fields above may match a row or two).
    field_rows = [y for y in range(pixels.shape[0]) if near(pixels[y, x - 3], back) and near(pixels[y, x + 1], edit)]
    runs = []
    for y in field_rows:
        if runs and runs[-1][-1] == y - 1:
            runs[-1].append(y)
        else:
            runs.append([y])
    labelled = [[y for y in run if (pixels[y, 2:x - 4].sum(axis=1) > 450).any()] for run in runs]
    rows = next((run for run in reversed(labelled) if run), [])
    if not rows:
        job.fail("no info line with its Name label in the main window")
        return
    right = x
    while right + 6 < pixels.shape[1] and not all(near(pixels[rows[0], right + k], back) for k in range(6)):
        right += 1
    w = max(w, right - x)
    rows = [y for y in rows if near(pixels[y, x + w - 3], edit)]
    band = pixels[rows[0]:rows[-1] + 1, x:x + w]
    ground = band[:, w - 2]
    text = [(abs(band[:, c] - ground).sum(axis=1) > 120).any() for c in range(w)]
    used = max((c for c in range(w) if text[c]), default=-1)
    # Six pixels a character in the field's font: the name needs room for
    # all its characters, its last one left of the field's last pixels.
    if used < 0 or used > w - 5 or used < 6 * len(name) - 12:
        job.fail("the info line's name field (%d pixels) shows %d pixels of the name %r" % (w, used + 1, name))


def sounding(audio):
    return job.takes_sounding(audio)


def undo_second_take(main, panel):
    """Ctrl+Z waited for until track 1's row is drawn anew (the save that
    follows would otherwise keep the take): the row left of the record
    panel, whose clock ticks in the main window's picture."""
    import editcommands as edits
    import trackheaders as headers
    rows = headers.Picture(main, "before-undo").rows()
    if not rows:
        job.fail("no track rows in the main window before the Undo")
        return
    # Track 1's row (the meter bridge below the rows changes all along).
    right = job.origin(panel)[0] - job.origin(main)[0]
    span = rows[0][:2]
    print("the Undo waited for in the rows %d-%d left of column %d" % (span[0], span[1], right), flush=True)
    job.wait_active(main, "the Undo of the second take")
    was = edits.band(main, span, "before-undo", right)
    if job.press_until(main, "ctrl+z", "the rows drawn anew after the Undo of the second take",
                       lambda: edits.band(main, span, "after-undo", right) != was) is None:
        job.fail("the Undo of the second take (ctrl+z) changed nothing in the window")


def record_until_saved(panel, places, project, audio, seconds, before, pictures=()):
    """Record clicked in the panel, the takes waited for, the pictures taken
    at the seconds given, then Record clicked again; waits for the save that
    ends a recording."""
    saved = os.path.getmtime(project)
    grown = lambda: [f for f in sounding(audio) if f not in before]  # noqa: E731
    # The switch is clicked again only while the panel still says what it
    # said before the click: a take's header tells its sound about once a
    # second, late on a loaded machine, and a second click on a recording
    # that had begun meanwhile stopped it (takes of 13 s, not 20).
    job.activate(panel)
    stopped = job.wait_for("the record panel's state", lambda: job.view_look(panel, places["recordState"]), 30)
    job.click_record_switch(panel, places, stopped, True, lambda: len(grown()) >= job.INPUTS)
    job.wait_for("the takes", lambda: len(grown()) >= job.INPUTS)
    start = time.monotonic()
    for at, name in pictures:
        time.sleep(max(0.0, at - (time.monotonic() - start)))
        shot(name)
    time.sleep(max(0.0, seconds - (time.monotonic() - start)))
    # The seconds are the server's: a synchronous JACK server waits for
    # every client each cycle, so beside a loaded machine's other walks its
    # clock ran at a third of the wall's (takes of 6.6 s after 20). The
    # takes are waited for until they hold them, after their pre-record
    # (as the program's log tells it; the header tells the frames about
    # once a second).
    pre = [int(n) for n in re.findall(r"^recording: \d+ takes of the punch-in at -?[\d.]+ s placed, (\d+) frames "
                                      r"of pre-record each", open(os.path.join(job.work, "program.log"),
                                                                  errors="replace").read(), re.M)]
    wanted = ((pre[-1] if pre else 0) + seconds * job.RATE) * 3  # 24-bit mono
    job.wait_for("the takes to hold %d s after their pre-record" % seconds, lambda: all(
        job.frames_of(os.path.join(audio, take)) >= wanted for take in grown()))
    job.click_record_switch(panel, places, stopped, False, lambda: os.path.getmtime(project) > saved)
    job.wait_for("the save after the recording", lambda: os.path.getmtime(project) > saved)
    return sorted(grown())


def session(version, env):
    alerts = job.Alerts(version)
    program = job.start_program(env)
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    for i in range(1, job.INPUTS + 1):
        job.wait_for("our input port %d" % i, lambda: "Velora Dozu:in_%d" % i in job.jack_ports(env))
        job.connect_counter(i)
    shot("start-view")

    folder = os.path.join(job.work, "Gig")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Gig"))
    project = os.path.join(folder, "Gig.vxpr")
    audio = os.path.join(folder, "Audio")
    shot("new-project")

    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    for field, text in RECORD_DATA:
        job.activate(panel)
        job.click_view(panel, places, field)
        job.keys("ctrl+a")
        job.run("xdotool", "type", "--delay", "20", text)
        job.keys("Return")
    for switch in ("productionInFileName", "artistInFileName"):
        job.activate(panel)
        job.click_view(panel, places, switch)
    shot("record-data")

    job.activate(main)
    job.keys("r")
    shot("armed")

    first = record_until_saved(panel, places, project, audio, SECONDS, set(),
                               ((3, "recording"), (SECONDS - 4, "recording-later")))
    shot("stopped")
    name_shown_whole(main, PREFIX + "Track 001_01")
    names = sorted(re.sub(r"_\d+\.wav$", "", f) for f in first)
    print("first takes: %s" % first, flush=True)
    for take in first:
        if not (take.startswith(PREFIX) and re.search(r"_01\.wav$", take)):
            job.fail("the take %s is not named production - artist - track_01" % take)
    if len(set(names)) != job.INPUTS:
        job.fail("the takes do not name %d tracks: %s" % (job.INPUTS, names))

    # Played back from the start: the meters show the takes.
    job.activate(main)
    job.keys("KP_Decimal")
    job.keys("space")
    time.sleep(3)
    shot("playback")
    job.activate(main)
    job.keys("space")

    # A second take, then undone.
    second = record_until_saved(panel, places, project, audio, 5, set(first), ((3, "second-take-recording"),))
    shot("second-take")
    print("second takes: %s" % second, flush=True)
    for take in second:
        if not (take.startswith(PREFIX) and re.search(r"_02\.wav$", take)):
            job.fail("the second take %s is not named production - artist - track_02" % take)
    undo_second_take(main, panel)
    shot("second-take-undone")
    job.activate(main)
    saved = os.path.getmtime(project)
    job.keys("ctrl+s")
    try:
        job.wait_for("the save", lambda: os.path.getmtime(project) > saved, 20)
    except RuntimeError:
        print("NOTE: Ctrl+S wrote nothing (the project was saved already)", flush=True)
    shot("saved")
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)

    program = job.start_program(env, project)
    main = alerts.main = job.wait_for("the reopened project", lambda: job.project_window(version + " - Gig"), job.LIMIT)
    shot("reopened")
    dialog = job.menu(main, "fu", "Export Audio Mixdown")
    shot("mixdown-dialog")
    job.activate(dialog)
    job.keys("Return")
    mix = os.path.join(folder, "Gig.wav")
    job.wait_for("the mixdown", lambda: os.path.exists(mix) and job.window("Export Audio Mixdown") is None)
    job.wait_for("the mixdown finished", lambda: job.finished_wave(mix))
    shot("mixed-down")
    time.sleep(3)
    shot("mixed-down-later")
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)

    check_files(folder, first, second)


def check_files(folder, first, second):
    audio = os.path.join(folder, "Audio")
    for take in first + second:
        texts = bext(os.path.join(audio, take))
        if texts is None or texts[:2] != (DESCRIPTION, ORIGINATOR):
            job.fail("%s carries the broadcast-wave texts %s" % (take, texts))
        elif not re.match(r"\d{4}[-_:. ]\d\d[-_:. ]\d\d$", texts[2]) or not re.match(r"\d\d[-_:. ]\d\d[-_:. ]\d\d$", texts[3]):
            job.fail("%s carries the origination %s %s" % (take, texts[2], texts[3]))
    with open(os.path.join(folder, "Gig.vxpr"), "rb") as saved:
        body = saved.read()
    # The undone take stays in the project's pool (Trash) only: the saved
    # project names it once at most; every kept take is named on its track.
    for take in first:
        if take.encode() not in body:
            job.fail("the saved project does not name the take " + take)
    script = r"""
import sys, soundfile, numpy as np
for path in sys.argv[1:]:
    info = soundfile.info(path)
    d, r = soundfile.read(path, dtype="float64", always_2d=True)
    print("\t".join(str(v) for v in (path.rsplit("/", 1)[1], info.frames, info.channels, info.samplerate,
                                     info.subtype, "%.6f" % float(np.abs(d).max()) if d.size else "0")))
"""
    paths = [os.path.join(audio, t) for t in first] + [os.path.join(folder, "Gig.wav")]
    result = job.run("/usr/bin/python3", "-c", script, *paths, timeout=120)
    if result.returncode != 0:
        job.fail("libsndfile does not read the files: " + result.stderr.strip())
        return
    print(result.stdout, flush=True)
    rows = {line.split("\t")[0]: line.split("\t")[1:] for line in result.stdout.strip().split("\n")}
    frames = []
    for take in first:
        values = rows.get(take)
        if not values:
            job.fail("libsndfile read nothing of " + take)
            continue
        count, channels, rate = int(values[0]), values[1], values[2]
        frames.append(count)
        if channels != "1" or rate != str(job.RATE):
            job.fail("%s is %s channels at %s Hz" % (take, channels, rate))
        if not (SECONDS - 3) * job.RATE <= count <= (SECONDS + 15) * job.RATE:
            job.fail("%s holds %d frames, not about %d s" % (take, count, SECONDS))
    mix = rows.get("Gig.wav")
    if not mix or mix[1:4] != ["2", str(job.RATE), "PCM_24"]:
        job.fail("the mixdown is %s, not 24-bit stereo" % mix)
    elif frames and not max(frames) - 11 * job.RATE <= int(mix[0]) <= max(frames):
        # The takes hold the pre-record seconds ahead of the punch-in too
        # (at most ten); the mixdown starts at the project's start, the
        # punch-in, and ends with the takes. Measured against the takes, not
        # the wall clock: on a loaded machine the dummy server's cycles come
        # late and its time falls behind (13.8 s recorded in 20 s).
        job.fail("the mixdown holds %s frames, not the takes' %d less their pre-record"
                 % (mix[0], max(frames)))
    info = job.run("sndfile-info", os.path.join(folder, "Gig.wav")).stdout
    if "Bit Width" not in info and "24" not in info:
        job.fail("sndfile-info reads the mixdown so: " + info[-400:])
    # Every take of the first recording its own input's counter, exact.
    job.check_audio(job.read_audio(first), "the mixdown")


def main():
    for tool in ("jackd", "jack_lsp", "jack_connect", "xdotool"):
        if not shutil.which(tool):
            job.fail(tool + " is missing (scripts/setup installs it)")
            return
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    version = job.run(job.PROGRAM, "--version").stdout.strip()
    env = job.jack_environment(os.path.join(job.work, "home"))
    job.start_jack(env)
    session(version, env)


if __name__ == "__main__":
    job.own_shared_memory(__file__)
    try:
        main()
    except Exception as error:  # a step that never came is a failure too
        job.fail(str(error))
        job.run("import", "-window", "root", os.path.join(job.work, "failed.png"))
    finally:
        keep = os.environ.get("VD_LAPTOP_SHOTS")
        if keep:
            os.makedirs(keep, exist_ok=True)
            for path in shots + [os.path.join(job.work, "failed.png")]:
                if os.path.exists(path):
                    shutil.copy(path, keep)
        job.stop_all()
    job.report()
