#!/usr/bin/env python3
"""A take's header the disk refuses while recording, as the user meets it.

Runs the built program on the display it is given (scripts/xvfb-run) on the
dummy driver with 2 counter inputs (transportkeys.py's settings) and two of
the program's test switches (program/main.cpp): VD_TEST_TAKE_FRAMES makes
every take continue in a new file after three seconds, as at its format's
largest size, and VD_TEST_REFUSE_HEADERS refuses every header rewrite while
a file of the run's exists, as a full copy-on-write disk refuses it. Driven
only through X input (the window helpers are mainjob.py's):

  a new project through the folder dialog; every track armed ("r"); the
  refusing file made; the record key (keypad *); the split comes while the
  disk refuses: the program tells it in a notice (the takes record on),
  naming the split's files, pictured; the refusing file removed (the disk
  has room again); a second later the stop key (keypad 0) in the main
  window while the notice may still show, the project pictured; Quit.
  (The first file holds the pre-record too, so the first split comes
  soon after the record key.)

The program's log shows the notice once; every take file states all the
whole frames it holds (the split's old files finished once there was
room), the notice's text agrees in number with the files it names ("the
takes are finished ..." for two or more), and libsndfile reads each track's two files as its input's counter
without a frame missing or repeated across the split (silent only for the
losses the program told: a loaded machine's skipped samples). The pictures stay in
the run's folder (VD_KEEP_RUN). Usage: refusedheader.py PROGRAM
"""
import os
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import killedrecording as killed  # noqa: E402  a take's stated and held frames
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the counter's check

INPUTS = 2
SPLIT_SECONDS = 3
# "the header of" one take, "the headers of" two or more
NOTICE = "notice: Recording: the disk refused to finish the header"


def log_text():
    path = os.path.join(job.work, "program.log")
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def notices():
    return [line for line in log_text().splitlines() if line.startswith(NOTICE)]


def wav_files(audio):
    return sorted(f for f in os.listdir(audio) if f.endswith(".wav")) if os.path.isdir(audio) else []


def new_project_armed(version, name, inputs, **switches):
    """The program on the dummy driver with counter inputs and the test
    switches given, a new project of the name made through the folder
    dialog, every track armed ("r"): the program, its main window, the
    project's file, its audio folder and the file's time then."""
    home = os.path.join(job.work, "home")
    keysjob.settings(home, inputs)
    env = job.dummy_environment(home, "vd-%s-none-%d" % (name.lower(), os.getpid()))
    env.update(switches)
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, name)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - " + name))
    project = os.path.join(folder, name + ".vxpr")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    job.keys("r")
    return program, main, project, os.path.join(folder, "Audio"), saved


def stop_and_quit(program, main, project, saved):
    """The stop key (keypad 0) in the main window, the save that follows
    it waited for, the project pictured ("stopped.png"), then Quit."""
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the recording",
                 lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "stopped.png"))
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the run ended with %d" % status)


def session(version):
    refusing = os.path.join(job.work, "refusing")
    program, main, project, audio, saved = new_project_armed(
        version, "Refused", INPUTS, VD_TEST_REFUSE_HEADERS=refusing,
        VD_TEST_TAKE_FRAMES=str(SPLIT_SECONDS * keysjob.RATE))
    open(refusing, "w").close()
    job.keys("KP_Multiply")
    # The split comes after three seconds; its old files' headers are
    # refused on the worker thread, and the idle step tells them.
    notice = job.wait_for("the notice of the refused headers", lambda: job.notice_of(version, main), 60)
    job.wait_for("the notice naming both tracks' first files",
                 lambda: any(all('"Track %03d_01.wav"' % t in line for t in range(1, INPUTS + 1))
                             for line in notices()), 30)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "refusednotice.png"))
    job.run("import", "-window", notice, os.path.join(job.work, "refusednotice-window.png"))
    os.remove(refusing)
    time.sleep(2.5)  # the retry about once a second
    stop_and_quit(program, main, project, saved)

    told = notices()
    print("told:\n  " + "\n  ".join(told), flush=True)
    alerts = [line for line in log_text().splitlines() if line.startswith("alert: ")]
    if alerts:
        job.fail("alerts after the disk had room again: %s" % alerts)
    # Each telling agrees in number with the files it names.
    for line in told:
        many = line.count('.wav"') > 1
        wording = ("the headers of ", "the takes are finished") if many else ("the header of ", "the take is finished")
        if not all(words in line for words in wording):
            job.fail("a notice naming %s file(s) does not read %s: %s"
                     % ("several" if many else "one", " / ".join(wording), line))
    # Each telling names every file still waiting: the first split's files
    # stay named while they are.
    first = ['"Track %03d_01.wav"' % t for t in range(1, INPUTS + 1)]
    for line in told:
        if any(name in line for name in first) and not all(name in line for name in first):
            if line is not told[0]:
                job.fail("a notice names only some of the first split's files: %s" % line)
    files = [f for f in wav_files(audio) if killed.stated_and_held(os.path.join(audio, f))[1] > 0]
    print("files: %s" % files, flush=True)
    import soundfile
    # A loaded machine may skip samples (or hold processing still) while
    # the takes record: the program tells each loss, the takes hold silence
    # there, and the counter goes on after it as many frames later.
    losses = keysjob.reported_losses(0)
    for track in range(1, INPUTS + 1):
        mine = [f for f in files if f.startswith("Track %03d_" % track)]
        if len(mine) < 2:
            job.fail("track %d has %d take files, not the split's two or more: %s" % (track, len(mine), mine))
            continue
        paths = [os.path.join(audio, name) for name in mine]
        for name, path in zip(mine, paths):
            stated, held = killed.stated_and_held(path)
            if stated != held:
                job.fail("%s states %d of the %d whole frames it holds" % (name, stated, held))
            info = soundfile.info(path)
            if info.samplerate != keysjob.RATE or info.subtype != "PCM_24":
                job.fail("%s is %s at %d, not 24-bit at %d" % (name, info.subtype, info.samplerate, keysjob.RATE))
                paths = None
        # The files joined: the input's counter without a frame missing or
        # repeated across the split, silent only where a loss was told.
        read = keysjob.counter_with_gaps(paths, track) if paths else None
        if read and len(read[0]) != losses:
            job.fail("track %d's files hold %d runs of silence %s, the program reported %d losses" %
                     (track, len(read[0]), read[0], losses))


if __name__ == "__main__":
    job.run_window_test(session)
