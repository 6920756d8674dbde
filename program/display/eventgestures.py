#!/usr/bin/env python3
"""A recorded take sized and slipped with the mouse, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 4 inputs carrying the counter signal,
and drives it only through X input (xdotool; the window helpers are
mainjob.py's, the header reading trackheaders.py's). The window is read back
as pictures (ImageMagick's import):

  a new project; over the empty second track Option alone shows the
  pencil's crosshair at once and its release takes it away at once, the
  pointer resting and the event view without the focus (pictured:
  pencil.png); track 1 armed and a take of about four seconds recorded
  (pictured); the take's right edge dragged to the left with the select
  tool: mid-drag the edge follows and the feedback text shows beside the
  mouse (pictured: sizing.png), at the release the take is shorter; a second
  size drag ended with Escape leaves it as it was; with Option and Command
  held the take's content slips to the left (pictured mid-drag:
  slipping.png); Quit asks to save the edits. The pictures stay in the
  test's folder.
Usage: eventgestures.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header column's reading
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 4
EVENTS_LEFT = 200  # the event area starts right of the header column


def take_extent(before, after, top, bottom):
    """The columns of the row where the take changed the picture: (left,
    right) of the changed run, or None."""
    y = (top + bottom) // 2
    changed = [x for x in range(EVENTS_LEFT, after.width)
               if x < before.width and before.at(x, y) != after.at(x, y)]
    if not changed:
        return None
    return changed[0], changed[-1]


def event_extent(picture, empty, top, bottom):
    """The take's columns in its row, read against the empty row (the
    transport's position line at its end counts with it)."""
    extent = take_extent(empty, picture, top + 4, bottom - 4)
    if extent is None:
        raise RuntimeError("no take to be seen in the first row")
    return extent


def settled_picture(wid, name, top, bottom, limit=30):
    """The window's picture once the row stays the same for a second: after
    the stop the program finishes the take (its length, its selection) at its
    own pace, which on a loaded machine is later than a fixed wait."""
    before = headers.Picture(wid, name)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        time.sleep(1)
        after = headers.Picture(wid, name)
        if take_extent(before, after, top + 4, bottom - 4) is None:
            return after
        before = after
    raise RuntimeError("the take's row did not settle after the stop")


def press_drag_and_look(wid, start, end, shot, escape=False, held=()):
    """Press at start, move to end in steps, picture the window with the
    button still down, then Escape (when asked) and release."""
    job.run("xdotool", "mousemove", "--window", wid, str(start[0]), str(start[1]))
    time.sleep(0.3)
    for key in held:
        job.run("xdotool", "keydown", key)
    time.sleep(0.2)
    job.run("xdotool", "mousedown", "1")
    time.sleep(0.3)
    steps = 10
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        job.run("xdotool", "mousemove", "--window", wid, str(x), str(start[1]))
        time.sleep(0.12)
    time.sleep(0.8)
    during = headers.Picture(wid, shot)
    if escape:
        job.run("xdotool", "key", "Escape")
        time.sleep(0.3)
    job.run("xdotool", "mouseup", "1")
    for key in reversed(held):
        job.run("xdotool", "keyup", key)
    time.sleep(1)
    return during


def screen_columns(wid, name, x, top, bottom):
    """The columns x - 1 to x + 1 of the window (window coordinates) from
    top to bottom as the screen shows them: the crosshair is drawn on an
    overlay window of its own, which a picture of the main window leaves
    out."""
    x0, y0 = job.origin(wid)
    picture = headers.Picture("root", name)
    return [[picture.at(x0 + c, y0 + y) for y in range(top, bottom)] for c in (x - 1, x, x + 1)]


def pencil_crosshair(main, top, bottom):
    """Option over the empty row, the pointer resting: the pencil's crosshair
    (a line down the view through the pointer) comes with the key's press
    and goes with its release (it stayed until the pointer moved)."""
    x = EVENTS_LEFT + 300
    job.run("xdotool", "mousemove", "--window", main, str(x), str((top + bottom) // 2))
    band = (top - 30, bottom + 30)
    rest = [None]

    def settled():
        now = screen_columns(main, "pencil-rest", x, *band)
        still = now == rest[0]
        rest[0] = now
        return still

    def line(name):
        """Whether one of the columns differs from the rest down most of
        the band: the crosshair's line, not a tip or a highlight."""
        now = screen_columns(main, name, x, *band)
        return any(sum(a != b for a, b in zip(then, column)) > 3 * len(column) // 4
                   for then, column in zip(rest[0], now))
    job.wait_for("the view at rest under the pointer", settled)
    job.run("xdotool", "keydown", "alt")
    job.wait_for("the pencil's crosshair with Option pressed, the pointer resting", lambda: line("pencil"))
    job.run("xdotool", "keyup", "alt")
    job.wait_for("the crosshair gone with Option's release, the pointer resting",
                 lambda: not line("pencil-released"))


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-eventgestures-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Gestures")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Gestures"))
    audio = os.path.join(folder, "Audio")
    job.activate(main)
    empty, rows = headers.look(main, "empty", "the new project", ["normal"] * INPUTS)
    top, bottom = rows[0][0], rows[0][1]

    # Option over the empty second track, the event view without the focus
    # (nothing clicked there yet): the pencil's crosshair follows the key,
    # with no motion.
    pencil_crosshair(main, rows[1][0], rows[1][1])

    # Track 1 armed, about four seconds recorded.
    x, y, w, h = headers.RECORD_SWITCH
    job.click(main, x + w // 2, top + y + h // 2)
    time.sleep(1)
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("the take", lambda: os.path.isdir(audio) and any(
        f.endswith(".wav") and headers.frames_of(os.path.join(audio, f)) > 0 for f in os.listdir(audio)))
    time.sleep(4)
    job.activate(main)
    job.keys("KP_0")
    time.sleep(2)
    take = settled_picture(main, "take", top, bottom)
    left, right = event_extent(take, empty, top, bottom)
    if right - left < 60:
        job.fail("the take is %d pixels wide, too narrow to size" % (right - left))
        return
    handle_y = bottom - 5  # the size handles sit at the event's bottom corners

    # The right edge dragged 50 pixels to the left: the take is shorter (the
    # row changes from about 50 pixels left of its end to its end).
    sizing = press_drag_and_look(main, (right - 3, handle_y), (right - 53, handle_y), "sizing")
    if take_extent(take, sizing, bottom + 14, bottom + 14) is None:
        job.fail("no feedback text beside the mouse while sizing")
    sized = headers.Picture(main, "sized")
    cut = take_extent(take, sized, top + 4, bottom - 4)
    if cut is None or not (right - 65 < cut[0] < right - 35 and cut[1] > right - 10):
        job.fail("the size drag changed the row at %s, the take spanning %d-%d" % (cut, left, right))
        return
    end = cut[0]

    # The same drag, cancelled with Escape: the take stays as it is.
    press_drag_and_look(main, (end - 3, handle_y), (end - 40, handle_y), "sizing-cancelled", escape=True)
    kept = headers.Picture(main, "kept")
    if take_extent(sized, kept, top + 4, bottom - 4) is not None:
        job.fail("a cancelled size drag changed the row at %s" % (take_extent(sized, kept, top + 4, bottom - 4),))

    # Option and Command: the content slips to the left, the borders stay.
    middle = (left + end) // 2
    slipping = press_drag_and_look(main, (middle, top + 20), (middle - 30, top + 20), "slipping",
                                   held=("alt", "ctrl"))
    # The text sits below the pointer by the cursor's own height, which the
    # slip cursor sets: any row of the band under the row holds it (the
    # take's own rows change with its slipped content).
    if all(take_extent(kept, slipping, y, y) is None for y in range(bottom + 1, bottom + 24, 2)):
        job.fail("no feedback text beside the mouse while slipping")
    slipped = headers.Picture(main, "slipped")
    if event_extent(slipped, empty, top, bottom) != event_extent(kept, empty, top, bottom):
        job.fail("the slip moved the take's borders")

    # Quit: the edits are a change, the program asks to save them.
    job.quit_saving(main, program, version)


if __name__ == "__main__":
    job.run_window_test(session)
