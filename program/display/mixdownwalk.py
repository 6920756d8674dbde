#!/usr/bin/env python3
"""The audio mixdown as an engineer meets it after a take, walked through X
input (xdotool; the window helpers are mainjob.py's, the take's recording
editcommands.py's, the bar's places scalewalk.py's, the record
panel's fields metadatawalk.py's).

Runs the built program on the display it is given (scripts/xvfb-run -s
1600x1000) on the audio device layer's dummy driver, whose two inputs carry
the counter signal:

  a new project "Show"; the record data typed into the record panel; a take
  of about three seconds on track 1; File / Export Audio Mixdown: the
  dialog pictured, Cancel (Escape) writes nothing; OK: "Show.wav", read by
  libsndfile (python3-soundfile) and sox: stereo, 24 bits, 44.1 kHz, exactly
  the take's frames, the take at the centre's gain on both sides, within one
  step; its iXML names the project, exiftool reads its time reference 0;
  the take carries the record data (production, artist and director in
  its description, the engineer as originator, in its bext chunk and the
  iXML's copy, read by Python and exiftool; the mixdown's format settings
  leave its broadcast-wave chunk off, so it carries none);
  the mixdown while the project plays: "Show-01.wav" (the name taken),
  the same mix bit for bit;
  the locators typed into the bar (0.5 s and 0.75 s) and "Cycle range"
  clicked: "Show-02.wav", exactly 11025 frames, the whole mix's from frame
  22050 bit for bit, its time reference 22050 as exiftool reads it;
  the right locator at three hours: the export's progress window shows;
  File / Export Audio Mixdown meanwhile (the main window's File menu
  clicked, as for the first) opens no second dialog; Escape
  aborts it: no file is left and nothing is told;
  Quit; a copy of the project on a 6 MB tmpfs opened: the cycle's mixdown
  (about 150 MB) is refused before a byte is written, told once ("Not
  enough space on disk available for export!"), its alert above the
  progress window that opened before the checks, active unasked, the
  window beneath drawing its Abort greyed and taking no click.
Usage: mixdownwalk.py PROGRAM
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header rows
import editcommands as commands  # noqa: E402  the take's recording
import scalewalk as scale  # noqa: E402  the transport bar's places
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings
import metadatawalk as meta  # noqa: E402  the record panel's fields
import mixerscreen as screen  # noqa: E402  the window manager's stacking

INPUTS = 2
RATE = job.RATE
LSB = 1.0 / 8388608  # one step of the 24-bit mixdown
DIALOG = "Export Audio Mixdown"
PROGRESS = "Audio Mixdown..."
FULL_DISK = "Not enough space on disk available for export!"
# The progress window's Abort button in its window (400 x 140, the
# scheme's margin 8 and button height 28).
ABORT = (292, 104, 100, 28)
running_abort = []  # its pixels while the long mixdown runs uncovered


def abort_pixels(progress, name):
    """The Abort button's pixels in a picture of the progress window."""
    picture = headers.Picture(progress, name)
    x, y, w, h = ABORT
    return [[picture.at(xx, yy) for xx in range(x, x + w)] for yy in range(y, y + h)]


def refusal_over_progress(alerts):
    """The refusal's alert over the progress window that opened before the
    checks: stacked above it and given the keys unasked; the window beneath
    draws its Abort greyed (its uncovered rows unlike the running mixdown's)
    and a click there is not taken (the alert stays, in front). Answered
    by Return; the progress window then closes."""
    what = "the alert that the disk is too full"
    alert = job.wait_for(what, alerts.find, 60)
    progress = job.window(PROGRESS)
    if progress is None:
        job.fail("no progress window shows beneath the refusal (it opens before the checks)")
        job.dismiss_alert(alerts, what, "mixdown-fulldisk.png")
        return
    screen.above_and_active(alert, progress, "the refusal's alert", "the progress window")
    # The rows of the button below the alert's frame (its border a few
    # pixels past the client).
    below = job.origin(alert)[1] + int(re.search(r"HEIGHT=(\d+)", job.run(
        "xdotool", "getwindowgeometry", "--shell", alert).stdout).group(1)) + 6 - job.origin(progress)[1]
    covered = abort_pixels(progress, "progress-covered")
    rows = [r for r in range(ABORT[3]) if ABORT[1] + r >= below]
    if not rows:
        print("NOTE: the alert covers the whole Abort button beneath it; its look is not compared", flush=True)
    elif running_abort and all(covered[r] == running_abort[0][r] for r in rows):
        job.fail("the progress window's Abort is drawn as while it runs, under the refusal's alert")
    if rows:
        job.click(progress, ABORT[0] + ABORT[2] // 2, ABORT[1] + rows[len(rows) // 2])
        time.sleep(1)
        if alerts.find() != alert or job.window(PROGRESS) != progress:
            job.fail("a click on the Abort beneath the refusal's alert was taken")
    job.dismiss_alert(alerts, what, "mixdown-fulldisk.png")


def shot(name):
    time.sleep(0.6)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, name))


def read(path):
    """libsndfile's reading: (frames x channels float64, rate, subtype)."""
    import soundfile
    data, rate = soundfile.read(path, dtype="float64", always_2d=True)
    return data, rate, soundfile.info(path).subtype


def time_reference(path):
    """The time reference exiftool reads in the file's iXML."""
    found = job.run("exiftool", "-s3", "-BwfxmlBextBwfTimeReferenceLow", path, timeout=60).stdout.strip()
    return int(found) if found.isdigit() else None


def open_dialog(main):
    job.activate(main)
    return job.menu(main, "fu", DIALOG)


def export(main, folder, alerts, choose=None):
    """The dialog's choice clicked (a radio button's name), OK: the new
    file's name, once it is written to its end."""
    before = set(os.listdir(folder))
    dialog = open_dialog(main)
    if choose:
        job.click_view(dialog, job.skin_places("VXAudioMixdown"), choose)
        time.sleep(0.3)
    job.activate(dialog)
    job.keys("Return")

    def made():
        new = [f for f in os.listdir(folder) if f.endswith(".wav") and f not in before]
        return new[0] if new and job.window(DIALOG) is None and job.window(PROGRESS) is None else None

    name = job.wait_for("the mixdown in the project folder", made)
    job.wait_for("the mixdown %s finished" % name, lambda: job.finished_wave(os.path.join(folder, name)))
    if alerts.find():
        job.fail("the mixdown %s was told as a failure" % name)
    return name


def session(version):
    import numpy as np
    home = os.path.join(job.work, "home")
    keysjob.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-mixdownwalk-none-%d" % os.getpid())
    job.step("a take after the record data")
    program, main, alerts, folder = job.start_new_project(version, env, "Show")
    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    for field, text in job.RECORD_DATA:
        meta.type_field(panel, places, field, text)
    job.activate(main)
    headers.INPUTS = INPUTS
    _, rows = headers.look(main, "headers", "the new project", ["normal"] * INPUTS)
    commands.record_on_first_track(main, rows)
    time.sleep(3)
    commands.stop_recording(main, folder)
    commands.close_alerts(main, version)
    audio = os.path.join(folder, "Audio")
    take = os.path.join(audio, "Track 001_01.wav")
    job.check_record_data([take])
    # exiftool reads them so too, in the bext chunk and the iXML's copy.
    said = meta.exif(take)
    for key, want in (("RIFF:Description", job.DESCRIPTION), ("XML:BwfxmlBextBwfDescription", job.DESCRIPTION),
                      ("RIFF:Originator", job.ORIGINATOR), ("XML:BwfxmlBextBwfOriginator", job.ORIGINATOR)):
        if said.get(key) != want:
            job.fail("exiftool reads the take's %s as %r, not %r" % (key, said.get(key), want))

    job.step("the dialog, cancelled")
    dialog = open_dialog(main)
    shot("mixdown-dialog.png")
    job.activate(dialog)
    job.keys("Escape")
    job.wait_for("the dialog to close", lambda: job.window(DIALOG) is None, 30)
    if any(f.endswith(".wav") for f in os.listdir(folder)) or alerts.find():
        job.fail("a cancelled mixdown dialog wrote %s or told something" % os.listdir(folder))

    job.step("the whole project")
    name = export(main, folder, alerts)
    if name != "Show.wav":
        job.fail("the first mixdown is %s, not Show.wav" % name)
    whole, rate, subtype = read(os.path.join(folder, name))
    recorded, _, _ = read(take)
    # The take's file holds its pre-record ahead of the take's event.
    sounded = recorded[len(recorded) - len(whole):, 0] if len(whole) <= len(recorded) else recorded[:, 0]
    sox = job.run("soxi", "-s", os.path.join(folder, name)).stdout.strip()
    print("whole: %d frames (sox %s), %d Hz, %s; the take %d frames" % (len(whole), sox, rate, subtype,
                                                                      len(recorded)), flush=True)
    if (whole.shape[1], rate, subtype, sox) != (2, RATE, "PCM_24", str(len(whole))):
        job.fail("Show.wav: %d channels at %d Hz, %s, sox %s frames: not stereo 24-bit 44.1 kHz" %
                 (whole.shape[1], rate, subtype, sox))
    elif len(whole) < RATE or len(whole) >= len(recorded):
        job.fail("Show.wav holds %d frames against the take's %d" % (len(whole), len(recorded)))
    else:
        worst = np.abs(whole - sounded[:, None] * job.CENTRE_GAIN).max() / LSB
        if worst > 1:
            job.fail("Show.wav is %.1f steps off the take at the centre's gain" % worst)
    job.check_mixdown_names(os.path.join(folder, name), "Show")
    if time_reference(os.path.join(folder, name)) != 0:
        job.fail("exiftool reads Show.wav's time reference as %s, not 0" % time_reference(os.path.join(folder, name)))

    job.step("while the project plays")
    job.activate(main)
    job.keys("space")
    time.sleep(1)
    name = export(main, folder, alerts)
    played, _, _ = read(os.path.join(folder, name))
    if name != "Show-01.wav" or not np.array_equal(played, whole):
        job.fail("the mixdown while playing is %s, %s the first one" %
                 (name, "the same as" if np.array_equal(played, whole) else "not the same as"))

    job.step("the cycle range")
    bar = scale.bar_places()
    scale.type_into_bar(main, bar, "cycleLeftTime", "0:00:00.500")
    scale.type_into_bar(main, bar, "cycleRightTime", "0:00:00.750")
    name = export(main, folder, alerts, "exportCycle")
    cycle, _, _ = read(os.path.join(folder, name))
    start = RATE // 2
    print("cycle: %s, %d frames" % (name, len(cycle)), flush=True)
    if name != "Show-02.wav" or len(cycle) != RATE // 4:
        job.fail("the cycle's mixdown is %s of %d frames, not Show-02.wav of %d" % (name, len(cycle), RATE // 4))
    elif not np.array_equal(cycle, whole[start:start + len(cycle)]):
        apart = np.nonzero((cycle != whole[start:start + len(cycle)]).any(axis=1))[0]
        job.fail("the cycle's mixdown is not the whole one's from frame %d: %d frames apart, the first %s" %
                 (start, len(apart), list(apart[:4])))
    if time_reference(os.path.join(folder, name)) != start:
        job.fail("exiftool reads the cycle's time reference as %s, not %d" %
                 (time_reference(os.path.join(folder, name)), start))

    job.step("a long mixdown aborted, a second one asked for meanwhile")
    # Three hours: the optimised build renders ten minutes in the time
    # the walk takes to ask for a second mixdown.
    scale.type_into_bar(main, bar, "cycleRightTime", "3:00:00.000")
    before = sorted(os.listdir(folder))
    # Asked for by the mouse, as again while it runs (the main window cannot
    # be made active then): the main window's File menu clicked, the
    # mixdown's item by its letter.
    # The keys wait for the menu: given before it shows, they went to the
    # main window.
    shown = job.shown_windows()
    job.click(main, 20, 10)
    job.popup_since(shown, "the File menu open after the click")
    job.keys("Down", "u")
    dialog = job.wait_for("the dialog from the clicked File menu", lambda: job.window(DIALOG), 30)
    job.activate(dialog)
    job.keys("Return")
    progress = job.wait_for("the progress window", lambda: job.window(PROGRESS), 60)
    shot("mixdown-progress.png")
    running_abort.append(abort_pixels(progress, "progress-running"))
    job.click(main, 20, 10)
    job.keys("Down", "u")
    time.sleep(1)
    if job.window(PROGRESS) is None:
        # Rendered whole before the second ask: neither the refusal nor
        # the abort can be seen in this run (said, not failed).
        print("NOTE: the long mixdown ended before a second was asked for; its abort is not tried", flush=True)
        second = job.window(DIALOG)
        if second is not None:
            job.activate(second)
            job.keys("Escape")
            job.wait_for("the second dialog to close", lambda: job.window(DIALOG) is None, 30)
    else:
        if job.window(DIALOG) is not None:
            job.fail("a second mixdown dialog opened while the first mixdown ran")
        job.activate(progress)
        job.keys("Escape")
        job.wait_for("the progress window to close", lambda: job.window(PROGRESS) is None, 60)
        time.sleep(1)
        if sorted(os.listdir(folder)) != before or alerts.find() or job.window(DIALOG) is not None:
            job.fail("after the abort the folder holds %s (before %s), an alert %s, a dialog %s" %
                     (sorted(os.listdir(folder)), before, alerts.find(), job.window(DIALOG)))
    job.activate(main)
    job.keys("ctrl+s")
    time.sleep(1)
    if job.menu_quit(main, program) != 0:
        job.fail("the program did not end cleanly")

    job.step("a full disk")
    small = os.path.join(job.work, "Small")
    os.makedirs(small)
    if job.run("mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", small).returncode != 0:
        print("NOTE: no tmpfs can be mounted here; a full disk is not tried", flush=True)
        return
    job.mounts.insert(0, small)
    shutil.copytree(audio, os.path.join(small, "Audio"))
    shutil.copy(os.path.join(folder, "Show.vxpr"), small)
    program = job.start_program(env, os.path.join(small, "Show.vxpr"))
    main = alerts.main = job.wait_for("the main window", lambda: job.main_window_of(version))
    # The project's folder moved: the new one is taken (the default).
    job.dismiss_alert(alerts, "the question where the project's folder is", None)
    job.wait_for("the copied project", lambda: job.project_window(version + " - Show"))
    log = os.path.join(job.work, "program.log")
    logged = os.path.getsize(log)
    dialog = open_dialog(main)
    job.activate(dialog)
    job.keys("Return")
    refusal_over_progress(alerts)
    job.wait_for("the progress window to close", lambda: job.window(PROGRESS) is None, 60)
    with open(log, errors="replace") as said:
        said.seek(logged)
        told = [line for line in said.read().splitlines() if line.startswith("alert: ")]
    if told != ["alert: " + FULL_DISK]:
        job.fail("the full disk was told as %s" % told)
    if any(f.endswith(".wav") for f in os.listdir(small)):
        job.fail("the refused mixdown left %s" % os.listdir(small))
    # The answer about the folder changed the project: Quit asks to save.
    job.quit_saving(main, program, version)


if __name__ == "__main__":
    job.run_window_test(session)
