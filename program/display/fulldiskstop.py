#!/usr/bin/env python3
"""A disk that fills while the takes record, as the user meets it.

Runs the built program on the display it is given (scripts/xvfb-run) on the
dummy driver with 2 counter inputs (transportkeys.py's settings), its
project on a small memory file system of its own (a tmpfs mounted in the
run's folder, where mounting is allowed). Driven only through X input (the
window helpers are mainjob.py's):

  a new project there through the folder dialog (the question of little
  recording time answered with its default); every track armed ("r"); the
  record key (keypad *); two seconds in, another writer fills the disk to
  its last block. The recording stops; its abort and the failed save after
  the stop (the same full disk) come in one alert, pictured; under it the
  transport stands stopped (Play and Record unlit, Stop lit, each as it
  looked before the recording); the stop found no room for the next
  takes' files, so it disarmed the tracks (each record switch unlit, lit
  before) and with them the monitoring that followed the arming: the
  meter bridge falls to silence and stays there, while the transport
  bar's input meter goes on metering the inputs (lit throughout); it is
  answered with
  Return; no alert comes after it. The filling file removed, Quit asks to
  save the changed project, Return saves it. Then the same again in a
  second project, but SIGTERM while the alert shows: the program ends
  (its unattended save fails on the full disk), and the next start tells,
  in one alert, that the project could not be saved (once) and what the
  unanswered alert said.

The program's log shows the abort and the save's failure once each, while
one alert window showed (the save's alert opened over the abort's, two
deep, and more came one by one after it, before); every take states all
the whole frames it holds and reads, with libsndfile, as its input's counter
(silent only for the losses the program told). The pictures stay in the
run's folder (VD_KEEP_RUN). Usage: fulldiskstop.py PROGRAM
"""
import os
import signal
import subprocess
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import bigsession as big  # noqa: E402  the meter bridge's lit meters
import trackheaders as headers  # noqa: E402  the window's pictures as pixels
import killedrecording as killed  # noqa: E402  a take's stated and held frames
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the counter's check

INPUTS = 2
ABORT = "alert: Audio recording aborted. The Disk is full!"
WRITE_ERROR = "alert: Recording Error: Disk write error."
SAVE = "The project could not be saved, because:"


def log_text():
    path = os.path.join(job.work, "program.log")
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def told():
    return [line for line in log_text().splitlines() if line.startswith("alert: ")]


def alert_windows(version, main):
    return [w for w in job.windows(version) if w != main and not job.is_notice(w)]


# The transport bar's buttons whose light tells the transport's state.
TRANSPORT = ("stop", "start", "record")


def transport_looks(main):
    """The transport bar's Stop, Play and Record as they show now (the bar
    lies right below the menu bar), by name; a look not had is None."""
    _, number = job.skin_template("TransportBar")
    top = number("def.menubar.height")
    places = job.skin_places("TransportBar")
    return {name: job.view_look(main, (x, y + top, w, h))
            for name, (x, y, w, h) in places.items() if name in TRANSPORT}


def input_meter(picture):
    """The transport bar's input meter's pixels (the bar's right part keeps
    to the window's right edge) and how many of them are lit."""
    _, number = job.skin_template("TransportBar")
    top = number("def.menubar.height")
    x, y, w, h = job.skin_places("TransportBar")["audioInputMeter"]
    x += picture.width - TRANSPORT_BAR_WIDTH
    pixels = [picture.at(xx, y + top + yy) for yy in range(h) for xx in range(x, x + w)]
    return pixels, sum(1 for p in pixels if sum(p) > 200)


# The transport bar's width in the skin; views attached right keep their
# distance to its right edge.
TRANSPORT_BAR_WIDTH = 1024


def check_transport_under_alert(main, stopped, recording, armed):
    """Under the full disk's alert the transport stands stopped, as the
    engineer must see it: Play and Record unlit and Stop lit (each as it
    looked before the recording, not as while it recorded). The stop could
    make no next take's file on the full disk, so it disarmed the tracks:
    their record switches (lit before the recording: armed) show unlit,
    and the monitoring that followed the arming is off, so the meter
    bridge falls to silence and stays silent. The inputs still come in:
    the transport bar's input meter goes on metering them (lit throughout)."""
    for name in TRANSPORT:
        if stopped.get(name) is None or recording.get(name) is None or stopped[name] == recording[name]:
            job.fail("the transport bar's %s could not be told apart stopped and recording" % name)
            return
    now = transport_looks(main)
    lit = {"stop": "Stop unlit", "start": "Play lit", "record": "Record lit"}
    wrong = [lit[name] for name in TRANSPORT if now.get(name) != stopped[name]]
    if wrong:
        job.run("import", "-window", main, os.path.join(job.work, "fulldisk-transport.png"))
        job.fail("under the full disk's alert the transport is not stopped: %s" % ", ".join(wrong))

    def bridge(picture):
        rows = range(max(0, picture.height - big.BRIDGE_HEIGHT), picture.height)
        return picture.pixels[3 * picture.width * rows.start:3 * picture.width * rows.stop]

    rows = armed.rows()
    if len(rows) != INPUTS or not all(headers.switch_lit(armed, row) for row in rows):
        job.fail("before the recording the %d track headers did not show every track armed" % len(rows))
    # A picture a second, for up to 15 s, until the bridge is silent in two
    # pictures running (standing still there); the input meter lit in each
    # (a meter no longer fed falls as the bridge's did: it shows a steady
    # level, the counters' near full scale).
    pictures = [headers.Picture(main, "fulldisk-meters-0")]
    silent = False
    for i in range(1, 16):
        if silent:
            break
        time.sleep(1)
        pictures.append(headers.Picture(main, "fulldisk-meters-%d" % i))
        last, before = pictures[-1], pictures[-2]
        silent = big.lit_meters(last) == 0 and big.lit_meters(before) == 0 and bridge(last) == bridge(before)
    unlit = [i for i, picture in enumerate(pictures) if input_meter(picture)[1] == 0]
    disarmed = [row for row in pictures[-1].rows() if not headers.switch_lit(pictures[-1], row)]
    print("under the alert: transport %s, %d of %d tracks disarmed, the bridge %s, the input meter %s"
          % ("stopped" if not wrong else "NOT stopped (%s)" % ", ".join(wrong), len(disarmed), INPUTS,
             "silent" if silent else "NOT silent", "lit" if not unlit else "unlit in %d pictures" % len(unlit)),
          flush=True)
    if len(disarmed) != INPUTS:
        job.fail("under the full disk's alert %d of %d tracks show disarmed" % (len(disarmed), INPUTS))
    if not silent:
        job.fail("under the full disk's alert the disarmed tracks' meters did not fall silent in %d s"
                 % (len(pictures) - 1))
    if unlit:
        job.fail("under the full disk's alert the transport bar's input meter is unlit in pictures %s" % unlit)


def record_onto_filled_disk(version, name, size="48m"):
    """The program on the dummy driver, a new project of the name on a small
    tmpfs of its own, every track armed and recording; then another writer
    fills the disk: (the program, its main window, the project's folder,
    its audio folder, the filling file, the first alert's window, its
    environment, the transport bar's looks stopped and recording, the
    picture of every track armed)."""
    volume = os.path.join(job.work, name + "Volume")
    os.makedirs(volume)
    if job.run("mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", volume).returncode != 0:
        return None
    job.mounts.insert(0, volume)
    home = os.path.join(job.work, "home")
    keysjob.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-%s-none-%d" % (name.lower(), os.getpid()))
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    alerts = job.Alerts(version)
    alerts.main = main
    folder = os.path.join(volume, name)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.dismiss_alert(alerts, "the question of little recording time left", None)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - " + name))
    job.activate(main)
    job.keys("r")

    def every_track_armed():
        picture = headers.Picture(main, "fulldisk-armed")
        rows = picture.rows()
        return picture if len(rows) == INPUTS and all(headers.switch_lit(picture, row) for row in rows) else None

    armed = job.wait_for("every track armed", every_track_armed, 30)
    stopped = transport_looks(main)
    job.keys("KP_Multiply")
    audio = os.path.join(folder, "Audio")
    job.wait_for("the takes recording",
                 lambda: any(killed.stated_and_held(os.path.join(audio, f))[1] > keysjob.RATE
                             for f in os.listdir(audio) if f.endswith(".wav")) if os.path.isdir(audio) else False,
                 60)
    recording = transport_looks(main)
    # Another writer takes the rest of the disk, to its last block.
    filling = os.path.join(volume, "filling")
    subprocess.run(["dd", "if=/dev/zero", "of=" + filling, "bs=64k"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The abort's alert; the save after the stop fails meanwhile.
    first = job.wait_for("the alert of the full disk", alerts.find, 60)
    return program, main, folder, audio, filling, first, env, stopped, recording, armed


def check_takes(audio, project_file):
    """Each track's one take states every whole frame it holds, is named by
    the saved project and reads as its input's counter."""
    files = [f for f in os.listdir(audio) if f.endswith(".wav")
             and killed.stated_and_held(os.path.join(audio, f))[1] > 0]
    print("files: %s" % files, flush=True)
    project = open(project_file, errors="replace").read()
    losses = keysjob.reported_losses(0)
    for track in range(1, INPUTS + 1):
        mine = sorted(f for f in files if f.startswith("Track %03d_" % track))
        if len(mine) != 1:
            job.fail("track %d has %d takes, not one: %s" % (track, len(mine), mine))
            continue
        path = os.path.join(audio, mine[0])
        stated, held = killed.stated_and_held(path)
        if stated != held or stated < keysjob.RATE:
            job.fail("%s states %d of the %d whole frames it holds" % (mine[0], stated, held))
        if mine[0] not in project:
            job.fail("the saved project does not name %s" % mine[0])
        read = keysjob.counter_with_gaps([path], track)
        if read and len(read[0]) != losses:
            job.fail("track %d's take holds %d runs of silence %s, the program reported %d losses" %
                     (track, len(read[0]), read[0], losses))


def session(version):
    recorded = record_onto_filled_disk(version, "Full")
    if not recorded:
        print("SKIPPED: no tmpfs can be mounted here")
        return
    program, main, folder, audio, filling, first, env, stopped, recording, armed = recorded
    seen = set()
    deepest = 0
    until = time.monotonic() + 60
    while time.monotonic() < until and not any(SAVE in line for line in told()):
        shown = alert_windows(version, main)
        seen.update(shown)
        deepest = max(deepest, len(shown))
        time.sleep(0.2)
    time.sleep(1.5)  # the join drawn
    shown = alert_windows(version, main)
    seen.update(shown)
    deepest = max(deepest, len(shown))
    job.run("import", "-window", "root", os.path.join(job.work, "fulldisk.png"))
    job.run("import", "-window", first, os.path.join(job.work, "fulldisk-alert.png"))
    print("told:\n  " + "\n  ".join(told()), flush=True)
    if not any(SAVE in line for line in told()):
        job.fail("the save after the stop did not tell its failure")
    if deepest > 1:
        job.fail("%d alerts at once (the save's over the abort's)" % deepest)
    check_transport_under_alert(main, stopped, recording, armed)
    job.wait_active(first, "Return on the alert", 60)
    job.keys("Return")
    job.wait_for("the alert to close", lambda: not alert_windows(version, main), 60)
    # Nothing more comes: what the stop told was in that one alert.
    time.sleep(3)
    later = alert_windows(version, main)
    if later:
        job.run("import", "-window", "root", os.path.join(job.work, "fulldisk-after.png"))
        job.fail("%d more alert(s) after the one of the full disk: %s" % (len(later), told()))
    lines = told()
    aborts = [line for line in lines if line.startswith(ABORT) or line.startswith(WRITE_ERROR)]
    saves = [line for line in lines if SAVE in line]
    if len(aborts) != 1 or len(saves) != 1:
        job.fail("the abort told %d times and the save's failure %d times, not once each: %s"
                 % (len(aborts), len(saves), lines))
    if len(seen) != 1:
        job.fail("%d alert windows for the one full disk" % len(seen))

    # Room again: Quit asks to save the changed project; Return saves it.
    os.remove(filling)
    job.quit_saving(main, program, version)
    check_takes(audio, os.path.join(folder, "Full.vxpr"))

    # The system ends the program while that alert shows, unanswered: the
    # next start tells what it said, once.
    before = len(told())
    recorded = record_onto_filled_disk(version, "Ended")
    program, main, folder, audio, filling, first, env, _, _, _ = recorded
    job.wait_for("the save's failure joined", lambda: any(SAVE in line for line in told()[before:]), 60)
    program.send_signal(signal.SIGTERM)
    job.wait_for("the program to end after SIGTERM", lambda: program.poll() is not None, 60)
    os.remove(filling)
    program = job.start_program(env)
    again = "it had not yet shown you:"
    job.wait_for("the next start's alert of what was not shown",
                 lambda: any(again in line for line in told()[before:]), 60)
    line = next(line for line in told()[before:] if again in line)
    print("told at the next start: %s" % line, flush=True)
    if line.count(SAVE) != 1 or "its project could not be saved:" not in line:
        job.fail("the next start does not tell the failed save once, under its heading: %s" % line)
    if "Audio recording aborted. The Disk is full!" not in line.split(again, 1)[1] \
            and "Recording Error: Disk write error." not in line.split(again, 1)[1]:
        job.fail("the next start does not tell the abort the termination left unanswered: %s" % line)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    alerts = job.Alerts(version)
    alerts.main = main
    job.dismiss_alert(alerts, "the next start's alert", "nextstart.png")
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the next start ended with %d" % status)


if __name__ == "__main__":
    job.run_window_test(session)
