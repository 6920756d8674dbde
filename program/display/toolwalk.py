#!/usr/bin/env python3
"""The project window's tools and the take's handle zones walked on a 1366 x
768 screen, only through X input (xdotool; the window helpers are
mainjob.py's, the take's recording and the events' reading editcommands.py's).

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs carrying the counter
signal. The edition's project window has no toolbar: its tools are the
select, range and scrub tools of the tool popup (Ctrl and a right click on
the event area; a plain right click opens the context menu of the edit
commands) and the keys 1 (select) and 2 (range); it has no snap switch, so
a dragged take lands where it is dropped.

  a take recorded on track 1 of a new project, zoomed in (H) until it is
  wide;
  a plain right click on the take opens the context menu (pictured),
  Escape closes it; the tool popup opened by Ctrl and a right click,
  "Tools" with its three buttons (pictured); the range tool picked by its button draws a range over an
  empty row; the select tool by its key (1) selects the take by a click,
  the range tool by its key (2) again draws a range; the select tool by its
  key again, then the range tool picked by a Ctrl and right press, a drag
  onto its button and the release there draws a range;
  the range tool used on the take and a copy of it pasted on track 2: a
  range from inside them across both tracks (pictured, its times in the
  info line), Delete Time (Shift+BackSpace) pulls both takes' ends in by
  the range, Undo gives them back; Edit / Range / Cut Time the same,
  undone; the paste undone;
  the select tool picked by its button: the take dragged 37 pixels lands
  37 pixels later (no snapping), Undo takes it back; Option and a click
  (the scissors) split it in two (pictured), Undo makes it whole;
  the scrub tool picked by its button: a drag across the take leaves the
  cursor where it let go and the take as it was;
  the handle zones: the take given a fade-in (Audio / Fade In to Cursor);
  this edition offers no fade or volume handles (fade editing is off in
  the live edition), so a drag from the fade-in's end at the top of the
  take moves the take with its fade (pictured), undone; a drag down from
  the volume handle's place changes nothing.

Window managers take Alt with a button press for moving windows (openbox's
default does): the walk runs the display's window manager again without
those bindings, as a user who splits with Option has it. Every wait waits
for a state of the window, never for a time; the pictures stay in the run's
folder (VD_KEEP_RUN) for a person to judge.
Usage: toolwalk.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures, drags
import editcommands as commands  # noqa: E402  the take's recording, the events' reading

INPUTS = 2
# The event display begins right of the track list's meters.
commands.AREA_LEFT = 192
BORDER = (47, 84, 118)  # the frame between two adjacent events
WIDE = 300  # the take's width to zoom to (pixels)


def tool_popups():
    """The visible tool popups' ids (the popup is titled "Tools")."""
    return job.search("--onlyvisible", "--name", "^Tools$")


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


def alt_free_window_manager():
    """The display's window manager started again (--replace) without its
    Alt + left button bindings, which would take Option-clicks from the
    program. Ended with the run (stop_all)."""
    system = "/etc/xdg/openbox/rc.xml"
    if not os.path.exists(system):
        print("NOTE: no openbox configuration; the window manager kept", flush=True)
        return
    with open(system) as source:
        text = source.read()
    text = re.sub(r'\s*<mousebind button="A-Left"[^>]*>.*?</mousebind>', "", text, flags=re.S)
    config = os.path.join(job.work, "openbox-rc.xml")
    with open(config, "w") as out:
        out.write(text)
    manager = subprocess.Popen(["openbox", "--replace", "--sm-disable", "--config-file", config],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    job.processes.append(manager)
    # The new manager is there once it answers for the desktops again and
    # the old one has gone (its check window replaced).
    job.wait_for("the window manager started again", lambda: manager.poll() is None and job.run(
        "xdotool", "get_num_desktops").returncode == 0, 30)


def borders_in(picture, row, run):
    """The columns inside the event run where a frame between two events
    crosses the row's waveform line."""
    left, right = run
    y = row[0] + 20
    return [x for x in range(left + 3, right - 3) if picture.at(x, y) == BORDER and picture.at(x, row[1] - 3) == BORDER]


def line(picture, y, left=None, right=None):
    """The row of pixels at y from the event display's start (the cursor's
    line at the project's start left out) to right of the scroll bar."""
    left = commands.AREA_LEFT + 12 if left is None else left
    right = picture.width - 24 if right is None else right
    return [picture.at(x, y) for x in range(left, right)]


class Walk:
    def __init__(self, version):
        self.version = version
        self.main, self.rows, picture = commands.project_with_take(version, "Tools", INPUTS)
        self.folder = os.path.join(job.work, "Tools")
        # The armed track disarmed: the take alone is edited.
        x, y, w, h = headers.RECORD_SWITCH
        job.click(self.main, x + w // 2, self.rows[0][0] + y + h // 2)
        self.take = commands.events_on(picture, self.rows[0])[0]

    def picture(self, name):
        return headers.Picture(self.main, name)

    def take_now(self, name):
        runs = commands.events_on(self.picture(name), self.rows[0])
        return runs[0] if len(runs) == 1 else None

    def park(self):
        """The cursor back at the project's start (its line parts no event
        in the pictures)."""
        job.activate(self.main)
        job.keys("KP_Decimal")

    def key_until(self, key, what, reached):
        if job.press_until(self.main, key, what, reached, 20) is None:
            job.fail(what)
            return False
        return True

    def wait(self, what, test, limit=20):
        """Waits until test() gives a value; fails with what otherwise."""
        try:
            return job.wait_for(what, test, limit)
        except RuntimeError:
            job.fail(what)
            return None

    def empty_spot(self):
        """A place on the event area below the tracks: no row, no event."""
        return (self.take[1] + 200, self.rows[1][1] + 120)

    def popup(self, name=None):
        """The tool popup opened by Ctrl and a right click on an empty
        spot: its window's (x, y, width, height) on the screen."""
        x, y = self.empty_spot()
        for _ in range(3):
            job.activate(self.main)
            job.run("xdotool", "mousemove", "--window", self.main, str(x), str(y))
            job.run("xdotool", "keydown", "ctrl", "click", "3", "keyup", "ctrl")
            try:
                popup = job.wait_for("the tool popup", lambda: (tool_popups() or [None])[0], 10)
                break
            except RuntimeError:
                job.keys("Escape")
        else:
            raise RuntimeError("a right click on the event area opened no tool popup")
        geometry = job.run("xdotool", "getwindowgeometry", popup).stdout
        place = re.search(r"Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+)", geometry, re.S)
        box = tuple(int(v) for v in place.groups())
        if name:
            time.sleep(0.3)  # drawn
            shot(name)
        return popup, box

    def pick(self, index, what):
        """The tool of the popup's button (0 select, 1 range, 2 scrub)
        picked by its button; the popup closes."""
        popup, (x, y, width, height) = self.popup()
        if width < 3 * height - 6:
            job.fail("the tool popup is %dx%d, not three buttons in a row" % (width, height))
        job.run("xdotool", "mousemove", str(x + width * (2 * index + 1) // 6), str(y + height // 2))
        job.run("xdotool", "click", "1")
        self.wait("the tool popup closed after picking the %s" % what,
                  lambda: popup not in tool_popups())

    def drag_pick(self, index, what):
        """The tool popup opened by Ctrl and a right press on an empty spot,
        the pointer dragged onto the button of the tool (0 select, 1 range,
        2 scrub) with the button held and let go there: the release picks
        it and the popup closes."""
        x, y = self.empty_spot()
        job.activate(self.main)
        job.run("xdotool", "mousemove", "--window", self.main, str(x), str(y))
        job.run("xdotool", "keydown", "ctrl", "mousedown", "3")
        try:
            popup = job.wait_for("the tool popup opened by the press", lambda: (tool_popups() or [None])[0], 10)
        except RuntimeError:
            job.run("xdotool", "mouseup", "3", "keyup", "ctrl")
            job.fail("a Ctrl and right press on the event area opened no tool popup")
            return False
        job.run("xdotool", "keyup", "ctrl")
        geometry = job.run("xdotool", "getwindowgeometry", popup).stdout
        place = re.search(r"Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+)", geometry, re.S)
        left, top, width, height = (int(v) for v in place.groups())
        # Dragged in steps from the first button to the tool's, held.
        sx, sy = left + width // 6, top + height // 2
        ex = left + width * (2 * index + 1) // 6
        for step in range(1, 6):
            job.run("xdotool", "mousemove", str(sx + (ex - sx) * step // 5), str(sy))
            time.sleep(0.05)
        job.run("xdotool", "mouseup", "3")
        closed = self.wait("the release after the drag onto the %s closes the tool popup" % what,
                           lambda: popup not in tool_popups())
        if not closed:
            job.run("xdotool", "key", "Escape")
        return bool(closed)

    def range_drawn(self, what, start):
        """A drag along the empty second row from the column start: the
        range tool shades it; the select tool leaves it dark. The range is
        then left as it is."""
        row = self.rows[1]
        y = (row[0] + row[1]) // 2
        before = self.picture("before-" + what)
        end = start + 100
        headers.drag(self.main, (start, y), (end, y))
        shaded = self.wait("the range tool (%s) shades the dragged stretch of the empty row" % what,
                           lambda: line(self.picture(what), y, start + 6, end - 6) != line(before, y, start + 6, end - 6))
        return shaded is not None


def visible_windows():
    return set(job.search("--onlyvisible", "--name", ".*"))


def size_of(wid):
    found = re.search(r"Geometry: (\d+)x(\d+)", job.run("xdotool", "getwindowgeometry", wid).stdout)
    return (int(found.group(1)), int(found.group(2))) if found else (0, 0)


def context_menu(w):
    """A plain right click on the take: the context menu of the edit
    commands opens (a new window of menu size, no tool popup); Escape
    closes it."""
    before = visible_windows()
    job.activate(w.main)
    job.run("xdotool", "mousemove", "--window", w.main, str((w.take[0] + w.take[1]) // 2), str(w.rows[0][0] + 20))
    job.run("xdotool", "click", "3")

    def menu():
        grown = [wid for wid in visible_windows() - before if min(size_of(wid)) >= 80]
        return grown[0] if grown else None

    opened = w.wait("a plain right click on the take opens the context menu", menu)
    if not opened:
        return
    time.sleep(0.3)  # drawn
    shot("context-menu")
    if tool_popups():
        job.fail("a plain right click opened the tool popup too")
    size = size_of(opened)
    job.keys("Escape")
    if w.wait("Escape closes the context menu", lambda: opened not in visible_windows()):
        print("context menu: a plain right click on the take opens it (%dx%d), Escape closes it" % size, flush=True)


def tool_popup(w):
    """The popup pictured; the range tool by its button, the select tool by
    its key, the range tool by its key."""
    popup, box = w.popup("tool-popup")
    job.keys("Escape")
    print("tool popup: \"Tools\", %dx%d" % box[2:], flush=True)
    w.pick(1, "range tool")
    if w.range_drawn("range-by-button", w.take[0] + 20):
        print("tools: the range tool picked by its button", flush=True)
    # The select tool by its key: a click on the take selects it (its
    # handles) and the range goes.
    w.park()
    job.keys("shift+ctrl+a")
    job.keys("1")
    row = w.rows[0]
    job.click(w.main, (w.take[0] + w.take[1]) // 2, row[0] + 20)
    if w.wait("the select tool (key 1) selects the take by a click",
              lambda: commands.handles_on(w.picture("select-by-key"), row, w.take) > 10):
        print("tools: the select tool picked by its key", flush=True)
    job.activate(w.main)
    job.keys("2")
    if w.range_drawn("range-by-key", w.take[0] + 160):
        print("tools: the range tool picked by its key", flush=True)
    # The range tool by a press, a drag onto its button and a release, the
    # select tool current before (the range gone).
    w.park()
    job.keys("shift+ctrl+a")
    job.keys("1")
    if w.drag_pick(1, "range tool"):
        job.activate(w.main)
        if w.range_drawn("range-by-drag", w.take[0] + 20):
            print("tools: the range tool picked by a press, a drag onto it and a release", flush=True)


def range_edits(w):
    """A copy of the take on track 2, a range from inside the take across
    both tracks; Delete Time and Cut Time each pull both takes' ends in by
    the range, each undone; the copy undone at the end."""
    left, right = w.take
    first, second = w.rows
    # Copy, track 2 chosen in its header, the cursor at the start, Paste.
    w.park()
    job.keys("1", "shift+ctrl+a")
    job.click(w.main, (left + right) // 2, first[0] + 20)
    job.activate(w.main)
    job.keys("ctrl+c")
    job.click(w.main, 150, second[0] + 8)
    w.park()
    if not w.key_until("ctrl+v", "Paste puts a copy of the take on track 2", lambda: (
            lambda runs: len(runs) == 1 and abs(runs[0][1] - right) <= 3)(commands.events_on(w.picture("copied"), second))):
        return
    job.keys("2")
    start, end = left + (right - left) // 4, left + (right - left) // 2
    headers.drag(w.main, (start, first[0] + 20), (end, second[0] + 20))
    # Shaded: inside the range both takes look other than past its end.
    inside, past = (start + end) // 2, end + 30
    w.wait("the range drawn across both rows", lambda: (lambda p: all(
        p.at(inside, row[0] + 20) != p.at(past, row[0] + 20) for row in w.rows))(w.picture("range-across")))
    shot("range-selected")
    width = end - start

    def ends(name):
        """The right ends of the events on both rows."""
        p = w.picture(name)
        runs = [commands.events_on(p, row) for row in w.rows]
        return [r[-1][1] if r else None for r in runs]

    def by_menu(letters, what, reached):
        """An item of an Edit menu's submenu by its access letters (F10, Alt+E,
        the submenu's, the item's), tried again while reached() gives
        nothing."""
        for _ in range(3):
            job.activate(w.main)
            job.keys("F10", "alt+e", *letters)
            try:
                return job.wait_for(what, reached, 10)
            except RuntimeError:
                job.keys("Escape", "Escape", "Escape")
        job.fail(what)
        return None

    # Delete Time by its key, Cut Time from the Edit menu (Range, its
    # letter N; Cut Time, its letter U).
    for key, letters, name in (("shift+BackSpace", None, "Delete Time"), (None, ("n", "u"), "Cut Time")):
        what = "%s (%s) pulls both takes' ends in by the range" % (name, key or "Edit / Range")

        def pulled_in(name=name):
            return all(e is not None and abs(e - (right - width)) <= 3 for e in ends("range-" + name))

        if not (w.key_until(key, what, pulled_in) if key else by_menu(letters, what, pulled_in)):
            continue
        shot(name.lower().replace(" ", "-"))
        if w.key_until("ctrl+z", "Undo of %s gives both takes their ends back" % name,
                       lambda: all(e is not None and abs(e - right) <= 3 for e in ends("range-undone"))):
            print("range tool: %s took %d pixels out of both tracks, undone" % (name, width), flush=True)
    w.key_until("ctrl+z", "Undo of the paste leaves track 2 empty",
                lambda: not commands.events_on(w.picture("copy-undone"), second))


def select_edits(w):
    """The select tool by its button: a drag lands where dropped (no snap
    switch in this window), undone; Option and a click split the take,
    undone."""
    w.park()
    job.keys("shift+ctrl+a")
    w.pick(0, "select tool")
    left, right = w.take
    row = w.rows[0]
    middle = (left + right) // 2
    headers.drag(w.main, (middle, row[0] + 20), (middle + 37, row[0] + 20))
    moved = w.wait("the dragged take lands later", lambda: (lambda now: now if now and now[0] > left + 10 else None)(
        w.take_now("moved")))
    if moved and abs(moved[0] - (left + 37)) > 2:
        job.fail("the take dragged 37 pixels landed %d pixels later (snapped?)" % (moved[0] - left))
    elif moved:
        print("select tool: the take dragged 37 pixels landed 37 pixels later", flush=True)
    w.key_until("ctrl+z", "Undo takes the dragged take back",
                lambda: (lambda now: now and abs(now[0] - left) <= 2)(w.take_now("move-undone")))

    # The scissors: Option held, a click in the take's middle.
    w.park()
    job.run("xdotool", "mousemove", "--window", w.main, str(middle), str(row[0] + 20))
    job.run("xdotool", "keydown", "alt")
    job.run("xdotool", "click", "1")
    job.run("xdotool", "keyup", "alt")
    split = w.wait("Option and a click split the take in two",
                   lambda: (lambda p: p if len(borders_in(p, row, w.take)) == 1 else None)(w.picture("split")))
    if split:
        shot("split")
        cut = borders_in(split, row, w.take)[0]
        if abs(cut - middle) > 3:
            job.fail("the take was split at column %d, clicked at %d" % (cut, middle))
        if w.key_until("ctrl+z", "Undo makes the split take whole",
                       lambda: not borders_in(w.picture("split-undone"), row, w.take)):
            print("scissors: Option and a click split the take at the click, undone", flush=True)


def scrub(w):
    """The scrub tool by its button: a drag across the take leaves the
    cursor where it let go, the take unchanged."""
    left, right = w.take
    row = w.rows[0]
    w.park()
    before = w.picture("before-scrub")
    w.pick(2, "scrub tool")
    start, end = left + 30, left + (right - left) * 2 // 3
    headers.drag(w.main, (start, row[0] + 20), (end, row[0] + 20))
    y = w.rows[1][1] + 40

    def cursor():
        p = w.picture("scrubbed")
        lit = [x for x in range(commands.AREA_LEFT + 4, p.width - 30) if min(p.at(x, y)) > 180]
        return lit[0] if lit and abs(lit[0] - end) <= 3 else None

    if w.wait("the scrub drag leaves the cursor where it let go", cursor):
        shot("scrubbed")
        w.park()
        after = w.picture("scrubbed-take")
        if commands.events_on(after, row) != commands.events_on(before, row):
            job.fail("the scrub drag changed the take: %s, before %s" % (
                commands.events_on(after, row), commands.events_on(before, row)))
        else:
            print("scrub tool: the drag left the cursor at the release, the take unchanged", flush=True)
    job.activate(w.main)
    job.keys("1")


def handle_zones(w):
    """A fade-in, then the fade-in's and the volume's handle places: this
    edition offers neither handle, so the first drag moves the take with
    its fade (undone) and the second changes nothing."""
    left, right = w.take
    row = w.rows[0]
    y = row[0] + 20  # the waveform's line
    w.park()
    plain = line(w.picture("before-fade"), y)
    job.click(w.main, (left + right) // 2, y)
    fade_end = left + (right - left) // 4
    job.click(w.main, fade_end, row[0] - 10)  # the cursor, in the ruler
    for _ in range(3):
        job.activate(w.main)
        job.keys("F10", "alt+a", "Down", "f")  # Audio / Fade In to Cursor
        w.park()
        try:
            faded = job.wait_for("the fade-in drawn on the take", lambda: (lambda l: l if l != plain else None)(
                line(w.picture("faded"), y)), 10)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    else:
        job.fail("Audio / Fade In to Cursor gave the take no fade-in")
        return
    # The fade-in's handle: the top of the take's data band at the fade's
    # end. Dragged 40 pixels later.
    headers.drag(w.main, (fade_end + 2, row[0] + 19), (fade_end + 42, row[0] + 19))
    offset = commands.AREA_LEFT + 12

    def shifted():
        w.park()
        now = line(w.picture("fade-handle"), y)
        span = range(left - offset + 44, right - offset - 4)
        return now if all(now[i] == faded[i - 40] for i in span) else None

    if w.wait("a drag from the fade-in's handle place moves the take with its fade (no handle here)", shifted):
        shot("fade-handle-zone")
        if w.key_until("ctrl+z", "Undo puts the take back with its fade",
                       lambda: line(w.picture("fade-handle-undone"), y) == faded):
            print("handles: the fade-in's handle place moved the take with its fade, undone", flush=True)
    # The volume handle's place: the middle of the data band's top,
    # dragged 10 pixels down within the row.
    w.park()
    before = w.picture("before-volume")
    middle = (left + right) // 2
    headers.drag(w.main, (middle, row[0] + 19), (middle, row[0] + 29))
    w.park()
    after = w.picture("volume-zone")
    if line(after, y) != line(before, y) or line(after, row[1] - 8) != line(before, row[1] - 8):
        job.fail("a drag down from the volume handle's place changed the take")
    else:
        print("handles: the volume handle's place changed nothing", flush=True)


def session(version):
    w = Walk(version)
    alt_free_window_manager()
    # Zoomed in until the take is wide (each Zoom In waited for).
    while w.take[1] - w.take[0] < WIDE:
        width = w.take[1] - w.take[0]
        job.activate(w.main)
        grown = job.press_until(w.main, "h", "Zoom In widens the take", lambda: (
            lambda now: now if now and now[1] - now[0] > width + 4 else None)(w.take_now("zoomed")), 20)
        if grown is None:
            raise RuntimeError("Zoom In (H) did not widen the take")
        w.take = grown
    print("take: columns %d-%d" % w.take, flush=True)
    context_menu(w)
    tool_popup(w)
    range_edits(w)
    select_edits(w)
    scrub(w)
    handle_zones(w)


if __name__ == "__main__":
    job.run_window_test(session)
