#!/usr/bin/env python3
"""The transport's wind keys held in a new, empty project.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs, and drives it only through
X input (xdotool; the window helpers are mainjob.py's, the transport bar's
places transportbar.py's, the settled time display reopenstate.py's):

  a new project: the bar's time display settles at zero; keypad + held:
  the display leaves zero; held again, and once more with Shift (fast
  forward): each time it moves on from where the last wind left it (the
  second wind used to stay where the first ended); Enter starts playback
  and keypad + held winds from there (the wind stops playback: the display
  settles); keypad - held: it moves back; Shift with keypad - held long
  enough: back at zero, the same pixels as the new project's display (a
  rewind stops at zero); Ctrl with keypad + and then Ctrl with keypad -
  tapped: a nudge off zero and back; keypad + held and Stop (keypad 0)
  pressed: the wind ends where it got to (it used to go back to zero), a
  second Stop stays there; keypad + held and Space pressed: the
  wind ends and playback runs (Space stops it); every track armed, keypad
  + held and the record key (keypad *) pressed: the takes arrive (the
  other key's press used to be lost with the wind), the stop key. Quit.

The time display is compared in the window's own pixels (a change shows as
other pixels; zero as the first picture's). The pictures after the winds
and while recording stay in the test's folder (VD_KEEP_RUN keeps it).
Usage: windkeys.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import reopenstate  # noqa: E402  the bar's place, the settled display
import transportbar as bar  # noqa: E402  the time display's pixels
import transportkeys  # noqa: E402  the dummy driver's settings, a held key

INPUTS = 2


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-windkeys-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Wind")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Wind"))
    job.activate(main)
    time.sleep(0.5)
    place, top = reopenstate.the_bar(main)
    zero = reopenstate.settled_display(main, place, top, "the new project")

    def held(key, seconds, what):
        job.activate(main)
        transportkeys.hold(key, seconds)
        return reopenstate.settled_display(main, place, top, what)

    def pressed(key, what):
        job.activate(main)
        job.keys(key)
        return reopenstate.settled_display(main, place, top, what)

    def while_winding(key):
        """The key pressed while keypad + is held."""
        job.activate(main)
        before = bar.region(main, place, top)
        job.run("xdotool", "keydown", "--clearmodifiers", "KP_Add")
        try:
            # The key comes once the wind shows: a fixed hold let a loaded
            # program take the press of keypad + and the key back to back,
            # the wind having moved nothing.
            job.wait_for("the wind under the held keypad +",
                         lambda: not (bar.region(main, place, top) == before).all())
            time.sleep(0.2)
            job.keys(key)
            time.sleep(0.2)
        finally:
            job.run("xdotool", "keyup", "KP_Add")

    # Three winds forwards, each from where the last one ended.
    shown = zero
    for key, what in (("KP_Add", "the first wind"), ("KP_Add", "the second wind"),
                      ("shift+KP_Add", "the fast wind")):
        after = held(key, 1.0, what)
        if (after == shown).all():
            job.fail("%s (%s held) left the time display where it was" % (what, key))
        shown = after
    # Playing, a wind moves on from where playback got to and stops it.
    job.activate(main)
    job.keys("KP_Enter")
    time.sleep(1.0)
    after = held("KP_Add", 1.0, "the wind while playing")
    if (after == shown).all():
        job.fail("the wind while playing left the time display where it was")
    shown = after
    job.screen_picture("wound.png")
    # Back: a rewind moves the display, a fast one held long enough stops
    # by itself at zero.
    after = held("KP_Subtract", 0.5, "the rewind")
    if (after == shown).all():
        job.fail("the rewind (KP_Subtract held) left the time display where it was")
    after = held("shift+KP_Subtract", 6.0, "the fast rewind")
    if not (after == zero).all():
        job.fail("the fast rewind did not end at zero")
    # Ctrl with the keys nudges: off zero and back.
    if (pressed("ctrl+KP_Add", "the nudge right") == zero).all():
        job.fail("Ctrl with keypad + did not nudge the position")
    if not (pressed("ctrl+KP_Subtract", "the nudge left") == zero).all():
        job.fail("Ctrl with keypad - did not nudge the position back to zero")
    # Stop (keypad 0) pressed while keypad + is held ends the wind where it
    # got to, as Stop during a wind does (it used to go back to zero); a
    # second Stop stays there.
    while_winding("KP_0")
    stopped = reopenstate.settled_display(main, place, top, "the Stop while winding")
    if (stopped == zero).all():
        job.fail("Stop pressed while keypad + was held sent the position back to zero")
    if not (pressed("KP_0", "the second Stop") == stopped).all():
        job.fail("a second Stop after the one that ended the wind moved the position")
    job.screen_picture("stopped-while-winding.png")
    # Another transport key pressed while a wind key is held ends the wind
    # and does what it does: Space plays (the display keeps moving after the
    # wind), the record key records (the takes arrive).
    while_winding("space")
    first = bar.region(main, place, top)
    time.sleep(1.0)
    if (bar.region(main, place, top) == first).all():
        job.fail("Space pressed while keypad + was held did not start playback")
    job.activate(main)
    job.keys("space")
    reopenstate.settled_display(main, place, top, "the stop after Space while winding")
    job.activate(main)
    job.keys("r")
    audio = os.path.join(folder, "Audio")
    project = os.path.join(folder, "Wind.vxpr")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0

    def takes():
        return len([f for f in os.listdir(audio) if f.endswith(".wav")]) if os.path.isdir(audio) else 0

    while_winding("KP_Multiply")
    job.wait_for("the takes of the record key pressed while keypad + was held", lambda: takes() >= INPUTS)
    job.screen_picture("recording.png")
    job.activate(main)
    job.keys("KP_0")
    job.wait_for("the save after the recording",
                 lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    print("winds: forward three times, while playing, back to zero; nudges off zero and back; "
          "Stop pressed while winding stays where the wind got to; "
          "Space and the record key pressed while winding play and record", flush=True)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the run ended with %d" % status)


if __name__ == "__main__":
    job.run_window_test(session)
