#!/usr/bin/env python3
"""The transport bar's record and stop buttons, clicked in the main window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 8 inputs carrying the counter signal
(the window and take helpers are mainjob.py's and transportkeys.py's), and
drives it only through X input (xdotool):

  a new project in a temporary folder through the folder dialog; the
  Click switch clicked with Ctrl held: the metronome's setup opens
  (pictured) and the click stays as it was, Escape closes it; every
  track armed ("r"); the bar's record button clicked; the button must turn
  lit and the position display run; about two seconds recorded; the bar's
  stop button clicked: the button goes dark. Then Synchronization Setup:
  MIDI Timecode chosen, Sync Active, OK (pictured); the record button
  clicked again: with no time code arriving the take waits for it, the
  button lit, nothing recorded and the position standing; the stop button
  clicked gives the wait up: the button goes dark; Quit.

The bar is found in the window's own picture (the record button's red
disc; the menu bar lies above the bar), its buttons at the skin's places. Then libsndfile
(python3-soundfile) reads the takes: one per track, each its own input's
counter without a frame missing or repeated, all from the same frame to
the same end, silent only for the losses the program told (a block the
clock-paced dummy device dropped on a loaded machine).
Usage: transportbar.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys as keys  # noqa: E402  the dummy settings and the take checks

INPUTS = 8


def picture(wid):
    """The window's pixels as rows of (r, g, b), read from a PPM of it."""
    import numpy as np

    data = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"], capture_output=True, timeout=30).stdout
    # P6 header: magic, width, height, maximum, each followed by white space.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    kind = np.uint8 if maximum < 256 else np.dtype(">u2")
    pixels = np.frombuffer(data[at + 1:], dtype=kind, count=width * height * 3).astype(np.int64)
    if maximum >= 256:
        pixels = pixels * 255 // maximum
    return pixels.reshape(height, width, 3)


def region(wid, place, top):
    x, y, w, h = place
    return picture(wid)[top + y:top + y + h, x:x + w].astype(int)


def red_middle(wid, place):
    """The middle of the record button's red disc in the window's picture:
    the centre of the reddish pixels around the button's column (its row
    follows the menu bar above the bar). Waited for: a loaded machine's
    window, activated late (10 s), showed no bar yet in one picture, and
    the failures walk ended there."""
    import numpy as np

    x, _, w, _ = place
    found = [0]

    def disc():
        image = picture(wid)[:200, x - 10:x + w + 10].astype(int)
        r, g, b = image[..., 0], image[..., 1], image[..., 2]
        ys, xs = np.nonzero((r > 70) & (r > 2 * g) & (r > 2 * b))
        found[0] = len(ys)
        return (int(xs.mean()) + x - 10, int(ys.mean())) if len(ys) >= 50 else None

    try:
        return job.wait_for("the record button in the main window", disc, 30)
    except RuntimeError:
        job.run("import", "-window", wid, os.path.join(job.work, "norecord.png"))
        raise RuntimeError("no record button in the main window (%d reddish pixels)" % found[0])


def lit(wid, place, top):
    """The record button's middle is bright red while it is lit."""
    cx, cy = middle_of_record[0]
    middle = picture(wid)[cy - 4:cy + 4, cx - 4:cx + 4].astype(int)
    r, g, b = middle[..., 0].mean(), middle[..., 1].mean(), middle[..., 2].mean()
    seen[0] = (int(r), int(g), int(b))
    return r > 180 and g < 110 and b < 110


seen = [None]  # the record button's last colour, for the report
middle_of_record = [None]


def control_place(template, name):
    """A control's place in a template (controls inside a font element,
    whose "size" is the font's, which skin_places passes over)."""
    node, number = job.skin_template(template)
    element = next(c for c in node.iter("control") if c.get("name") == name)
    return tuple(number(v) for v in element.get("size").split(","))


def sync_dialog_places():
    """The sync setup dialog's controls (its template lies in the skin's
    metronome.xml; the numbers may name skin.xml's defines)."""
    import xml.etree.ElementTree as ElementTree

    _, number = job.skin_template("TransportBar")
    node = next(t for t in ElementTree.parse(os.path.join(os.path.dirname(job.SKIN), "metronome.xml")).getroot().iter(
        "template") if t.get("name") == "SyncDialog")
    return {e.get("name"): tuple(number(v) for v in e.get("size").split(",")) for e in node.iter()
            if e.get("name") and e.get("size") and e.tag != "font"}


def dialog_origin(wid, places):
    """Where the dialog's template lies in its window: found from the dot of
    the selected source "None" (the radio's circle sits 10 pixels into its
    control, at half its height), as the standard dialog moves its content
    by its metrics."""
    import numpy as np

    image = picture(wid).astype(int)
    x, y, w, h = places["syncnone"]
    near = image[max(0, y - 20):y + h + 40, max(0, x - 10):x + 60]
    r, g, b = near[..., 0], near[..., 1], near[..., 2]
    ys, xs = np.nonzero((b > 180) & (r < 120) & (b > r + 80))
    if len(ys) < 4:
        raise RuntimeError("no selected source in the sync dialog")
    return int(xs.mean()) + max(0, x - 10) - (x + 10), int(ys.mean()) + max(0, y - 20) - (y + h // 2)


def sync_wait(main, record, stop, position, top, audio):
    """Record with Sync Active on MIDI time code, none arriving: the take
    waits for the code, lit, and the bar's Stop gives the wait up."""
    import windowplaces

    places = sync_dialog_places()
    before = windowplaces.visible()
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "y")
    dialog = job.wait_for("Synchronization Setup", lambda: next(
        (w for w in windowplaces.visible() - before if windowplaces.managed(w)), None), 30)
    time.sleep(1.0)  # drawn
    def origin():
        try:
            return dialog_origin(dialog, places)
        except RuntimeError:
            return None

    dx, dy = job.wait_for("the sync dialog drawn", origin, 20)
    for name in ("syncmtc", "syncDialogSyncActive"):
        x, y, w, h = places[name]
        job.click(dialog, dx + x + (10 if name == "syncmtc" else w // 2), dy + y + h // 2)
        time.sleep(0.5)
    job.run("import", "-window", "root", os.path.join(job.work, "sync-setup.png"), timeout=30)
    # OK: the standard button row's last button, at the dialog's corner.
    size = job.run("xwininfo", "-id", dialog).stdout
    width = int(re.search(r"Width:\s+(\d+)", size).group(1))
    height = int(re.search(r"Height:\s+(\d+)", size).group(1))
    job.click(dialog, width - 58, height - 22)
    job.wait_for("the sync dialog closed by OK", lambda: dialog not in windowplaces.visible(), 20)
    job.activate(main)
    time.sleep(0.5)
    takes = sorted(os.listdir(audio))
    shown = region(main, position, top)
    x, y, w, h = record
    job.click(main, x + w // 2, top + y + h // 2)
    try:
        job.wait_for("the record button lit, waiting for the time code", lambda: lit(main, record, top), 20)
    except RuntimeError:
        job.run("import", "-window", main, os.path.join(job.work, "notwaiting.png"))
        raise RuntimeError("Record under sync with no time code: the button is not lit (its middle: %s)" % (seen[0],))
    time.sleep(3)
    job.run("import", "-window", "root", os.path.join(job.work, "sync-wait.png"), timeout=30)
    if not lit(main, record, top):
        job.fail("Record under sync: the button went dark while the take waited for the time code")
    if sorted(os.listdir(audio)) != takes:
        job.fail("Record under sync with no time code recorded: %s" % sorted(set(os.listdir(audio)) - set(takes)))
    if (region(main, position, top) != shown).any():
        job.fail("Record under sync with no time code ran the position")
    x, y, w, h = stop
    job.click(main, x + w // 2, top + y + h // 2)
    try:
        job.wait_for("the record button dark: the wait given up", lambda: not lit(main, record, top), 20)
    except RuntimeError:
        job.run("import", "-window", main, os.path.join(job.work, "stillwaiting.png"))
        raise RuntimeError("the bar's Stop left the record wait under sync lit")


def session(version, attempt):
    home = os.path.join(job.work, "try%d" % attempt, "home")
    keys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-transportbar-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "try%d" % attempt, "Bar")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Bar"))
    project = os.path.join(folder, "Bar.vxpr")
    audio = os.path.join(folder, "Audio")
    places = job.skin_places("TransportBar")
    job.activate(main)
    time.sleep(0.5)
    record, stop, position = places["record"], places["stop"], control_place("TransportBar", "time")
    middle_of_record[0] = red_middle(main, record)
    # The bar's top in the window: the record button's middle less its place.
    top = middle_of_record[0][1] - (record[1] + record[3] // 2)
    if lit(main, record, top):
        job.fail("the record button is lit before recording")

    # The Click switch with Ctrl held opens the metronome's setup
    # (pictured) and leaves the click as it was; Escape closes it.
    x, y, w, h = places["metronomeOn"]
    click = region(main, places["metronomeOn"], top)
    job.run("xdotool", "mousemove", "--window", main, str(x + w // 2), str(top + y + h // 2))
    time.sleep(0.2)
    job.run("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    setup = job.wait_for("the metronome setup from Ctrl+Click", lambda: job.window("Metronome Setup"), 30)
    time.sleep(0.8)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, "metronome-setup.png"), timeout=30)
    job.activate(setup)
    job.keys("Escape")
    job.wait_for("the metronome setup to close", lambda: job.window("Metronome Setup") is None, 30)
    job.activate(main)
    time.sleep(0.5)
    if (region(main, places["metronomeOn"], top) != click).any():
        job.fail("Ctrl+Click on the Click switch also switched the click")

    job.keys("r")  # every track armed
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    told = keys.log_size()
    x, y, w, h = record
    job.click(main, x + w // 2, top + y + h // 2)
    job.wait_for("the first takes", lambda: len([f for f in os.listdir(audio) if f.endswith(".wav")]) >= INPUTS
                 if os.path.isdir(audio) else False)
    try:
        job.wait_for("the record button lit", lambda: lit(main, record, top), 20)
    except RuntimeError:
        job.run("import", "-window", main, os.path.join(job.work, "notlit.png"))
        raise RuntimeError("the record button is not lit while recording (its middle: %s)" % (seen[0],))
    shown = region(main, position, top)
    job.wait_for("the position display running", lambda: (region(main, position, top) != shown).any(), 20)
    time.sleep(2)
    job.run("import", "-window", main, os.path.join(job.work, "recording.png"))
    x, y, w, h = stop
    job.click(main, x + w // 2, top + y + h // 2)
    job.wait_for("the save after the recording",
                 lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    job.wait_for("the record button dark", lambda: not lit(main, record, top), 20)
    sync_wait(main, record, stop, position, top, audio)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the run ended with %d" % status)
    result = keys.check_recording(audio, 1, INPUTS, "the bar's record button", keys.reported_losses(told))
    if keys.takes_of(audio, 2):
        job.fail("one click on record made a second recording")
    if result:
        print("%d inputs: %d frames at %d" % (INPUTS, result[1], result[0]), flush=True)


def main():
    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no display")
        sys.exit(0)
    version = job.run(job.PROGRAM, "--version").stdout.strip()
    try:
        session(version, 1)
    except Exception as error:  # a step that never came is a failure too
        job.fail(str(error))
        job.run("import", "-window", "root", os.path.join(job.work, "failed1.png"))
    finally:
        job.stop_all()


if __name__ == "__main__":
    job.run_test(main)
