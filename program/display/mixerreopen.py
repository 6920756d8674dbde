#!/usr/bin/env python3
"""The mixer window closed and opened again on a laptop's screen: back
below the transport bar as at its first opening, and made taller by the
user.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 and -s 1280x800 in the tests; any size by hand) on the audio
device layer's dummy driver with 8 inputs (8 tracks), and drives it only
through X input (xdotool; the window helpers are mainjob.py's, the
window's geometry and fader mixerscreen.py's):

  a new project; Devices / Mixer: the window lies below the transport bar
  (its Record button shows) within the screen, the first strip's fader in
  sight, the project's note of its tracks without an output (shown for
  8 s before the mixer opened) moved clear of the window and its title
  bar; Ctrl+W closes it, Devices / Mixer opens it again: at the same
  place and height, the fader where it was; where the screen cut its
  strips short, the window's size hints let it grow (its maximum height
  above its height), and a double click on its title bar (the window
  manager's maximise) makes it taller, within the screen: the first
  strip's fader longer (read from the pictures: its meter's ground), by
  no more than the window grew; a second double click restores it, as
  low as before, the fader as short again.
  The pictures stay in the test's folder (VD_KEEP_RUN keeps them).
Usage: mixerreopen.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import transportkeys  # noqa: E402  the dummy driver's settings
import mixerscreen as screen  # noqa: E402  the window's geometry, its fader
import outputredo as redo  # noqa: E402  the note of the tracks without an output

INPUTS = 8
# How long the new project's note of its tracks without an output shows.
NOTE_SECONDS = 8


def maximum_height(wid):
    """The maximum height the window's size hints give, or None without one."""
    out = job.run("xprop", "-id", wid, "WM_NORMAL_HINTS").stdout
    found = re.search(r"program specified maximum size: (\d+) by (\d+)", out)
    return int(found.group(2)) if found else None


def wm_state(wid):
    """The window manager's state of the window (_NET_WM_STATE), as xprop tells it."""
    return job.run("xprop", "-id", wid, "_NET_WM_STATE").stdout.strip()


def settled(wid, what, unlike=None, limit=60):
    """The window's geometry and size hints once both held still for two
    seconds (the window system's answers and the program's fit done: on a
    loaded machine they come late, each answer fitted again), and the
    geometry other than unlike where given: (geometry, maximum height)."""
    seen = [None, 0.0]

    def still():
        now = (screen.geometry(wid), maximum_height(wid))
        if now != seen[0]:
            seen[:] = [now, time.monotonic()]
            return None
        if unlike is not None and now[0] == unlike:
            return None
        return now if time.monotonic() - seen[1] >= 2.0 else None

    return job.wait_for(what, still, limit)


def double_click_title(wid, now, what):
    """A double click on the title bar above the window at geometry now,
    and the geometry once it settled other than now (as it is, after 30 s)."""
    job.run("xdotool", "mousemove", str(now[0] + now[2] // 2), str(max(1, now[1] - 10)))
    time.sleep(0.3)
    job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    try:
        return settled(wid, what, now, 30)[0]
    except RuntimeError:
        return screen.geometry(wid)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def opened(main, what, shot):
    """The mixer opened by Devices / Mixer and settled, pictured: (window,
    geometry, fader row, picture)."""
    mixer = job.menu(main, "dm", "Mixer")
    where, _ = settled(mixer, "the %s mixer to settle" % what)
    job.screen_picture(shot)
    picture = headers.Picture(mixer, what)
    row = screen.handle_row(picture)
    if row is None:
        job.fail("the first strip's fader does not show in the %s mixer" % what)
    if screen.record_middle(main) is None:
        job.fail("the %s mixer (%d, %d, %d x %d) covers the transport bar's Record button" % (what, *where))
    return mixer, where, row, picture


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-mixerreopen-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Reopen")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Reopen"))
    titled = time.monotonic()
    job.activate(main)
    time.sleep(0.5)
    if screen.record_middle(main) is None:
        job.fail("no Record button in the project window's transport bar")
    size = [int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split()]

    mixer, first, first_row, _ = opened(main, "first", "reopen-first.png")
    # The new project's note (its tracks without an output, 8 s) opened
    # before the mixer took its place: under it where they meet (the note
    # is the project window's, stacked with it), Record in sight (opened
    # checks that).
    shown = screen.notes()
    notes = [place for _, place in shown]
    print("messages: %s, mixer at %s" % (notes, first))
    if not notes and time.monotonic() - titled < NOTE_SECONDS:
        job.fail("no note of the tracks without an output while the mixer opened")
    elif not notes:
        # A loaded machine opened the mixer after the note's time: the note
        # is judged by the program's log (it was told), its place not.
        if not job.told(redo.NOTE):
            job.fail("the program told no note of the tracks without an output")
        print("NOTE: the mixer opened %.1f s after the project, the note had gone" % (time.monotonic() - titled),
              flush=True)
    for wid, note in shown:
        if overlap(note, (first[0], first[1] - 24, first[2], first[3] + 24)) and not screen.above(mixer, wid):
            job.fail("the note (%d, %d, %d x %d) lies over the mixer" % note)
    x, y, width, height = first
    if y + height > size[1] or x + width > size[0] or y < 0:
        job.fail("the mixer window (%d, %d, %d x %d) leaves the %d x %d screen" % (*first, *size))

    job.activate(mixer)
    job.keys("ctrl+w")
    try:
        job.wait_for("the mixer closed", lambda: not job.window("Mixer"), 10)
    except RuntimeError:
        job.fail("Ctrl+W did not close the mixer")
    time.sleep(0.5)
    mixer, again, again_row, again_picture = opened(main, "reopened", "reopen-again.png")
    if again[1] != first[1] or again[3] != first[3]:
        job.fail("reopened at (%d, %d, %d x %d), first at (%d, %d, %d x %d)" % (*again, *first))
    if again_row != first_row:
        job.fail("the reopened strips show their fader at row %s, first at %s" % (again_row, first_row))

    cut_short = maximum_height(mixer)
    if cut_short is not None and cut_short > again[3]:
        # The window manager maximises on a double click on the title bar.
        taller = double_click_title(mixer, again, "the maximised mixer")
        job.screen_picture("reopen-taller.png")
        if taller[3] <= again[3]:
            job.fail("maximised, the mixer stays %d high" % taller[3])
        if taller[1] < 0 or taller[1] + taller[3] > size[1]:
            job.fail("maximised, the mixer (%d, %d, %d x %d) leaves the screen" % (*taller, ))
        picture = headers.Picture(mixer, "taller")
        if screen.handle_row(picture) is None:
            job.fail("the first strip's fader does not show in the taller mixer")
        # The faders take the room: longer by what the window grew, at
        # most (the strips' natural height within the screen).
        before, after = screen.fader_length(again_picture), screen.fader_length(picture)
        print("fader length: %d, maximised %d (window %d, then %d high)" % (before, after, again[3], taller[3]))
        if after <= before or after - before > taller[3] - again[3]:
            job.fail("maximised %d higher, the fader went from %d to %d pixels" % (taller[3] - again[3], before, after))
        # Restored by a second double click: as low as before, the fader
        # as short again.
        restored = double_click_title(mixer, taller, "the restored mixer")
        if restored[3] == taller[3] and "MAXIMIZED" in wm_state(mixer):
            # The window manager missed the double click (seen once under
            # CI's load: still maximised in its own state, so the program
            # was never asked): given once more, and said.
            print("the window manager kept the mixer maximised (%s): the double click given once more" %
                  wm_state(mixer))
            restored = double_click_title(mixer, taller, "the restored mixer")
        job.screen_picture("reopen-restored.png")
        length = screen.fader_length(headers.Picture(mixer, "restored"))
        print("restored: window %d high, fader %d" % (restored[3], length))
        if restored[3] != again[3] or length != before:
            job.fail("restored, the mixer is %d high (before %d), its fader %d (before %d)" %
                     (restored[3], again[3], length, before))
    elif size[1] < 900:
        job.fail("the mixer on a %d high screen cannot grow (its maximum height %s, its height %d)" %
                 (size[1], cut_short, again[3]))

    job.activate(main)
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
