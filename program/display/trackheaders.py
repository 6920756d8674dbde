#!/usr/bin/env python3
"""The project's track headers as a user meets them, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 4 inputs carrying the counter signal,
and drives it only through X input (xdotool; the window helpers are
mainjob.py's). The window is read back as pictures (ImageMagick's import),
where each header shows in the skin's colours of the track list:

  a new project: one header per track, in the normal colour; a click on
  track 3's header selects it alone (its header takes the selection's
  colour); a click on track 2's record switch arms that track only (its
  switch lights, its meter shows the input); the record key records a
  take, the stop key ends it: the take is track 2's alone, drawn in its row
  (pictured); track 2's header dragged below the last one shows the drop
  indicator's bar there while it moves (pictured; the headers it passed
  over keep their controls), then moves it there
  and selects it alone; the bottom edge of the first header dragged down
  makes that row taller; a right click on a header opens its menu
  (pictured); a double click on a header asks for the track's new name
  (pictured) and the name typed renames it; Quit asks to save the moved
  tracks. The pictures stay in the
  test's folder.
Usage: trackheaders.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 4
# The skin's track list colours (skin.xml) and its header layout: the
# column's width, and in a header the record switch and the meter.
NORMAL = (0x23, 0x27, 0x2D)
SELECT = (0x2F, 0x4F, 0x76)
RECORD = (0x40, 0x22, 0x26)
PROBE_X = 174  # right of the switches, left of the meter: the background
RECORD_SWITCH = (11 + 1, 18, 38, 15)  # in the header (x one right: the margin)
MUTE_SWITCH = (11 + 1 + 80, 18, 38, 15)
SOLO_SWITCH = (11 + 1 + 120, 18, 38, 15)
METER = (179 + 1, 3, 10, 29)


frames_of = job.frames_of  # the bytes of sound a take holds (mainjob.py)


class Picture:
    """The window's picture (kept as a PNG) as 8-bit RGB rows."""

    def __init__(self, wid, name):
        shot = os.path.join(job.work, name + ".png")
        path = os.path.join(job.work, name + ".ppm")
        job.capture(wid, shot)
        job.run("convert", shot, "-depth", "8", path, check=True, timeout=30)
        with open(path, "rb") as data:
            raw = data.read()
        fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", raw)
        self.width, self.height = int(fields.group(1)), int(fields.group(2))
        self.pixels = raw[fields.end():]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def rows(self):
        """The headers: (top, bottom, colour) of each run of one list
        colour down the column's probe line."""
        runs, top, colour = [], None, None
        for y in range(self.height):
            pixel = self.at(PROBE_X, y)
            known = pixel if pixel in (NORMAL, SELECT, RECORD) else None
            if known != colour:
                if colour is not None and y - top >= 10:
                    runs.append((top, y, colour))
                top, colour = y, known
        return runs

    def lit(self, x, y, w, h):
        """How many pixels of the rectangle are brighter than the well."""
        return sum(1 for yy in range(y, y + h) for xx in range(x, x + w) if sum(self.at(xx, yy)) > 120)


def colours(rows):
    names = {NORMAL: "normal", SELECT: "selected", RECORD: "record"}
    return [names[c] for _, _, c in rows]


def look(main, name, what, wanted, seen=lambda names: names):
    """Waits until the headers' colours (as seen) are as wanted, or until
    there are as many headers as tracks for none; the last picture."""
    deadline = time.time() + 30
    while True:
        picture = Picture(main, name)
        rows = picture.rows()
        got = seen(colours(rows))
        done = len(rows) == INPUTS if wanted is None else got == wanted
        if done or time.time() > deadline:
            if not done:
                job.fail("%s: the headers are %s, not %s" % (what, got, wanted))
            return picture, rows
        time.sleep(0.5)


def switch_lit(picture, row):
    """The header's record switch shows lit (its red)."""
    x, y, _, _ = RECORD_SWITCH
    pixel = picture.at(x + 3, row[0] + y + 3)
    return pixel[0] > 150 and pixel[1] < 100


def click_record_switch(main, rows, index, armed, what):
    """The record switch of the header at index (of the rows given)
    clicked, and its light waited for until it shows armed (lit) or not:
    the key that follows acts on the state shown, never on a fixed pause. A
    click a loaded machine lost is given once more (job.click_until); the
    last picture is returned where the switch showed it, None where not."""
    x, y, w, h = RECORD_SWITCH

    def shows():
        picture = Picture(main, "record-switch")
        return picture if switch_lit(picture, rows[index]) == armed else None

    return job.click_until(main, (x + w // 2, rows[index][0] + y + h // 2), what, shows, 20, 2)


def drag(wid, start, end, shot=None, until=None):
    """Press at start, move to end in steps, release; with shot the window
    is pictured (and the picture answered) with the button still down, and
    with until pictured again (the button held) until until(picture) holds
    or 20 s have passed: a loaded machine may draw the feedback late."""
    job.run("xdotool", "mousemove", "--window", wid, str(start[0]), str(start[1]))
    time.sleep(0.2)
    job.run("xdotool", "mousedown", "1")
    time.sleep(0.2)
    steps = 8
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        job.run("xdotool", "mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.1)
    during = None
    if shot:
        time.sleep(0.8)
        during = Picture(wid, shot)
        deadline = time.time() + 20
        while until and not until(during) and time.time() < deadline:
            # A hand holding the button never rests quite still: a pixel's
            # move and back gives the drag a fresh motion to follow, where a
            # loaded machine left the feedback at an earlier step.
            job.run("xdotool", "mousemove", "--window", wid, str(end[0] + 1), str(end[1]))
            job.run("xdotool", "mousemove", "--window", wid, str(end[0]), str(end[1]))
            time.sleep(0.5)
            during = Picture(wid, shot)
    job.run("xdotool", "mouseup", "1")
    time.sleep(0.5)
    return during


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-trackheaders-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Headers")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Headers"))
    audio = os.path.join(folder, "Audio")
    job.activate(main)

    picture, rows = look(main, "headers", "the new project", ["normal"] * INPUTS)
    if len(rows) != INPUTS:
        raise RuntimeError("no headers to click: %s" % rows)

    # A click on track 3's header (right of its name): selected alone.
    top = rows[2][0]
    job.click(main, 150, top + 8)
    picture, rows = look(main, "selected", "track 3 clicked", ["normal", "normal", "selected", "normal"])

    # Track 2's record switch: that track armed, its meter shows its input.
    if click_record_switch(main, rows, 1, True, "track 2's record switch lit") is None:
        x, y, w, h = RECORD_SWITCH
        job.fail("track 2's record switch is not lit: %s" % (Picture(main, "armed").at(x + 3, rows[1][0] + y + 3),))
    picture, rows = look(main, "armed", "track 2's record switch", ["normal", "normal", "selected", "normal"],
                         lambda names: ["normal" if n == "record" else n for n in names])
    x, y, w, h = METER
    deadline = time.time() + 20
    while picture.lit(x, rows[1][0] + y, w, h) < 20 and time.time() < deadline:
        time.sleep(0.5)
        picture = Picture(main, "meter")
    if picture.lit(x, rows[1][0] + y, w, h) < 20:
        job.fail("track 2's meter shows nothing of its input")
    if picture.lit(x, rows[0][0] + y, w, h) >= 20:
        job.fail("track 1's meter shows a level, unarmed and unmonitored")

    # The record key: a take of track 2 alone, drawn in its row.
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("the take", lambda: os.path.isdir(audio) and any(
        f.endswith(".wav") and frames_of(os.path.join(audio, f)) > 0 for f in os.listdir(audio)))
    time.sleep(2)
    Picture(main, "recording")
    job.activate(main)
    job.keys("KP_0")
    time.sleep(1)
    takes = sorted(f for f in os.listdir(audio) if f.endswith(".wav") and frames_of(os.path.join(audio, f)) > 0)
    if len(takes) != 1 or not re.search(r"0*2_01\.wav$", takes[0]):
        job.fail("the takes are %s, not one of track 2" % takes)
    Picture(main, "take")

    # From here on an armed track may show either colour: its record colour
    # belongs to its takes (the pre-record among them).
    def settled(names):
        return ["normal" if n == "record" else n for n in names]

    # Track 2's header dragged below the last header: it moves there and is
    # the selection alone (a press on a header selects it).
    picture, rows = look(main, "before-move", "before the move", None)
    during = drag(main, (150, rows[1][0] + 8), (150, rows[-1][1] + 10), "reorder")
    # While the header moves, the green bar of the drop indicator stands
    # below the last header (pictured: reorder.png).
    bar = [y for y in range(max(0, rows[-1][1] - 12), min(during.height, rows[-1][1] + 12))
           if sum(1 for x in range(20, 180) if during.at(x, y)[1] > 200 and during.at(x, y)[0] < 80) > 100]
    if not bar:
        job.fail("no drop indicator below the last header while dragging")
    # The headers the indicator passed over show their controls whole:
    # track 2's armed record switch is still lit under its earlier places.
    x, y, w, h = RECORD_SWITCH
    if during.at(x + 3, rows[1][0] + y + 3)[0] < 150:
        job.fail("track 2's header lost its record switch under the indicator's earlier places")
    picture, rows = look(main, "moved", "track 2 moved to the end", ["normal", "normal", "normal", "selected"], settled)
    x, y, w, h = RECORD_SWITCH
    if picture.at(x + 3, rows[3][0] + y + 3)[0] < 150:
        job.fail("the last row is not the armed track 2")

    # The first header's bottom edge dragged down: that row grows (and is
    # selected alone).
    height = rows[0][1] - rows[0][0]
    drag(main, (150, rows[0][1] - 2), (150, rows[0][1] + 40))
    picture, rows = look(main, "taller", "the first row resized", ["selected", "normal", "normal", "normal"], settled)
    if rows[0][1] - rows[0][0] <= height + 10:
        job.fail("the first row is %d pixels high after the drag, was %d" % (rows[0][1] - rows[0][0], height))

    # A right click on a header: its menu (pictured), closed again.
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[2][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "click", "3")
    time.sleep(1)
    job.run("import", "-window", "root", os.path.join(job.work, "menu.png"), timeout=30)
    job.keys("Escape")
    time.sleep(0.5)
    Picture(main, "menu-closed")

    # A double click on a header asks for the track's new name (pictured);
    # the name typed and Return rename it.
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[1][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    job.wait_for("the rename question", lambda: job.window("Rename Track"))
    time.sleep(0.5)
    job.run("import", "-window", "root", os.path.join(job.work, "rename.png"), timeout=30)
    job.activate(job.window("Rename Track"))
    job.keys("ctrl+a")
    job.run("xdotool", "type", "--delay", "40", "Lead Vocal")
    job.keys("Return")
    job.wait_for("the question closed", lambda: not job.window("Rename Track"))
    time.sleep(1)
    Picture(main, "renamed")

    # Quit: the moved tracks are a change, the program asks to save it.
    job.quit_saving(main, program, version)
    with open(os.path.join(folder, "Headers.vxpr"), "rb") as saved:
        if b"Lead Vocal" not in saved.read():
            job.fail("the saved project has no track named Lead Vocal")


if __name__ == "__main__":
    job.run_window_test(session)
