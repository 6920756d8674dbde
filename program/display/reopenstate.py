#!/usr/bin/env python3
"""A project quit and opened again shows what it keeps as it was left.

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 4 inputs (4 tracks), and drives
it only through X input (xdotool; the window helpers are mainjob.py's, the
header rows trackheaders.py's, the transport bar's places
transportbar.py's):

  a new project; the record switches of tracks 1 and 2 clicked: both
  light; a click in the ruler: the transport bar's time display leaves
  zero and settles; track 3's mute switch clicked (arming and locating are
  no change to save); Ctrl+S saves (the file's time changes); Quit;
  the program started again with the project's path: the project opens,
  the time display shows the place it was saved at (the same pixels), not
  zero, track 3's mute switch lit as saved, and the four headers show no
  lit record switch (a project keeps no arm state: it never opens ready
  to record). The pictures before the
  quit and after the reopening stay in the test's folder (VD_KEEP_RUN
  keeps them).
Usage: reopenstate.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header rows, the record switch
import transportbar as bar  # noqa: E402  the transport bar's places
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 4
ARMED = (0, 1)
MUTED = 2  # track 3
# A place in the ruler: right of the track headers, above the first one.
RULER_X = 640
RULER_ABOVE = 14


def the_bar(main):
    """The time display's place and the bar's top in the window (found by
    the record button's red disc)."""
    places = job.skin_places("TransportBar")
    record = places["record"]
    middle = bar.red_middle(main, record)
    return bar.control_place("TransportBar", "time"), middle[1] - (record[1] + record[3] // 2)


def settled_display(main, place, top, what):
    """The time display once it shows the same for a second."""
    shown = bar.region(main, place, top)
    deadline = time.time() + 30
    while time.time() < deadline:
        time.sleep(1.0)
        again = bar.region(main, place, top)
        if (again == shown).all():
            return again
        shown = again
    raise RuntimeError("the time display never settled (%s)" % what)


def header_rows(main, name, what):
    picture, rows = headers.look(main, name, what, None)
    if len(rows) != INPUTS:
        raise RuntimeError("%s: %d headers, not %d" % (what, len(rows), INPUTS))
    return picture, rows


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-reopenstate-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Reopen")
    os.makedirs(folder)
    job.new_project(main, folder)
    title = version + " - Reopen"
    job.wait_for("the project's title", lambda: job.titled(main, title))
    project = os.path.join(folder, "Reopen.vxpr")
    job.activate(main)
    time.sleep(0.5)
    picture, rows = header_rows(main, "reopen-new", "the new project")
    place, top = the_bar(main)
    zero = settled_display(main, place, top, "the new project")

    # Tracks 1 and 2 armed by their record switches.
    for index in ARMED:
        if headers.click_record_switch(main, rows, index, True, "track %d armed" % (index + 1)) is None:
            job.fail("track %d's record switch is not lit after its click" % (index + 1))

    # A click in the ruler, above the headers' row and right of them,
    # locates there: the display leaves zero.
    job.activate(main)
    job.click(main, RULER_X, rows[0][0] - RULER_ABOVE)
    job.run("xdotool", "mousemove", "--window", main, str(RULER_X), str(rows[-1][1] + 200))
    # The display read once it left zero and held still: a loaded machine
    # draws the click's place later than any fixed pause.
    try:
        job.wait_for("the time display leaving zero after the click in the ruler",
                     lambda: not (bar.region(main, place, top) == zero).all(), 20)
    except RuntimeError:
        pass  # the check below says so
    saved_at = settled_display(main, place, top, "after the click in the ruler")
    if (saved_at == zero).all():
        raise RuntimeError("the click in the ruler left the time display at zero")
    # Neither arming nor locating is a change to save: track 3 muted is,
    # so Ctrl+S writes the file (with the place it stands at).
    job.mute_track(main, MUTED)
    mx, my, _, _ = headers.MUTE_SWITCH
    muted = headers.Picture(main, "reopen-muted")
    muted_look = muted.at(mx + 3, rows[MUTED][0] + my + 3)
    job.screen_picture("reopen-before.png")

    before = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    job.keys("ctrl+s")
    job.wait_for("the save", lambda: os.path.exists(project) and os.path.getmtime(project) > before, 30)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the first run ended with %d" % status)

    program = job.start_program(env, project)
    main = job.wait_for("the main window again", lambda: job.main_window_of(version))
    job.wait_for("the reopened project's title", lambda: job.titled(main, title))
    job.activate(main)
    time.sleep(1.0)
    picture, rows = header_rows(main, "reopen-headers", "the reopened project")
    place, top = the_bar(main)
    try:
        job.wait_for("the saved place in the time display",
                     lambda: (bar.region(main, place, top) == saved_at).all(), 20)
    except RuntimeError:
        job.fail("the reopened project's time display shows another place than the one saved")
    if (bar.region(main, place, top) == zero).all():
        job.fail("the reopened project's time display shows zero")
    shown = picture.at(mx + 3, rows[MUTED][0] + my + 3)
    unmuted = picture.at(mx + 3, rows[MUTED + 1][0] + my + 3)
    if shown != muted_look or shown == unmuted:
        job.fail("track %d's mute switch shows %s, saved %s (an unmuted one %s)" %
                 (MUTED + 1, shown, muted_look, unmuted))
    lit = [i + 1 for i, row in enumerate(rows) if headers.switch_lit(picture, row)]
    if lit:
        job.fail("the reopened project shows tracks %s armed" % lit)
    job.screen_picture("reopen-after.png")
    print("reopened: the time display as saved, tracks armed: %s" % (lit or "none"), flush=True)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)


if __name__ == "__main__":
    job.run_window_test(session)
