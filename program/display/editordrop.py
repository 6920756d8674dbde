#!/usr/bin/env python3
"""A take dragged from the main window into the event editor, in the program's windows.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project; track 1 armed, a take recorded and stopped, disarmed and
  the take selected with a click; the event editor opened from the Project
  menu on its track and moved below the main window's rows; the take
  dragged from the main window onto the editor's band, later: at the
  release a copy lies on track 1 beside the take (the screen mid-drag:
  editor-dragging.png, the editor's insertion line and landing time; the
  main window after: editor-drop.png), the take itself stays, and the
  editor shows the copy as well; Undo (ctrl+Z) in the main window, active
  again, takes the copy back in both; Ctrl+W in the editor closes it
  and leaves the project window. The pictures stay in the test's folder.
Usage: editordrop.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the event runs of a row
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures

INPUTS = 2


def session(version):
    main, rows, picture = edits.project_with_take(version, "EditorDrop", INPUTS)
    x, y, w, h = headers.RECORD_SWITCH
    job.click(main, x + w // 2, rows[0][0] + y + h // 2)
    time.sleep(0.5)
    take = edits.events_on(picture, rows[0])[0]
    middle = ((take[0] + take[1]) // 2, (rows[0][0] + rows[0][1]) // 2)
    job.activate(main)
    job.click(main, middle[0], middle[1])
    time.sleep(0.5)

    # The editor on the take's track; the main window made low enough for
    # the editor to stand below it, both in sight.
    editor = job.menu(main, "pe", "Track 001")
    job.run("xdotool", "windowsize", "--sync", main, "1270", "520")
    job.run("xdotool", "windowmove", "--sync", editor, "40", "600")
    time.sleep(1)
    ex, ey = job.origin(editor)
    mx, my = job.origin(main)
    # The drop in the main window's coordinates: on the editor's band (below
    # its menu bar and its ruler, each as high as the skin's, and its track
    # strip of 18 pixels), 400 pixels in.
    number = job.skin_template("VXMainWindow")[1]
    chrome = number("def.menubar.height") + number("def.rulerHeight") + 18
    drop = (ex - mx + 400, ey - my + chrome + 24)

    # Dragged from the take's middle in the main window onto the band.
    job.run("xdotool", "mousemove", "--window", main, str(middle[0]), str(middle[1]))
    time.sleep(0.2)
    job.run("xdotool", "mousedown", "1")
    time.sleep(0.2)
    steps = 12
    for i in range(1, steps + 1):
        job.run("xdotool", "mousemove", "--window", main, str(middle[0] + (drop[0] - middle[0]) * i // steps),
                str(middle[1] + (drop[1] - middle[1]) * i // steps))
        time.sleep(0.15)
    time.sleep(0.8)
    job.run("import", "-window", "root", os.path.join(job.work, "editor-dragging.png"), timeout=30)
    job.run("xdotool", "mouseup", "1")
    time.sleep(0.5)

    landed = edits.wait_picture(main, "editor-drop", "no copy of the take landed on track 1 beside it",
                                lambda p: len(edits.events_on(p, rows[0])) == 2)
    # The editor shows the copy too (its band from the event area's left
    # edge on, past the take): it hears its project change.
    band = (chrome, chrome + 48)
    edits.wait_picture(editor, "editor-after-drop", "the editor does not show the copy",
                       lambda p: len(edits.events_on(p, band)) == 1)
    runs = edits.events_on(landed, rows[0])
    if runs and abs(runs[0][0] - take[0]) > 2:
        job.fail("the take itself moved from %d to %d" % (take[0], runs[0][0]))
    if edits.events_on(landed, rows[1]):
        job.fail("something landed on track 2")

    # Undo in the main window takes the copy back: its history is the
    # project's again once it is active after the editor (the key waits
    # for that).
    edits.key_picture(main, "ctrl+z", "editor-drop-undone", "Undo did not take the copy back",
                      lambda p: len(edits.events_on(p, rows[0])) == 1)
    edits.wait_picture(editor, "editor-undone", "the editor still shows the copy after Undo",
                       lambda p: not edits.events_on(p, band))

    # The window's close command (ctrl+W) closes the editor in front, and
    # the project window stays.
    editor_title = job.title_of(editor)
    job.activate(editor)
    time.sleep(0.5)
    job.keys("ctrl+w")
    job.wait_for("Ctrl+W to close the event editor", lambda: not job.windows(editor_title), limit=20)
    if not job.titled(main, version + " - EditorDrop"):
        job.fail("Ctrl+W in the editor closed the project window too")
    # The run's end stops the program (stop_all).


if __name__ == "__main__":
    job.run_window_test(session)
