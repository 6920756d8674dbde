#!/usr/bin/env python3
"""Adding and removing tracks as a user does it, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 4 inputs, and drives it only through
X input (xdotool; the window and header helpers are mainjob.py's and
trackheaders.py's):

  a new project shows one header per input; track 2 duplicated from its
  header's menu pushes track 4 past the inputs, which the program's alert
  names once (pictured), and an undo gives every track its input again;
  Project / "Add Audio Tracks..."
  opens the skin's add-track dialog, Escape closes it and adds nothing;
  opened again (pictured), "abc" typed as the count is refused and told
  once, the 1 kept (pictured); 0 typed and Return is refused and told
  once, the dialog left open; 3 typed as the count and
  "Vocal" as the name, "Add Track" adds three tracks, which show as three more
  header rows; every input was taken, so their Rec and Mon are greyed and
  the pointer resting on one's Rec shows the tip that says why (pictured)
  just below and right of the pointer, inside the screen, until a key is
  pressed; the first new header clicked and the last shift-clicked
  select the three (before, a click on track 2's header frames its strip
  in the meter bridge, and a click on strip 3 selects track 3's header and
  frames that strip alone); a right click on one opens the header's menu
  (pictured), which offers "Remove Selected Tracks" with its key
  (Shift+Del); chosen from the menu it removes them: the rows are those
  of the inputs again. Tracks 3 and 4 selected, Project / "Tracks to
  Folder" puts them into a new folder; its header clicked, Project /
  "Open/Close Folder" closes and opens it (the rows follow). Twelve tracks
  added to the full list scroll it down to them, selected, the last at the
  column's foot (pictured), and one more added below the visible rows comes
  into view the same way; twice twelve more make 42 rows. The meter
  bridge's first strip clicked selects track 1's header and scrolls it into
  view at the top (pictured); Down pressed past the visible rows steps the
  selected header down to the column's foot, in view (pictured); End
  selects the last track's header at the foot, Home track 1's at the top.
  Quit asks to save the change. The pictures stay in
  the test's folder.
Usage: addtracks.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = headers.INPUTS
REFUSED_COUNT = "\u201Cabc\u201D is no whole number from 1 to 500: the count stays at 1."
REFUSED_ZERO = "\u201C0\u201D is no whole number from 1 to 500: the count stays at 1."


def rest_pointer(main, rows):
    """The pointer on the header column's empty strip below the rows, where
    no tip shows."""
    job.run("xdotool", "mousemove", "--window", main, "100", str(rows[-1][1] + 150))
    time.sleep(0.2)


def told_lines(part):
    """The lines of the program's log that told a text holding part."""
    try:
        with open(os.path.join(job.work, "program.log"), errors="replace") as log:
            return [line for line in log if part in line]
    except OSError:
        return []


def rows_of(main, name, what, count):
    """Waits until the column shows count headers; the last rows."""
    deadline = time.time() + 30
    while True:
        rows = headers.Picture(main, name).rows()
        if len(rows) == count or time.time() > deadline:
            if len(rows) != count:
                job.fail("%s: %d header rows, not %d" % (what, len(rows), count))
            return rows
        time.sleep(0.5)


# The meter bridge: strips side by side from the window's left, 200 pixels
# wide unless the window is too narrow for them all, their name labels near
# the window's bottom; a selected strip is framed in the highlight grey, the
# name label just above the frame's foot (the bridge's height follows the
# window's, so the label's height is read from the frame).
STRIP_WIDTH = 200
LABEL_ABOVE_FRAME = 17
HIGHLIGHT = (0x78, 0x78, 0x78)


def strip_x(width, strips, i):
    """The middle of strip i of strips in a window of the width."""
    pitch = min(STRIP_WIDTH, width // strips)
    return pitch * i + pitch // 2


def highlighted(main, name, what, wanted, strips):
    """Waits until the meter bridge frames strip wanted alone; the height
    of the strips' name labels (None while no strip is framed)."""
    deadline = time.time() + 20
    while True:
        picture = headers.Picture(main, name)
        framed = [i for i in range(strips) if any(
            picture.at(strip_x(picture.width, strips, i), y) == HIGHLIGHT for y in range(700, picture.height))]
        if framed == [wanted] or time.time() > deadline:
            if framed != [wanted]:
                job.fail("%s: the strips framed are %s, not [%d]" % (what, framed, wanted))
                return None
            x = strip_x(picture.width, strips, wanted)
            foot = max(y for y in range(700, picture.height) if picture.at(x, y) == HIGHLIGHT)
            return foot - LABEL_ABOVE_FRAME
        time.sleep(0.5)


def nudge():
    """The pointer moved by a pixel and back a few times: the program
    hears the move onto the switch and the toolkit shows the tip after
    one."""
    for step in range(4):
        time.sleep(0.15)
        job.run("xdotool", "mousemove_relative", "--", "1" if step % 2 == 0 else "-1", "0")


def tip_shown():
    """A tip window of the program is shown: a top-level window of its
    class apart from the main window and the toolkit's 10 x 10 helpers."""
    tree = job.run("xwininfo", "-root", "-tree", timeout=30).stdout
    for line in tree.splitlines():
        found = re.match(r'\s*(0x[0-9a-f]+) "velora-dozu": \("velora-dozu" "Velora-dozu"\)\s+(\d+)x(\d+)', line)
        if found and (int(found.group(2)), int(found.group(3))) != (10, 10):
            state = job.run("xwininfo", "-id", found.group(1), timeout=30).stdout
            if "IsViewable" in state:
                return found.group(1)
    return None


# The pointer's image reaches at least this far below its hot spot (the
# toolkit's default cursor size on the test display is 16 to 24 pixels);
# the tip is wanted within 40 pixels below and 16 right of the hot spot.
CURSOR = 16


def geometry(window):
    """A window's frame on the screen: left, top, width, height."""
    info = job.run("xwininfo", *(("-root",) if window == "root" else ("-id", window)), timeout=30).stdout
    value = {key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])


def check_tip_place(tip):
    """The tip sits just below and right of the pointer, on the screen, and
    leaves the pointer's image uncovered."""
    spot = dict(re.findall(r"(\w+):(-?\d+)", job.run("xdotool", "getmouselocation", timeout=30).stdout))
    px, py = int(spot["x"]), int(spot["y"])
    left, top, width, height = geometry(tip)
    screen = geometry("root")
    print("tip %dx%d at %d,%d; pointer at %d,%d" % (width, height, left, top, px, py), flush=True)
    if not (px <= left <= px + 16 and py + CURSOR <= top <= py + 40):
        job.fail("the tip at %d,%d is not just below and right of the pointer at %d,%d" % (left, top, px, py))
    if left < 0 or top < 0 or left + width > screen[2] or top + height > screen[3]:
        job.fail("the tip %dx%d at %d,%d leaves the screen" % (width, height, left, top))


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    env = job.dummy_environment(home, "vd-addtracks-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Tracks")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Tracks"))
    job.activate(main)
    rows = rows_of(main, "new", "the new project", INPUTS)

    # Track 2 duplicated from its header's menu: inputs follow the track
    # order, so the copy takes input 3 and pushes track 4 past the inputs.
    # The program's alert names it once (pictured); undone, every track
    # has its input again.
    alerts = job.Alerts(version)
    alerts.main = main
    job.click(main, 150, rows[1][0] + 8)
    job.run("xdotool", "click", "3")
    time.sleep(1)
    job.keys("Down", "Return")
    job.dismiss_alert(alerts, "the alert of the track pushed past the inputs", "duplicate-past-inputs.png")
    pushed = told_lines("moved past the audio interface's inputs")
    if len(pushed) != 1 or "Track 004 (Input 5)" not in pushed[0]:
        job.fail("the track pushed past the inputs: told %r" % pushed)
    job.activate(main)
    rows_of(main, "duplicated", "track 2 duplicated", INPUTS + 1)
    job.press_until(main, "ctrl+z", "the duplicate undone",
                    lambda: len(headers.Picture(main, "undone").rows()) == INPUTS)
    rows = rows_of(main, "undone", "the duplicate undone", INPUTS)
    if len(told_lines("moved past the audio interface's inputs")) != 1:
        job.fail("the undo told of a track past the inputs again")

    # Project / Add Audio Tracks...: the add-track dialog of the skin;
    # Escape closes it and adds nothing.
    dialog = job.menu(main, "pa", "Add Audio Tracks")
    job.activate(dialog)
    job.keys("Escape")
    job.wait_for("the dialog to close on Escape", lambda: job.window("Add Audio Tracks") is None, 30)
    rows_of(main, "escaped", "the dialog escaped", INPUTS)
    dialog = job.menu(main, "pa", "Add Audio Tracks")
    job.activate(dialog)
    time.sleep(0.8)
    job.run("import", "-window", "root", os.path.join(job.work, "add-track-dialog.png"), timeout=30)
    # A count that is no number is refused and told once, the 1 kept (had
    # the field kept "abc", the 3 typed next would make "a3", refused too).
    job.click(dialog, 126 + 40, 12 + 12)
    job.keys("End", "BackSpace", "BackSpace")
    job.run("xdotool", "type", "--delay", "80", "abc")
    job.keys("Tab")
    job.told_once(REFUSED_COUNT, "the refused count told", "the count \"abc\" was not refused and told")
    job.run("xdotool", "mousemove", "--window", dialog, "20", "120")  # no tip over the text
    time.sleep(0.3)
    job.run("import", "-window", "root", os.path.join(job.work, "add-track-refused.png"), timeout=30)
    # 0 typed as the count and Return: refused and told once, and the
    # dialog stays open with the 1 kept (it added one track).
    job.click(dialog, 126 + 40, 12 + 12)
    job.keys("End", "BackSpace", "BackSpace", "0", "Return")
    job.told_once(REFUSED_ZERO, "the count 0 told", "the count 0 was not refused and told")
    if job.window("Add Audio Tracks") is None:
        job.fail("the dialog closed on Return after the count 0 was refused")
        dialog = job.menu(main, "pa", "Add Audio Tracks")
    job.activate(dialog)
    # The count field clicked, its 1 replaced by 3; Tab to the name field.
    # (Ctrl with a letter would press the button of that letter.)
    job.click(dialog, 126 + 40, 12 + 12)
    job.keys("End", "BackSpace", "BackSpace", "3", "Tab")
    job.run("xdotool", "type", "--delay", "80", "Vocal")
    time.sleep(0.3)
    job.run("import", "-window", "root", os.path.join(job.work, "add-track-filled.png"), timeout=30)
    job.click(dialog, 256 + 52, 100 + 14)  # Add Track
    job.wait_for("the dialog to close", lambda: job.window("Add Audio Tracks") is None, 30)
    job.activate(main)
    rows = rows_of(main, "added", "three tracks added", INPUTS + 3)

    # Every input was taken: the new tracks' Rec and Mon are greyed, and
    # the pointer resting on the last one's Rec tells why (pictured).
    x, y, w, h = headers.RECORD_SWITCH
    job.run("xdotool", "mousemove", "--window", main, str(x + w // 2), str(rows[-1][0] + y + h // 2))
    nudge()
    tip = job.wait_for("the greyed Rec switch's tip", tip_shown, 20)
    if tip:
        check_tip_place(tip)
    job.run("import", "-window", "root", os.path.join(job.work, "no-input-tip.png"), timeout=30)
    # A key pressed puts the tip away, as the toolkit's tips go.
    job.run("xdotool", "key", "shift")
    job.wait_for("the tip to go on a key", lambda: not tip_shown(), 20)
    job.run("xdotool", "mousemove", "--window", main, "600", "400")

    # A header click selects its channel in the meter bridge (the strip's
    # frame in the highlight colour), a strip's click its track's header.
    job.click(main, 150, rows[1][0] + 8)
    label_y = highlighted(main, "header-clicked", "track 2's header clicked", 1, INPUTS + 3)
    if label_y is None:
        raise RuntimeError("no strip of the meter bridge framed to find its label")
    width = headers.Picture(main, "strips").width
    job.click(main, strip_x(width, INPUTS + 3, 2), label_y)
    headers.look(main, "strip-clicked", "strip 3 clicked", ["normal", "normal", "selected"] + ["normal"] * INPUTS)
    highlighted(main, "strip-clicked-mixer", "strip 3 clicked", 2, INPUTS + 3)

    # The three new headers selected: a click, a shift-click.
    job.click(main, 150, rows[INPUTS][0] + 8)
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[-1][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "keydown", "shift", "click", "1", "keyup", "shift")
    time.sleep(0.5)
    picture, rows = headers.look(main, "selected", "the new tracks selected",
                                 ["normal"] * INPUTS + ["selected"] * 3)

    # A right click on a header opens its menu (pictured): "Duplicate Tracks",
    # then "Remove Selected Tracks" with its key; chosen, it removes the three.
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[-2][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "click", "3")
    time.sleep(1)
    job.run("import", "-window", "root", os.path.join(job.work, "header-menu.png"), timeout=30)
    job.keys("Down", "Down")
    time.sleep(0.3)
    job.keys("Return")
    rows = rows_of(main, "removed", "the selected tracks removed", INPUTS)

    # Tracks 3 and 4 selected, Project / "Tracks to Folder" puts them into
    # a new folder shown open (its row above theirs); the folder's header
    # clicked, Project / "Open/Close Folder" closes it (its row alone) and
    # opens it again. (Access keys are each item's first free letter: "T"
    # for "Tracks to Folder"; "O" went to "Show Signature Track", so
    # "Open/Close Folder" has "P".)
    job.click(main, 150, rows[2][0] + 8)
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[3][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "keydown", "shift", "click", "1", "keyup", "shift")
    time.sleep(0.5)
    # The pointer rested below the headers: a header's tip under it (it
    # comes sooner than a slow menu command's new rows on a loaded
    # machine) would cover the column the rows are read by.
    rest_pointer(main, rows)
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "t")
    rows = rows_of(main, "folder", "tracks 3 and 4 in a folder", INPUTS + 1)
    job.click(main, 150, rows[2][0] + 8)
    time.sleep(0.5)
    rest_pointer(main, rows)
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "p")
    rows_of(main, "folder-closed", "the folder closed", INPUTS - 1)
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "p")
    rows_of(main, "folder-open", "the folder opened again", INPUTS + 1)

    # A list the window cannot show whole: twelve tracks added below the
    # five rows overfill it, and the list scrolls down to them, selected,
    # the last at the bottom of the column; one more added below the
    # visible rows comes into view the same way (pictured). Before, the
    # new rows stayed out of sight below and only the meter bridge had them.
    add_tracks(main, 12, "Choir")
    # The rows the column holds (fewer than twelve on a low screen).
    held = len(scrolled_to_new(main, "full-added", "twelve tracks added", 12))
    add_tracks(main, 1, "Solo")
    scrolled_to_new(main, "full-one-more", "one more track added", 1)

    # Past forty tracks, most of them out of sight: a meter bridge strip
    # clicked for a track far above the visible rows selects its header and
    # brings it into view, the event display and the headers together
    # (pictured); before, the selection went out of sight. Then Down,
    # pressed well past the visible rows with no take chosen, steps the
    # selection a row at a time, each row coming into view at the column's
    # foot (pictured); before, the key did nothing there.
    for step in ("strings", "brass"):
        add_tracks(main, 12, step.capitalize())
        scrolled_to_new(main, "forty-" + step, "twelve more tracks added", 12)
    strips = 2 * 12 + 1 + 12 + INPUTS  # every audio track has its strip
    width = headers.Picture(main, "forty").width
    job.click(main, strip_x(width, strips, 0), label_y)
    rows = shown_selected(main, "bridge-revealed", "strip 1 clicked", lambda at, count: at == 0)
    job.activate(main)
    rest_pointer(main, rows)
    for _ in range(len(rows) + 4):
        job.keys("Down")
    # Many rows shown: more than ten, or all but two of what the column
    # holds where it holds fewer (a 768-pixel screen).
    many = min(10, held - 2)
    shown_selected(main, "down-past-foot", "Down pressed past the visible rows",
                   lambda at, count: at >= count - 2 and count > many)
    # End selects the last track, at the column's foot; Home the first, at
    # its top (before, neither key did anything there).
    job.keys("End")
    shown_selected(main, "end-pressed", "End pressed", lambda at, count: at == count - 1 and count > many)
    job.keys("Home")
    shown_selected(main, "home-pressed", "Home pressed", lambda at, count: at == 0)

    # Quit: the project changed, the program asks to save it.
    job.quit_saving(main, program, version)


def add_tracks(main, count, name):
    """Project / Add Audio Tracks...: count typed in, the name given,
    "Add Track" clicked."""
    job.activate(main)
    dialog = job.menu(main, "pa", "Add Audio Tracks")
    job.activate(dialog)
    time.sleep(0.8)
    job.click(dialog, 126 + 40, 12 + 12)
    job.keys("End", "BackSpace", "BackSpace", "BackSpace", *list(str(count)), "Tab")
    job.run("xdotool", "type", "--delay", "80", name)
    time.sleep(0.3)
    job.click(dialog, 256 + 52, 100 + 14)  # Add Track
    job.wait_for("the dialog to close", lambda: job.window("Add Audio Tracks") is None, 30)
    job.activate(main)


def shown_selected(main, name, what, where):
    """Waits until the column shows exactly one selected header, at a
    place among the rows shown that where (index, count) accepts; the
    rows."""
    deadline = time.time() + 30
    while True:
        rows = headers.Picture(main, name).rows()
        got = headers.colours(rows)
        done = got.count("selected") == 1 and where(got.index("selected"), len(got))
        if done or time.time() > deadline:
            if not done:
                job.fail("%s: the headers shown are %s" % (what, got))
            return rows
        time.sleep(0.5)


def scrolled_to_new(main, name, what, count):
    """Waits until the header column shows the count new headers, selected
    alone, as its last rows, the last of them ending at the foot of the
    column (nothing of the list lies below it); the rows."""
    deadline = time.time() + 30
    while True:
        picture = headers.Picture(main, name)
        rows = picture.rows()
        got = headers.colours(rows)
        # Below the last header the column's own background: no row cut off.
        foot = rows[-1][1] if rows else 0
        whole = bool(rows) and all(picture.at(headers.PROBE_X, y) not in (headers.NORMAL, headers.SELECT)
                                   for y in range(foot, min(foot + 6, picture.height)))
        if len(got) > count:
            # The new rows and an older one above them.
            done = got[-count:] == ["selected"] * count and got.count("selected") == count and whole
        else:
            # A column lower than the new rows (a 768-pixel screen shows
            # nine): every row it shows one of them, the last at its foot,
            # and it shows as many as it did before the list overfilled.
            done = got == ["selected"] * len(got) and len(got) > INPUTS + 1 and whole
        if done or time.time() > deadline:
            if not done:
                job.fail("%s: the headers shown are %s, the last %d not selected in view" % (what, got, count))
            return rows
        time.sleep(0.5)


if __name__ == "__main__":
    job.run_window_test(session)
