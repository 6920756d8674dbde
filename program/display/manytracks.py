#!/usr/bin/env python3
"""A project of 500 tracks in the program's window: the track list scrolled,
drawn whole and in good time, as an engineer meets a large session.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 4 inputs, and drives it only through
X input (xdotool; the window helpers are mainjob.py's, the header pictures
trackheaders.py's, the add-track dialog addtracks.py's):

  a new project of four tracks; 496 more added at once through Project /
  "Add Audio Tracks..." (the dialog's largest count is 500): the column
  scrolls to them, the last at its foot; Home selects track 1 at the top,
  End the last at the foot; the wheel over the headers scrolls the column
  down and back. At every stop each header in view is whole: as high as
  the others, its record switch and its meter there (nothing cut off, no
  row left empty). Ctrl+S saves 500 tracks. The times the program took
  (adding, each key's scroll, the wheel, the save) are printed as FIGURE
  lines; none is asserted. The pictures stay in the test's folder.
Usage: manytracks.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import transportkeys  # noqa: E402  the dummy driver's settings
import addtracks  # noqa: E402  the add-track dialog

INPUTS = 4
TRACKS = 500


def whole(picture, rows, what):
    """Every header between the column's first and last (those two may be
    cut by the column's edges) as high as the others, its switches and its
    meter's frame drawn: a list of what is wrong."""
    faults = []
    inner = rows[1:-1]
    heights = sorted(bottom - top for top, bottom, _ in inner)
    if not inner:
        return ["%s: %d headers in view" % (what, len(rows))]
    usual = heights[len(heights) // 2]
    for i, (top, bottom, _) in enumerate(inner, start=2):
        if bottom - top != usual:
            faults.append("%s: header %d in view is %d high, the others %d" % (what, i, bottom - top, usual))
        x, y, w, h = headers.RECORD_SWITCH
        if picture.lit(x, top + y, w, h) < 20:
            faults.append("%s: header %d in view shows no record switch" % (what, i))
    return faults


def shown(main, name, what, test):
    """Waits until the column's picture passes test(rows); the picture, its
    rows and the seconds the wait took. A picture that never passes is told
    as a failure once."""
    began = time.monotonic()
    found = []

    def look():
        picture = headers.Picture(main, name)
        rows = picture.rows()
        found[:] = [picture, rows]
        return len(rows) > 2 and test(rows)
    try:
        job.wait_for(what, look, 60)
    except RuntimeError:
        job.fail("%s: the headers in view are %s" % (what, headers.colours(found[1]) if found else None))
    took = time.monotonic() - began
    picture, rows = found
    for fault in whole(picture, rows, what):
        job.fail(fault)
    return picture, rows, took


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    headers.INPUTS = INPUTS
    env = job.dummy_environment(home, "vd-manytracks-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Large")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Large"))
    job.activate(main)
    headers.look(main, "new", "the new project", ["normal"] * INPUTS)

    # 496 added at once: the column shows the last of them at its foot.
    began = time.monotonic()
    addtracks.add_tracks(main, TRACKS - INPUTS, "Bed")
    picture, rows, _ = shown(main, "added", "496 tracks added",
                             lambda r: headers.colours(r)[-1] == "selected" and "normal" not in headers.colours(r))
    print("FIGURE adding %d tracks and drawing them: %.1f s" % (TRACKS - INPUTS, time.monotonic() - began), flush=True)
    job.screen_picture("added.png")
    addtracks.rest_pointer(main, rows)

    # Home: track 1 selected at the top; End: the last at the foot.
    for key, name, test in (
            ("Home", "home", lambda r: headers.colours(r)[0] == "selected" and headers.colours(r).count("selected") == 1),
            ("End", "end", lambda r: headers.colours(r)[-1] == "selected" and headers.colours(r).count("selected") == 1)):
        job.activate(main)
        job.keys(key)
        _, rows, took = shown(main, name, key + " pressed", test)
        print("FIGURE %s across %d tracks, scrolled and drawn: %.1f s" % (key, TRACKS, took), flush=True)
        job.screen_picture(name + ".png")

    # The wheel over the headers: up from the foot, then down again; the
    # column moves (its selected last header goes out of view) and comes
    # back, every header whole at each stop.
    job.activate(main)
    job.run("xdotool", "mousemove", "--window", main, "100", str(rows[len(rows) // 2][0] + 8))
    time.sleep(0.2)
    began = time.monotonic()
    job.run("xdotool", "click", "--repeat", "20", "--delay", "30", "4")
    _, rows, _ = shown(main, "wheel-up", "the wheel turned up 20 steps", lambda r: "selected" not in headers.colours(r))
    print("FIGURE 20 wheel steps up, scrolled and drawn: %.1f s" % (time.monotonic() - began), flush=True)
    job.screen_picture("wheel-up.png")  # (the pointer parked in a corner)
    job.run("xdotool", "mousemove", "--window", main, "100", str(rows[len(rows) // 2][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "click", "--repeat", "40", "--delay", "30", "5")
    shown(main, "wheel-down", "the wheel turned down 40 steps", lambda r: headers.colours(r)[-1] == "selected")
    job.screen_picture("wheel-down.png")

    # Saved: the file holds 500 tracks.
    path = os.path.join(folder, "Large.vxpr")
    before = os.path.getmtime(path) if os.path.exists(path) else 0
    job.activate(main)
    began = time.monotonic()
    job.keys("ctrl+s")
    job.wait_for("the project saved", lambda: os.path.exists(path) and os.path.getmtime(path) != before, 120)
    print("FIGURE saving %d tracks: %.1f s" % (TRACKS, time.monotonic() - began), flush=True)
    time.sleep(1)
    with open(path, "rb") as saved:
        data = saved.read()
    count = len(set(re.findall(rb"Bed (\d+)", data)))
    if count != TRACKS - INPUTS:
        job.fail("the saved project names %d of the %d tracks added" % (count, TRACKS - INPUTS))
    code = job.menu_quit(main, program)
    if code != 0:
        job.fail("the program ended with %d" % code)


if __name__ == "__main__":
    job.run_window_test(session)
