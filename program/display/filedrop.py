#!/usr/bin/env python3
"""A recorded take's file dragged from another program onto a track's row.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 3 inputs and drives it only through X
input (xdotool; the window helpers are mainjob.py's, trackheaders.py's and
editcommands.py's):

  a new project and a take recorded on track 1; the take's file offered as
  a URI list by a drag source of another program (dragsource.cpp), dragged
  from it onto track 2's row and released: track 2's row then holds one
  event and track 1's its take (pictured: dropped.png);
  the same file offered by a source that answers the request for its data
  only 5 s late (--late), dragged onto track 3's row and released at once,
  so the drop comes before the data: it waits for the data and lands,
  track 3's row holds one event (pictured: dropped-late.png; before, such
  a drop was refused and nothing landed). The pictures stay in the test's
  folder.
Usage: filedrop.py PROGRAM DRAGSOURCE
"""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editcommands as edits  # noqa: E402  the event runs of a row
import mainjob as job  # noqa: E402  the shared window helpers

INPUTS = 3
SOURCE = sys.argv[2] if len(sys.argv) > 2 else None


def session(version):
    main, rows, picture = edits.project_with_take(version, "Drops", INPUTS)
    takes = glob.glob(os.path.join(job.work, "Drops", "**", "*.wav"), recursive=True)
    if not takes:
        job.fail("no take file in the project folder")
        return
    # The recorded take: the largest file (the others wait for the next take).
    take = max(takes, key=os.path.getsize)

    # Pressed in the source, moved out of it and over track 2's row, released.
    source = drag_from([SOURCE, take], main, rows[1], 1.0)
    edits.wait_picture(main, "dropped", "the dropped file did not land on track 2",
                       lambda p: len(edits.events_on(p, rows[1])) == 1 and len(edits.events_on(p, rows[0])) == 1)
    source.terminate()
    source.wait(timeout=20)

    # A source that answers late, released at once over track 3's row.
    drag_from([SOURCE, "--late", "5000", take], main, rows[2], 0.0)
    edits.wait_picture(main, "dropped-late", "the file dropped before its data came did not land on track 3",
                       lambda p: len(edits.events_on(p, rows[2])) == 1 and len(edits.events_on(p, rows[1])) == 1)

    # The run's end stops the program and the source (stop_all).


def drag_from(command, main, row, rest):
    """The source started; a drag from its window over the row, released
    after rest seconds there. The source's process."""
    source = subprocess.Popen(command)
    job.processes.append(source)
    window = job.wait_for("the drag source", lambda: job.window("dragsource"))
    time.sleep(1)
    job.run("xdotool", "mousemove", "--window", window, "60", "40")
    time.sleep(0.3)
    job.run("xdotool", "mousedown", "1")
    time.sleep(0.3)
    for i in range(1, 6):
        job.run("xdotool", "mousemove", "--window", window, str(60 + i * 5), str(40 + i * 5))
        time.sleep(0.2)
    x, y = 600, (row[0] + row[1]) // 2
    for i in range(1, 12):
        job.run("xdotool", "mousemove", "--window", main, str(x - 110 + i * 10), str(y))
        time.sleep(0.1 if rest == 0 else 0.2)
    time.sleep(rest)
    job.run("xdotool", "mouseup", "1")
    return source


if __name__ == "__main__":
    job.run_window_test(session)
