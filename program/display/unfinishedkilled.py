#!/usr/bin/env python3
"""Takes whose headers a full disk refused, the project saved, and the
program killed before it could try them again: the next open finishes them.

Runs the built program on the display it is given (scripts/xvfb-run) on the
dummy driver with 2 counter inputs (transportkeys.py's settings) and the
program's test switch VD_TEST_REFUSE_HEADERS (program/main.cpp: every header
rewrite refused while a file of the run's exists, as a full copy-on-write
disk refuses it). Driven only through X input (mainjob.py's helpers):

  a new project through the folder dialog; every track armed ("r"); the
  refusing file made; the record key (keypad *), the stop key (keypad 0) a
  few seconds later; the save after the stop and the alert of the refused
  headers waited for, pictured; the program killed (SIGKILL) while the disk
  still refuses; the refusing file removed; the program started again with
  the project's path.

After the kill the journal beside the project ("<project>.takes") names
both takes (the project holding them was saved, but their headers state
only the last refresh), and their headers are short. The second start
restates both headers from the journal: each take states every whole frame
it holds and libsndfile reads it as its input's counter; the journal goes
once the project holding the finished takes is saved (it is). Usage:
unfinishedkilled.py PROGRAM
"""
import os
import signal
import sys
import time

sys.argv = [sys.argv[0], sys.argv[1], ""]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import killedrecording as killed  # noqa: E402  a take's stated and held frames
import refusedheader as refused  # noqa: E402  a new project with its tracks armed
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the counter's check

INPUTS = 2
ALERT = "alert: Recording: the disk refused to finish the header"


def session(version):
    refusing = os.path.join(job.work, "refusing")
    program, main, project, audio, saved = refused.new_project_armed(
        version, "Unfinished", INPUTS, VD_TEST_REFUSE_HEADERS=refusing)
    journal = project + ".takes"
    open(refusing, "w").close()
    job.keys("KP_Multiply")
    job.wait_for("the takes and their journal", lambda: refused.wav_files(audio) and os.path.exists(journal), 60)
    time.sleep(3)  # seconds of the counter in each take
    job.activate(main)
    job.keys("KP_0")
    # The stop finishes the takes: their headers are refused, kept for the
    # retry and told once; the punch-out saves the project holding them.
    job.wait_for("the save after the recording",
                 lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    job.wait_for("the alert of the refused headers",
                 lambda: any(line.startswith(ALERT) for line in refused.log_text().splitlines()), 60)
    time.sleep(1.0)  # drawn, and the edition's ticks after the save
    job.run("import", "-window", "root", os.path.join(job.work, "refusedsaved.png"))
    # The takes recorded (the armed tracks' next takes are prepared beside
    # them, without a frame).
    takes = [f for f in refused.wav_files(audio) if killed.stated_and_held(os.path.join(audio, f))[1] > 0]
    if len(takes) != INPUTS:
        job.fail("%d take files, not one per input: %s" % (len(takes), takes))
    if not os.path.exists(journal):
        job.fail("the journal went with the save while the takes' headers were unfinished")
        return
    lines = open(journal, errors="replace").read()
    for take in takes:
        if take not in lines:
            job.fail("the journal does not name %s, whose header is unfinished: %r" % (take, lines))
    program.send_signal(signal.SIGKILL)
    program.wait()
    short = [t for t in takes if killed.stated_and_held(os.path.join(audio, t))[0] <
             killed.stated_and_held(os.path.join(audio, t))[1]]
    print("short after the kill: %s" % short, flush=True)
    if not short:
        job.fail("no take's header was short after the kill: the walk shows nothing")

    # The disk has room again; the project opened from the command line.
    os.remove(refusing)
    env = job.dummy_environment(os.path.join(job.work, "home"), "vd-unfinished-none-%d" % os.getpid())
    program = job.start_program(env, project)
    reopened = job.wait_for("the project's window", lambda: job.project_window(version + " - Unfinished"), job.LIMIT)

    def finished():
        return all(killed.stated_and_held(os.path.join(audio, t))[0] == killed.stated_and_held(os.path.join(audio, t))[1]
                   for t in takes)
    try:
        job.wait_for("every take's header restated", finished, 30)
    except RuntimeError as error:
        job.fail(str(error))
    try:
        job.wait_for("the journal to go", lambda: not os.path.exists(journal), 30)
    except RuntimeError as error:
        job.fail(str(error))
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "restated.png"))
    status = job.menu_quit(reopened, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)

    for take in takes:
        stated, held = killed.stated_and_held(os.path.join(audio, take))
        if stated <= 0 or stated != held:
            job.fail("%s states %d of the %d whole frames it holds" % (take, stated, held))
    # Each take its input's counter, silent only where a loss was told.
    losses = keysjob.reported_losses(0)
    for track in range(1, INPUTS + 1):
        mine = [os.path.join(audio, t) for t in takes if t.startswith("Track %03d_" % track)]
        if len(mine) != 1:
            job.fail("track %d has the takes %s, not one" % (track, mine))
            continue
        read = keysjob.counter_with_gaps(mine, track)
        if read and len(read[0]) != losses:
            job.fail("track %d's take holds %d runs of silence %s, the program reported %d losses" %
                     (track, len(read[0]), read[0], losses))


if __name__ == "__main__":
    job.run_window_test(session)
