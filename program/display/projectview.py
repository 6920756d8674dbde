#!/usr/bin/env python3
"""The project window's time scale and panels on the screen it is given.

Runs the built program on the display it is given (scripts/xvfb-run -s
1024x768 in the test; 1366x768 and 1920x1080 by hand) on the audio device
layer's dummy driver, and drives it only through X input (xdotool; the
window helpers are mainjob.py's):

  a new project with a take of about four seconds on track 1; zoomed in
  on the start, Play pages the view on with the cursor until the take
  leaves it; "g" zooms back, "h" zooms in until the take is drawn wider,
  Shift+F ("Zoom Full") shows the whole project again (the take and the
  ten seconds after it across the display); a drag along the ruler's range strip sets the
  locators and a drag of the range's right handle moves the right one
  (the strip, the ruler's top quarter, at least 8 pixels high); the
  selected take's info line lies whole inside the window, the pointer
  resting on its Start field gets its tip in the skin's tooltip colour, a
  long name typed into it shortened and saved whole, and shortened in the
  middle inside the take zoomed in to about 60 pixels; with the inspector
  shown (Project / Show/Hide Inspector) the whole line fits beside it, no
  arrow at either edge (on a screen narrower still the line overflows
  the window: an arrow at its right edge shows it goes on, the wheel
  scrolls it to its end (the arrow moves to the left edge) and Shift+Tab
  from the Start field to the name field scrolls the line back to its
  start); the record
  panel (Project / Record Panel)
  opens inside the screen, right of the track list and below the
  transport bar, and where the engineer moved it it opens again after the
  program was quit and started anew.

The pictures stay in the test's folder (VD_KEEP_RUN keeps them;
VD_PROJECTVIEW_SHOTS=FOLDER copies the screen's pictures there).
Usage: projectview.py PROGRAM
"""
import os
import shutil
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import editcommands as edits  # noqa: E402  a project with a take
import laptopjob  # noqa: E402  the screen's pictures
import mixerscreen  # noqa: E402  window geometry

INPUTS = 2
# Pixels of the info line's name field at its least: about 13 characters of
# its monospaced font, a name shortened in the middle ("Conc...01_01").
NAME_LEAST = 96
shot = laptopjob.shot


def zoom_full(main, rows, first):
    """Zoomed in by "h" until the take grows, then Shift+F: the whole
    project, the take and the ten seconds after it (the take of about four
    seconds ends at a third of the display or so; a project this short
    is shown wider than the view's usual zoom)."""
    # One step of "h" zooms in by a little: three at once.
    job.activate(main)
    job.keys("h", "h", "h")
    zoomed = edits.wait_picture(main, "zoomed-in", "Zoom In (h) drew the take no wider",
                                lambda p: sum(r[1] - r[0] for r in edits.events_on(p, rows[0])) > first + 20)
    shot("zoomed-in")
    before = [r[1] for r in edits.events_on(zoomed, rows[0])]
    area = zoomed.width - 24 - edits.AREA_LEFT

    def whole(picture):
        runs = edits.events_on(picture, rows[0])
        return len(runs) == 1 and [runs[0][1]] != before and 0.2 < (runs[0][1] - edits.AREA_LEFT) / area < 0.5

    edits.key_picture(main, "shift+f", "zoom-full", "Zoom Full (Shift+F) did not show the whole project", whole)
    shot("zoom-full")


def ruler_strip(main, rows):
    """The ruler right above the first track's row, as tall as the skin
    says: its range strip (a quarter of it) at least 8 pixels high."""
    _, number = job.skin_template("VXMainWindow")
    height = number("def.rulerHeight")
    if height // 4 < 8:
        job.fail("the ruler's range strip is %d pixels high (ruler %d)" % (height // 4, height))
    top = number("def.menubar.height") + number("def.bar.height") + number("def.statusview.h") + number("def.infoview.h")
    if rows[0][0] - top < height:
        job.fail("the first track's row starts %d pixels below the info line: no room for the ruler of %d"
                 % (rows[0][0] - top, height))
    # A drag along the strip, 7 pixels below the ruler's top (below a
    # strip of 5 pixels, as a ruler of 22 had), sets the
    # locators: the transport bar's locator times change.
    node, bar_number = job.skin_template("TransportBar")
    field = next(e for e in node.iter("control") if e.get("name") == "cycleRightTime")
    fx, fy, fw, fh = [bar_number(v) for v in field.get("size").split(",")]
    fy += number("def.menubar.height")

    def locators(name):
        picture = edits.headers.Picture(main, name)
        return b"".join(picture.pixels[3 * (y * picture.width + fx):3 * (y * picture.width + fx + fw)]
                        for y in range(fy, fy + fh))

    before = locators("locators-before")
    y = rows[0][0] - height + 7
    edits.headers.drag(main, (edits.AREA_LEFT + 120, y), (edits.AREA_LEFT + 420, y))
    edits.wait_picture(main, "locators-after", "a drag along the ruler's range strip set no locator",
                       lambda p: locators("locators-now") != before)
    shot("locators-dragged")

    # The range's right handle (a triangle at the range's right end, at
    # the ruler's top) dragged on: the right locator moves, the range grows.
    def range_run(picture):
        row = rows[0][0] - height // 2 - 2
        inside = [x for x in range(edits.AREA_LEFT, picture.width - 24) if picture.at(x, row)[1] > picture.at(x, row)[0] + 30]
        return (inside[0], inside[-1]) if inside else None

    run_before = range_run(edits.headers.Picture(main, "range-before"))
    if not run_before:
        job.fail("no locator range drawn in the ruler after the drag")
        return
    right_field = locators("right-before")
    top = rows[0][0] - height
    edits.headers.drag(main, (run_before[1] - 3, top + 3), (run_before[1] + 150, top + 3))
    grown = edits.wait_picture(main, "range-after", "a drag of the range's right handle did not move the right locator",
                               lambda p: locators("right-now") != right_field)
    run_after = range_run(grown)
    if not run_after or abs(run_after[0] - run_before[0]) > 2 or run_after[1] < run_before[1] + 100:
        job.fail("the right handle's drag made the range %s (was %s)" % (run_after, run_before))
    shot("right-handle-dragged")


def info_line_fits(main):
    """The info line's last field (the take's Lock box) ends inside the
    window: its right edge from the skin, moved with the window's width
    (it is attached to the right)."""
    node, number = job.skin_template("InfoLineAudioEvent")
    width = number(node.get("size").split(",")[2])
    _, _, window_width, _ = mixerscreen.geometry(main)
    if width > 1024:
        job.fail("the info line is %d pixels wide: its fields leave a window 1024 wide" % width)
    # The template's width is the line's least (a narrower line scrolls):
    # there its name field is at its narrowest, still room for a name
    # shortened in the middle.
    name = next(e for e in node.iter("edit") if e.get("name") == "name")
    least = number(name.get("size").split(",")[2])
    if least < NAME_LEAST:
        job.fail("the info line's name field is %d pixels at its least: a shortened name needs %d" % (least, NAME_LEAST))
    for element in node.iter():
        if element.get("name") and element.get("size") and element.tag != "template":
            x, _, w, _ = [number(v) for v in element.get("size").split(",")]
            if x + w > width:
                job.fail("the info line's %s ends at %d, right of the line's %d" % (element.get("name"), x + w, width))
            if "right" not in (element.get("attach") or "") and element.get("name") not in ("Name", "name"):
                job.fail("the info line's %s does not follow the window's right edge" % element.get("name"))
    print("the info line: %d pixels in a window of %d" % (width, window_width), flush=True)


def tip_in_skin_colours(main):
    """Resting on the info line's Start field, the pointer gets its tip
    ("Start") in the skin's tooltip colour: the tip window takes the
    skin's "tooltipback" (it had fixed dark colours of its own)."""
    root = ElementTree.parse(job.SKIN).getroot()
    back = next(c.get("value") for c in root.iter("color") if c.get("name") == "tooltipback")
    colour = tuple(int(back[i:i + 2], 16) for i in (1, 3, 5))
    node, number = job.skin_template("InfoLineAudioEvent")
    width = number(node.get("size").split(",")[2])
    field = next(e for e in node.iter("control") if e.get("name") == "start")
    fx, _, fw, _ = [number(v) for v in field.get("size").split(",")]
    _, _, window_width, _ = mixerscreen.geometry(main)
    _, main_number = job.skin_template("VXMainWindow")
    y = (main_number("def.menubar.height") + main_number("def.bar.height") + main_number("def.statusview.h")
         + main_number("def.infoview.h") // 2)
    x = fx + max(0, window_width - width) + fw // 2
    job.activate(main)
    # Two positions: the pointer moves onto the field.
    for dx in (0, 2):
        job.run("xdotool", "mousemove", "--window", main, str(x + dx), str(y))
        time.sleep(0.3)

    def tipped(picture):
        return picture.pixels.count(bytes(colour)) >= 200

    edits.wait_picture("root", "tip", "no tip in the skin's colour %s over the Start field" % back, tipped)
    shot("tip")
    job.run("xdotool", "mousemove", "--window", main, str(x), str(y + 300))


def follows_play(main, rows):
    """Zoomed in on the project's start (about 9 s in view, the take 4 s of
    it), Play: the view pages on with the cursor (auto-scroll, on by
    default), so the take leaves the view once the cursor passed its
    right edge."""
    job.activate(main)
    job.keys("KP_Decimal")
    job.keys(*(["h"] * 10))
    edits.wait_picture(main, "zoomed-at-start", "ten steps of Zoom In (h) did not show the take wider",
                       lambda p: sum(r[1] - r[0] for r in edits.events_on(p, rows[0])) > 250)
    shot("zoomed-at-start")
    job.activate(main)
    job.keys("space")
    try:
        job.wait_for("the view to follow the play position", lambda: not edits.events_on(
            edits.headers.Picture(main, "play-now"), rows[0]), 45)
        shot("followed-play")
    except RuntimeError as error:
        job.fail(str(error))
    job.activate(main)
    job.keys("space")
    time.sleep(1)
    job.keys("KP_Decimal")


LONG_NAME = "Concert - Band - Director Ines Varga - Track 001_01"


def rename_take(main, project):
    """The take renamed in the info line's name field (a name longer than
    the field at 1024 pixels: shown shortened, whole in its tooltip);
    saved, the project holds the whole name."""
    _, number = job.skin_template("VXMainWindow")
    y = number("def.menubar.height") + number("def.bar.height") + number("def.statusview.h") + number("def.infoview.h") // 2
    job.click(main, 70, y)
    job.keys("ctrl+a")
    job.run("xdotool", "type", "--delay", "20", LONG_NAME)
    job.keys("Return")
    job.activate(main)
    job.keys("ctrl+s")
    job.wait_for("the take's new name saved", lambda: LONG_NAME in open(project, encoding="utf-8", errors="replace").read(), 20)
    # The tooltip over the field.
    job.run("xdotool", "mousemove", "--window", main, "90", str(y))
    time.sleep(2.5)
    shot("take-renamed")


INSPECTOR_WIDTH = 160  # the inspector's column (the project window's "inspector.w")


def edge_arrows(picture, left, right, y):
    """Whether the info line shows an arrow at its left and at its right
    edge (the skin's "infoLineArrow" in the edge's outer six pixels, the
    fade's opaque part, where no field is drawn)."""
    root = ElementTree.parse(job.SKIN).getroot()
    value = next(c.get("value") for c in root.iter("color") if c.get("name") == "infoLineArrow")
    colour = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))

    def count(x0):
        return sum(1 for x in range(x0, x0 + 7) for dy in range(-4, 5) if picture.at(x, y + dy) == colour)
    return count(left + 2) >= 6, count(right - 9) >= 6


def take_name_shortened(main, rows):
    """The take zoomed in (the cursor at the start) until it is drawn about
    as wide as at first: its long name shortened in the middle inside it,
    nothing drawn past its right edge."""
    job.activate(main)
    job.keys("KP_Decimal")
    for _ in range(30):
        picture = edits.headers.Picture(main, "take-zooming")
        runs = edits.events_on(picture, rows[0])
        if runs and runs[0][1] - runs[0][0] >= 60:
            break
        job.activate(main)
        job.keys("h")
        time.sleep(0.3)
    else:
        job.fail("Zoom In (h) never drew the renamed take 60 pixels wide")
        return
    print("the renamed take: %d pixels" % (runs[0][1] - runs[0][0]), flush=True)
    shot("take-name-shortened")


def info_line_scrolls(main, rows):
    """The inspector shown, the info line (1024 less the inspector's column)
    is narrower than its fields: the right edge's arrow shows it goes on.
    The wheel over it scrolls it to its end (the arrow moves to the left
    edge); a click in the Start field and Shift+Tab take the focus to the
    name field, which scrolls the line back to its start."""
    _, number = job.skin_template("VXMainWindow")
    y = number("def.menubar.height") + number("def.bar.height") + number("def.statusview.h") + number("def.infoview.h") // 2
    node, line_number = job.skin_template("InfoLineAudioEvent")
    least = line_number(node.get("size").split(",")[2])
    _, _, window_width, _ = mixerscreen.geometry(main)
    left, right = INSPECTOR_WIDTH, window_width
    overflow = least - (right - left)
    # Track 1 chosen (its header's free part), so the inspector shows it;
    # then the take selected again for the line.
    job.click(main, 150, rows[0][0] + 8)
    time.sleep(0.5)
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "w")  # Show/Hide Inspector
    time.sleep(1)
    job.activate(main)
    job.keys("ctrl+a")

    def arrows(want):
        return lambda p: p if edge_arrows(p, left, right, y) == want else None
    if overflow <= 0:
        # The line's least fits beside the inspector on a 1024-pixel screen
        # (it ran past the edge there, its lock box cut): no arrow at
        # either edge, every field whole.
        edits.wait_picture(main, "info-line-inspector", "an arrow at the info line's edge beside the inspector",
                           arrows((False, False)))
        shot("info-line-inspector")
        print("the info line fits in %d pixels beside the inspector" % (right - left), flush=True)
        job.activate(main)
        job.keys("F10", "alt+p", "Down", "w")  # the inspector hidden again
        time.sleep(1)
        job.click(main, 100, 450)
        time.sleep(0.5)
        return
    edits.wait_picture(main, "info-line-inspector", "no arrow at the info line's right edge beside the inspector",
                       arrows((False, True)))
    shot("info-line-inspector")
    # The horizontal wheel over the Length label (a field would take the
    # wheel for its value), notch by notch.
    label = next(e for e in node.iter("label") if e.get("name") == "Length")
    lx, _, lw, _ = [line_number(v) for v in label.get("size").split(",")]
    job.run("xdotool", "mousemove", "--window", main, str(left + lx + lw // 2), str(y))
    time.sleep(0.3)
    for _ in range(overflow // 40 + 1):
        job.run("xdotool", "click", "7")
        time.sleep(0.2)
    job.run("xdotool", "mousemove", "--window", main, str(left + lx + lw // 2), str(y + 300))
    edits.wait_picture(main, "info-line-scrolled", "the wheel did not scroll the info line to its end",
                       arrows((True, False)))
    shot("info-line-scrolled")
    start = next(e for e in node.iter("control") if e.get("name") == "start")
    sx, _, sw, _ = [line_number(v) for v in start.get("size").split(",")]
    job.click(main, left + sx - overflow + sw // 2, y)
    time.sleep(0.5)
    job.keys("shift+Tab")
    edits.wait_picture(main, "info-line-tabbed", "Shift+Tab to the name field did not scroll the line back",
                       arrows((False, True)))
    shot("info-line-tabbed")
    job.keys("Escape")  # the name's edit ends as it was
    time.sleep(0.5)
    shot("info-line-escaped")
    job.activate(main)
    job.keys("F10", "alt+p", "Down", "w")  # the inspector hidden again
    time.sleep(1)
    # The focus out of the line: a click in the track list's empty part.
    job.click(main, 100, 450)
    time.sleep(0.5)


def record_panel(version, main, program, env):
    """Opens the record panel: inside the screen, right of the track list,
    below the transport bar; moved, quit, started again: where it was."""
    screen = [int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split()]
    panel = job.menu(main, "pr", "Record Panel")
    time.sleep(1)
    x, y, w, h = mixerscreen.geometry(panel)
    mx, my, mw, mh = mixerscreen.geometry(main)
    shot("record-panel")
    print("record panel at (%d, %d) %d x %d in the window at (%d, %d) %d x %d" % (x, y, w, h, mx, my, mw, mh), flush=True)
    if x < 0 or y < 0 or x + w > screen[0] or y + h > screen[1]:
        job.fail("the record panel (%d, %d, %d x %d) leaves the %d x %d screen" % (x, y, w, h, *screen))
    if x < mx + edits.AREA_LEFT:
        job.fail("the record panel's left edge (%d) covers the track list (up to %d)" % (x, mx + edits.AREA_LEFT))
    _, number = job.skin_template("VXMainWindow")
    bar_bottom = my + number("def.menubar.height") + number("def.bar.height")
    if y < bar_bottom and h < screen[1] - bar_bottom:
        job.fail("the record panel's top (%d) covers the transport bar (down to %d)" % (y, bar_bottom))

    # Moved by the engineer, then the program quit and started again.
    moved = (max(0, x - 120), y + 30)
    job.run("xdotool", "windowmove", panel, str(moved[0]), str(moved[1]))
    job.wait_for("the panel moved", lambda: mixerscreen.geometry(panel)[:2] != (x, y), 20)
    placed = mixerscreen.geometry(panel)[:2]
    shot("record-panel-moved")
    job.activate(main)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the program ended with %d" % status)
    program = job.start_program(env, os.path.join(job.work, "View", "View.vxpr"))
    main = job.wait_for("the reopened project", lambda: job.project_window(version + " - View"), job.LIMIT)
    panel = job.menu(main, "pr", "Record Panel")
    time.sleep(1)
    again = mixerscreen.geometry(panel)[:2]
    shot("record-panel-again")
    if abs(again[0] - placed[0]) > 2 or abs(again[1] - placed[1]) > 2:
        job.fail("the record panel opened at %s, not where it was moved to (%s)" % (again, placed))
    job.activate(main)
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the second run ended with %d" % status)


def session(version):
    main, rows, picture = edits.project_with_take(version, "View", INPUTS)
    program = job.processes[-1]
    env = job.dummy_environment(os.path.join(job.work, "home"), "vd-view-none")
    shot("take")
    runs = edits.events_on(picture, rows[0])
    first = runs[0][1] - runs[0][0] if runs else 0
    print("the take: %d pixels" % first, flush=True)
    follows_play(main, rows)
    # Back at the take's first zoom for Zoom In and Zoom Full.
    job.keys(*(["g"] * 10))
    edits.wait_picture(main, "zoomed-back", "ten steps of Zoom Out (g) did not bring the take's width back",
                       lambda p: abs(sum(r[1] - r[0] for r in edits.events_on(p, rows[0])) - first) < 8)
    zoom_full(main, rows, first)
    ruler_strip(main, rows)
    info_line_fits(main)
    tip_in_skin_colours(main)
    rename_take(main, os.path.join(job.work, "View", "View.vxpr"))
    take_name_shortened(main, rows)
    info_line_scrolls(main, rows)
    record_panel(version, main, program, env)
    folder = os.environ.get("VD_PROJECTVIEW_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        for path in laptopjob.shots:
            shutil.copy(path, folder)


if __name__ == "__main__":
    job.run_window_test(session)
