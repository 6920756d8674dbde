#!/usr/bin/env python3
"""A recording session walked as an engineer does it, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver, whose 2 inputs carry the counter signal
(transportkeys.py's settings), and drives it only through X input (xdotool;
the window helpers are mainjob.py's):

  a new project through the folder dialog; both tracks armed ("r"); a take
  recorded with the record key and stopped; Undo (Ctrl+Z) takes it off its
  tracks, and a take recorded after it, the ruler clicked while it records
  (the position stays, the status line tells why: ruler-click-recording.png); the left locator set at zero, the
  right one where a play stopped, the cycle switched on and a recording
  made from the left locator (this edition records as a tape machine: the
  punch-in switches the cycle off and the take runs on); both locators set
  again, the transport bar's Punch In and Punch Out switched on and the
  project played from zero: the takes begin at the left locator and end at
  the right one by themselves while the transport plays on; saved
  (Ctrl+S), quit, and the program started again with the project's path;
  the record panel with its remaining time.

Then libsndfile (python3-soundfile) reads the takes: every take its own
input's counter without a frame missing or repeated, the takes of one
recording from the same device frame to the same end, the punched one
ending at the right locator; the saved project names them (an undone take
stays in the pool, for Redo). Pictures of each step are kept in the run's
folder for a person to look at (VD_KEEP_RUN).
Usage: recordwalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the track rows in the window's picture
import transportbar as bar  # noqa: E402  the transport bar's places in the window's picture
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the takes' checks

INPUTS = 2
AREA_LEFT = 200  # right of the header column: the event display


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name))


def sizes(audio, number):
    return sorted((t, os.path.getsize(p)) for t, p in keysjob.takes_of(audio, number).items())


def play_for(seconds):
    """Play (the keypad's Enter) for the seconds, then Stop (keypad 0)."""
    job.keys("KP_Enter")
    time.sleep(seconds)
    job.keys("KP_0")
    time.sleep(0.5)


def record(main, audio, number, seconds, project, what, during=None):
    """The record key, the takes of the recording awaited, seconds more
    (and what is to be done during it), the stop key, the save after the
    recording awaited."""
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("the takes of %s" % what, lambda: len(keysjob.takes_of(audio, number)) >= INPUTS)
    time.sleep(seconds)
    shot("recording%d.png" % number)
    if during:
        during()
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after %s" % what, lambda: os.path.exists(project) and os.path.getmtime(project) > saved)


def session(version):
    home = os.path.join(job.work, "home")
    keysjob.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-recordwalk-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Walk")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Walk"))
    project = os.path.join(folder, "Walk.vxpr")
    audio = os.path.join(folder, "Audio")
    job.activate(main)
    job.keys("r")

    # A take, then Undo: it goes off its tracks; a take recorded after it.
    record(main, audio, 1, 2, project, "the first recording")
    job.activate(main)
    job.keys("ctrl+z")
    time.sleep(1)
    shot("undone.png")
    job.keys("KP_Decimal")

    def ruler_click():
        """A click into the ruler (right above the first row) mid-take: the
        position stays where the recording runs, the takes grow on (their
        counter is checked whole below) and the status line tells why."""
        rows = headers.Picture(main, "rows-recording").rows()
        if not rows:
            job.fail("no track rows while recording")
        before = sizes(audio, 2)
        job.click(main, AREA_LEFT + 40, rows[0][0] - 10)
        time.sleep(0.4)
        shot("ruler-click-recording.png")
        job.wait_for("the takes to grow on after the ruler click",
                     lambda: all(a < b for (_, a), (_, b) in zip(before, sizes(audio, 2))), 20)

    record(main, audio, 2, 2, project, "the recording after Undo", ruler_click)

    # The cycle: left locator at zero, the right one where a play of two
    # and a half seconds stopped, switched on; recorded from the left
    # locator across its end (about two laps).
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.keys("ctrl+KP_1")
    play_for(2.5)
    job.keys("ctrl+KP_2")
    job.keys("KP_Divide", "KP_1")
    time.sleep(0.5)
    shot("cycle.png")
    # This edition records as a tape machine does: the punch-in switches
    # the cycle off (pictured in recording3.png), and the take runs on.
    record(main, audio, 3, 5, project, "the cycle recording")

    # Punch in and out at the locators: the left one where a play of one
    # second stopped, the right one a second and a half later; both
    # switches on in the transport bar; started from zero, the recording
    # begins at the left locator and ends at the right one by itself.
    job.keys("KP_Decimal")
    time.sleep(0.5)
    play_for(1.0)
    job.keys("ctrl+KP_1")
    shot("punch-left.png")
    play_for(1.5)
    shot("punch-played.png")
    job.keys("ctrl+KP_2")
    places = job.skin_places("TransportBar")
    bar.middle_of_record[0] = bar.red_middle(main, places["record"])
    record_place = places["record"]
    top = bar.middle_of_record[0][1] - (record_place[1] + record_place[3] // 2)
    for switch in ("punchIn", "punchOut"):
        x, y, w, h = places[switch]
        job.click(main, x + w // 2, top + y + h // 2)
        time.sleep(0.3)
    job.activate(main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    shot("punch.png")
    saved = os.path.getmtime(project)
    # The files of the next takes are made ready beforehand (a header): the
    # punch-in is seen when they grow.
    job.wait_for("the files of the next takes", lambda: len(keysjob.takes_of(audio, 4)) == INPUTS, 30)
    ready = sizes(audio, 4)
    job.keys("KP_Enter")
    job.wait_for("the takes of the punched recording to grow",
                 lambda: len(ready) == INPUTS and all(a < b for (_, a), (_, b) in zip(ready, sizes(audio, 4))), 30)

    # Punched out by itself at the right locator while the transport plays
    # on: the takes stop growing (they are finished and the project saved
    # once the transport stops).
    def still():
        before = sizes(audio, 4)
        time.sleep(1.0)
        return sizes(audio, 4) == before

    job.wait_for("the punched takes to stop growing while the transport plays", still, 30)
    shot("punched.png")
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the punched recording",
                 lambda: os.path.exists(project) and os.path.getmtime(project) > saved, 30)
    for switch in ("punchIn", "punchOut"):
        x, y, w, h = places[switch]
        job.click(main, x + w // 2, top + y + h // 2)
        time.sleep(0.3)

    # Saved, quit, started again with the project's path.
    job.activate(main)
    saved = os.path.getmtime(project)
    job.keys("ctrl+s")
    try:
        job.wait_for("the save", lambda: os.path.getmtime(project) > saved, 10)
    except RuntimeError:
        pass  # nothing was left to save
    kept = sorted(job.project_takes(project, audio))
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)
    program = job.start_program(env, project)
    reopened = job.wait_for("the reopened project's title", lambda: job.project_window(version + " - Walk"), job.LIMIT)
    time.sleep(2)
    shot("reopened.png")
    panel = job.menu(reopened, "pr", "Record Panel")
    time.sleep(1)
    job.run("import", "-window", panel, os.path.join(job.work, "recordpanel.png"))
    status = job.menu_quit(reopened, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)

    print("takes the saved project names: %s" % ", ".join(kept), flush=True)
    print("take files: %s" % ", ".join(sorted(f for f in os.listdir(audio) if f.endswith(".wav"))), flush=True)
    for number, what in ((2, "the recording after Undo"), (3, "the cycle recording"), (4, "the punched recording")):
        result = keysjob.check_recording(audio, number, INPUTS, what)
        if result:
            print("%s: %d frames (%.3f s) from %d" % (what, result[1], result[1] / keysjob.RATE, result[0]),
                  flush=True)
        if result and number == 4:
            # The left locator lies about a second in, the right one about a
            # second and a half later: the take ends at the right one.
            end = (result[0] + result[1]) / keysjob.RATE
            print("%s: ends at %.3f s" % (what, end), flush=True)
            if not 2.0 < end < 3.5:
                job.fail("%s: the take ends at %.3f s, not at the right locator (about 2.6 s)" % (what, end))
        for path in keysjob.takes_of(audio, number).values():
            if os.path.basename(path) not in kept:
                job.fail("%s: the saved project does not name %s" % (what, os.path.basename(path)))
    for path in keysjob.takes_of(audio, 1).values():
        if os.path.basename(path) in kept:
            print("NOTE: the undone take %s is still named by the project" % os.path.basename(path), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
