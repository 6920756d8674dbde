#!/usr/bin/env python3
"""The markers walked as a recording engineer uses them, on a 1366 x 768
screen (or another: the marker window is put where it shows whole, and on
a screen narrower than 1280 the walk's times are scaled down to the view's
seconds, SCALE), only
through X input (the window helpers are mainjob.py's, the take's
recording editcommands.py's, the editors' window helpers editwalk.py's),
on the dummy driver with 2 inputs carrying the counter signal. A take on
track 1, the marker track shown (k), then:

  markers added at the cursor: Shift+M while stopped (undone, redone), the
  marker window's (Shift+Ctrl+M) Functions / Insert Marker, its Insert
  Marker button (the Description opens: the name typed at once shows on
  the pennant), Shift+M while playing and while recording (no Description
  opens while the transport runs: Space after Shift+M still stops the
  play);
  Escape with the marker window in front closes it (it stayed open),
  Shift+Ctrl+M opens it again;
  names typed into the marker window's Description (undone, redone), one
  emptied (its pennant shows the ID alone), a very long one (shortened on
  the track, kept inside its cell; undone);
  a marker moved by its Position typed in the window and one by a drag of
  its pennant on the marker track, each undone and redone (the Position
  after Undo as before); one typed 364 days on (its three-digit day count
  read whole and shown whole in its cell; undone);
  the chosen marker removed by Remove (undone, redone);
  Functions / Insert Cycle Marker: greyed in the menu (the marker track
  takes no cycle marker from the window in this edition), and nothing
  changes;
  the cursor located by a row's locate click, Shift+N, Shift+B, Shift+3
  and Pad 4;
  Lock: Position chosen in the info line for a marker: the marker track
  takes no edit lock, and the menu shows "-" again (it kept the choice);
  a very long name on the last marker, Ctrl+S, Quit (the Audio folder
  then holds the takes alone: no file prepared for a next take, the
  unarmed track's neither, stays), the program started again with the
  project: the pennants (places and label widths) and the list's rows as
  saved; Ctrl+W closes it (the Audio folder again the takes alone).

The marker track is read along its pennants' line (each pennant's left
column is its marker's place, its width its label's); the list by its
rows' text. Each step is pictured (kept in the run's folder, VD_KEEP_RUN)
for a person to judge. Every wait waits for a state of the window, never
for a time. Usage: markerwalk.py PROGRAM
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures, drags
import editcommands as commands  # noqa: E402  the take's recording, the events' reading
import editwalk as walk  # noqa: E402  the editors' walk: its window helpers

INPUTS = 2
commands.AREA_LEFT = 192
# Where the marker window is put: below the marker track, right of the
# places the markers are set at, so that both show on one screen; on a
# screen too narrow for it there, as far right as it lies whole on it (a
# window dragged partly off the screen stays where it was dropped).
WINDOW_AT = (640, 300)
# A name of about 300 characters (wider than the track's pennants may grow).
LONG_NAME = ("Guitar solo with the horns and the choir coming in " * 6).strip()
# The info line's Lock menu (the selected marker's): its column where its
# place is not read (lock_column), and its line's place above the marker
# track.
LOCK_X, INFO_ABOVE = 860, 54
# The project window's scale: 20 pixels a second from the column 200.
ZERO, PER_SECOND = 200, 20
# The walk's times (the markers at 5 to 20 s, the play from 25 s, the
# recording from 35 s, the marker typed at 17 s) times this: 1 where the
# view shows 50 s from its start (a 1280-wide screen and wider), 0.75 on a
# narrower one (1024 wide: 40 s shown), so that nothing the walk reads
# lies past the view's edge, where the play and the recording scroll it
# on (the pennants then stand 75 columns apart, 15 a walk's second).
SCALE = 1.0
SPANS = ((1.0, 50), (0.75, 37))


class Markers:
    """The walk's state: the project window with its marker track shown,
    the marker window once opened."""

    def __init__(self, version):
        self.version = version
        self.w = walk.Walk(version)
        self.main = self.w.main
        self.window = None
        # The last picture's width (the window's right edge, in columns).
        self.edge = 0
        self.places = job.skin_places("MarkerPanel")
        # The list's columns (its default layout): the locate mark, ID,
        # Position, End, Length, Description.
        self.columns = {"locate": 20, "id": 45, "position": 127, "description": 550}
        before = headers.Picture(self.main, "before-marker-track")
        top = before.rows()[0][0]
        # The seconds the view shows from its start (its right edge left of
        # the window's scroll bar): the walk's times scaled to them.
        global SCALE
        shown = (before.width - 24 - ZERO) / PER_SECOND
        fits = [scale for scale, span in SPANS if shown >= span]
        if not fits:
            raise RuntimeError("the view shows %.0f s: too few for the walk's markers" % shown)
        SCALE = fits[0]
        print("the view shows %.1f s: the walk's times at %.2f" % (shown, SCALE), flush=True)
        if not self.w.key_until(self.main, "k", "Show Marker Track (k) puts a row above the tracks",
                                lambda: headers.Picture(self.main, "marker-track").rows()[0][0] > top + 10):
            raise RuntimeError("no marker track shown")
        shown = headers.Picture(self.main, "marker-track-rows").rows()
        self.track = (top, shown[0][0])
        # The tracks' rows below it: the cursor line is read on the second
        # one (empty, above the marker window).
        self.tracks = [r[:2] for r in shown]
        # The ruler's clicks waited for there too (the marker window covers
        # the strip below the tracks).
        self.w.cursor_shown = lambda x: (lambda c: c is not None and abs(c - x) <= 4)(cursor_column(self, "cursor"))

    def pennants(self, name, park=True):
        """The pennants along the marker track: (left, right) of each on
        its line near the row's bottom, where every pennant is drawn."""
        if park:
            self.w.park()
        p = headers.Picture(self.main, name)
        self.edge = p.width
        runs = []
        # (a bar line drawn across a long pennant parts its run, and so
        # does one across a chosen pennant's frame, a few columns wide:
        # bridged; the walk's markers stand 100 columns apart and more)
        for left, right in commands.event_runs(p, self.track[1] - 8, commands.AREA_LEFT, to_edge=True):
            if runs and left - runs[-1][1] <= 6:
                runs[-1] = (runs[-1][0], right)
            else:
                runs.append((left, right))
        return runs

    def lefts(self, name, park=True):
        return [left for left, _ in self.pennants(name, park)]

    def wait_lefts(self, name, what, test):
        """Waits until the pennants' left columns pass the test; the last
        ones seen (a failure said so when they never did)."""
        seen = [None]

        def reached():
            seen[0] = self.lefts(name)
            return test(seen[0])
        try:
            job.wait_for(what, reached, 20)
        except RuntimeError:
            job.fail("%s: the pennants stand at %s" % (what, seen[0]))
        return seen[0]

    def key_lefts(self, wid, key, name, what, test):
        seen = [None]

        def reached():
            seen[0] = self.lefts(name)
            return test(seen[0])
        if job.press_until(wid, key, what, reached, 20) is None:
            job.fail("%s: the pennants stand at %s" % (what, seen[0]))
        return seen[0]

    def open_window(self):
        for _ in range(3):
            job.activate(self.main)
            job.keys("shift+ctrl+m")
            try:
                self.window = walk.window_named("Marker - Walk", 10)
                break
            except RuntimeError:
                pass
        else:
            raise RuntimeError("Shift+Ctrl+M opened no marker window")
        self.place_window()
        job.activate(self.window)
        return self.window

    def place_window(self):
        """The marker window moved to WINDOW_AT, then left as far as the
        screen needs to show it whole (its frame's border as wide on the
        right as the move shows it on the left)."""
        job.run("xdotool", "windowmove", "--sync", self.window, *map(str, WINDOW_AT))
        screen = int(job.run("xdotool", "getdisplaygeometry").stdout.split()[0])
        shape = job.run("xdotool", "getwindowgeometry", "--shell", self.window).stdout
        x, width = (int(re.search(key + r"=(-?\d+)", shape).group(1)) for key in ("X", "WIDTH"))
        over = x + width + (x - WINDOW_AT[0]) - screen
        if over > 0:
            job.run("xdotool", "windowmove", "--sync", self.window, str(max(0, WINDOW_AT[0] - over)),
                    str(WINDOW_AT[1]))

    def table(self, name):
        """The marker window's picture and its rows' middle lines (the
        runs of lines with text in the ID column below the header)."""
        p = headers.Picture(self.window, name)
        top = self.places["MarkerTable"][1]
        runs = commands.runs_of(lambda y: sum(1 for x in range(24, 64) if min(p.at(x, y)) > 170) >= 2,
                                top, p.height - 30, 1)
        return p, [(a + b) // 2 for a, b in runs[1:]]

    def function(self, downs):
        """An item of the window's Functions menu by its place (Down
        pressed so often, then Return)."""
        job.activate(self.window)
        before = job.shown_windows()
        job.click_view(self.window, self.places, "markerFunctionMenu")
        # The keys wait for the menu: given before it shows, they go to the
        # marker window's list.
        job.popup_since(before, "the Functions menu open")
        job.keys(*(["Down"] * downs), "Return")

    def button(self, name):
        job.activate(self.window)
        job.click_view(self.window, self.places, name)



    def rows(self, name):
        """The marker window's picture and its rows' middle lines: the
        runs of lines with text in the ID column (gaps of a glyph's
        strokes bridged), the list's header left out."""
        self.away()
        p = headers.Picture(self.window, name)
        top = self.places["MarkerTable"][1]
        lines = [y for y in range(top, p.height - 30) if any(min(p.at(x, y)) > 150 for x in range(30, 62))]
        runs = []
        for y in lines:
            if runs and y - runs[-1][1] <= 4:
                runs[-1][1] = y
            else:
                runs.append([y, y])
        return p, [(a + b) // 2 for a, b in runs[1:]]

    def away(self):
        """The pointer off both windows' controls (no tooltip over the
        list): on the empty strip below the tracks."""
        job.run("xdotool", "mousemove", "--window", self.main, "100", str(self.w.rows[1][1] + 120))
        time.sleep(0.2)

    def edit_cell(self, column, row, text):
        """A double-click into the cell, its text replaced by the text typed
        (none: emptied), Return: once the cell's editor is open and holds
        it (a Position cell always holds a text)."""
        walk.type_into_cell(self.window, self.columns[column], row, text, column == "position")


def cursor_column(m, name):
    """The cursor's column in the project window: the lit line below the
    tracks (nothing else is drawn there)."""
    p = headers.Picture(m.main, name)
    y = (m.tracks[1][0] + m.tracks[1][1]) // 2
    lit = [x for x in range(commands.AREA_LEFT + 4, p.width - 20) if min(p.at(x, y)) > 180]
    return lit[0] if lit else None


def at(seconds):
    """The column of a walk's time (SCALE applied)."""
    return ZERO + int(round(seconds * SCALE * PER_SECOND))


def clock(seconds):
    """A walk's time (SCALE applied) as the marker window's Position takes
    it typed: minutes, seconds and milliseconds."""
    ms = int(round(seconds * SCALE * 1000))
    return "%d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def same(got, wanted):
    """The pennants' columns as wanted: a chosen marker's frame is drawn in
    the selection's colour, its first column then not the events' blue."""
    return got is not None and len(got) == len(wanted) and all(abs(a - b) <= 2 for a, b in zip(got, wanted))


def undo_redo(m, wid, name, before, after):
    """Undo gives the pennants as before, Redo as after (the keys in the
    window given)."""
    m.key_lefts(wid, "ctrl+z", name + "-undone", "Undo of the %s" % name, lambda got: same(got, before))
    m.key_lefts(wid, "shift+ctrl+z", name + "-redone", "Redo of the %s" % name, lambda got: same(got, after))


def adds(m):
    """Markers added at the cursor: Shift+M stopped (undone and redone),
    the Functions menu's Insert Marker, the window's Insert Marker button
    (its Description opens for the name), Shift+M while playing and while
    recording."""
    for x in (at(5), at(10)):
        m.w.cursor_at(x)
        m.key_lefts(m.main, "shift+m", "shift-m-%d" % x, "Shift+M sets a marker at the cursor (column %d)" % x,
                    lambda got, x=x: x in got)
    undo_redo(m, m.main, "marker set by Shift+M", [at(5)], [at(5), at(10)])
    walk.shot("markers-set")
    m.open_window()
    m.w.cursor_at(at(15))
    m.function(1)
    m.wait_lefts("menu-insert", "Functions / Insert Marker sets one at the cursor", lambda got: at(15) in got)
    m.w.cursor_at(at(20))
    m.button("addMarker")
    time.sleep(1)
    job.run("xdotool", "type", "--delay", "60", "Chorus")
    job.keys("Return")
    try:
        job.wait_for("the name typed at once after Insert Marker on its pennant",
                     lambda: any(l == at(20) and r - l > 60 for l, r in m.pennants("button-insert")), 20)
    except RuntimeError as error:
        job.fail(str(error))
    walk.shot("marker-named-at-insert")
    # While playing: from 25 s, a marker where the play has got to.
    m.w.cursor_at(at(25))
    job.activate(m.main)
    job.keys("space")
    job.wait_for("the play running", lambda: (cursor_column(m, "playing") or 0) > at(26), 30)
    job.keys("shift+m")
    job.wait_for("a marker set while playing", lambda: any(at(26) < l < at(35) for l in m.lefts("played", False)), 20)
    # While playing too its row is only chosen: no Description editor
    # takes the next keys, and Space stops the play.
    p, rows = m.rows("played-row")
    if not rows or not commands.is_event(p.at(m.columns["description"], rows[-1])):
        job.fail("Shift+M while playing opened the marker's Description for typing")
    job.activate(m.main)
    job.keys("space")

    def standing():
        a = cursor_column(m, "stopping")
        time.sleep(0.6)
        return a is not None and a == cursor_column(m, "stopped-cursor")
    try:
        job.wait_for("Space after Shift+M stopping the play", standing, 20)
    except RuntimeError as error:
        job.fail(str(error))
    played = [l for l in m.lefts("stopped") if at(26) < l < at(35)]
    # While recording from 35 s (track 1 armed).
    m.w.cursor_at(at(35))
    job.activate(m.main)
    job.keys("KP_Multiply")
    job.wait_for("the recording running", lambda: (cursor_column(m, "recording") or 0) > at(36), 30)
    job.keys("shift+m")
    job.wait_for("a marker set while recording", lambda: any(l > at(36) for l in m.lefts("recorded", False)), 20)
    # Mid-take its row is chosen, but no Description editor waits for a
    # name (the cell shows the selection's blue, not an edit field).
    p, rows = m.rows("recorded-row")
    if not rows or not commands.is_event(p.at(m.columns["description"], rows[-1])):
        job.fail("Shift+M while recording opened the marker's Description for typing")
    commands.stop_recording(m.main, m.w.folder)
    commands.close_alerts(m.main, m.version)
    walk.shot("markers-played-recorded")
    lefts = m.lefts("all-added")
    print("markers: set stopped (Shift+M, undone, redone), by the Functions menu, by Insert Marker with its name "
          "typed at once, while playing (column %s) and while recording: %s" % (played, lefts), flush=True)
    return lefts


def width_of(pennants, left):
    """The pennant's width whose left column is given (None: not there)."""
    return next((r - l for l, r in pennants if abs(l - left) <= 2), None)


def cell_text(p, row, column):
    """The light pixels of a cell of the list (the row's middle line and
    the column's left edge to the next column's)."""
    x0, x1 = column
    return frozenset((x, y) for y in range(row - 7, row + 8) for x in range(x0, x1) if min(p.at(x, y)) > 150)


# The list's cells by their columns' edges in the window (default layout:
# the time columns 130 wide).
ID, POSITION, DESCRIPTION, PAST = (32, 60), (62, 190), (452, 650), (654, 690)


def names(m, lefts):
    """A marker renamed in the window's Description (the pennant carries
    the name), undone and redone; emptied (its pennant the ID alone);
    a very long name (shortened on the track and in its cell), undone."""
    _, rows = m.rows("names")
    plain = width_of(m.pennants("before-names"), lefts[0])
    m.edit_cell("description", rows[0], "Intro")
    named = m.wait_lefts("renamed", "the name typed in the marker window on its pennant",
                         lambda got: same(got, lefts) and (width_of(m.pennants("renamed-width"), lefts[0]) or 0) > plain + 20)
    wide = width_of(m.pennants("renamed-wide"), lefts[0])
    walk.shot("marker-renamed")
    for key, width, what in (("ctrl+z", plain, "Undo of the name"), ("shift+ctrl+z", wide, "Redo of the name")):
        if job.press_until(m.window, key, what, lambda width=width: width_of(m.pennants("name-" + key), lefts[0]) == width,
                           20) is None:
            job.fail("%s: the pennant is not as wide as before" % what)
    # The name typed at the insert (Chorus) emptied: the pennant shows the ID alone.
    m.edit_cell("description", rows[3], "")
    try:
        job.wait_for("the emptied name's pennant as narrow as an unnamed one",
                     lambda: abs((width_of(m.pennants("emptied"), lefts[3]) or 0) - plain) <= 3, 20)
    except RuntimeError as error:
        job.fail(str(error))
    p, rows = m.rows("emptied-list")
    if cell_text(p, rows[3], DESCRIPTION):
        job.fail("the emptied name still shows in the marker window")
    # A very long name on the last marker: shortened on the track, kept
    # inside its cell.
    m.edit_cell("description", rows[-1], LONG_NAME)
    try:
        # (the last marker, set while recording, may stand so far right
        # that the event display's edge, before the window's vertical
        # scroll column, cuts its pennant short of 300 columns)
        def long_shown():
            width = width_of(m.pennants("long"), lefts[-1]) or 0
            return width > 300 or (width > 100 and lefts[-1] + width >= m.edge - 32)
        job.wait_for("the long name on its pennant", long_shown, 30)
    except RuntimeError as error:
        job.fail(str(error))
    walk.shot("marker-long-name")
    p, rows = m.rows("long-list")
    if not cell_text(p, rows[-1], DESCRIPTION):
        job.fail("the long name does not show in its cell")
    if cell_text(p, rows[-1], PAST):
        job.fail("the long name runs past its cell in the marker window")
    job.press_until(m.window, "ctrl+z", "Undo of the long name",
                    lambda: abs((width_of(m.pennants("long-undone"), lefts[-1]) or 0) - plain) <= 3, 20)
    print("names: typed in the window (undone, redone), emptied, a very long one shortened (undone)", flush=True)
    return named


def moves(m, lefts):
    """A marker moved by its Position typed in the window and one dragged
    on the marker track, each undone and redone."""
    _, rows = m.rows("moves")
    m.edit_cell("position", rows[2], clock(17))
    typed = sorted(lefts[:2] + [at(17)] + lefts[3:])
    m.wait_lefts("position-typed", "the marker at the position typed in the window", lambda got: same(got, typed))
    walk.shot("marker-position-typed")
    undo_redo(m, m.window, "position typed", lefts, typed)
    # 364 days on: the day count read whole (not 64), the marker off the
    # track's view and last in the list, its Position shown whole (the day
    # count ahead of the hours, inside its cell); undone.
    m.edit_cell("position", rows[2], "364 0" + clock(17))
    far = typed[:2] + typed[3:]
    m.wait_lefts("position-year", "the marker typed 364 days on off the track's view", lambda got: same(got, far))
    p, rows = m.rows("position-year-list")
    last, first = cell_text(p, rows[-1], POSITION), cell_text(p, rows[0], POSITION)
    if not last or not first or min(x for x, _ in last) <= POSITION[0] + 2:
        job.fail("the Position of a marker 364 days on is cut at its cell's left edge")
    elif min(x for x, _ in last) > min(x for x, _ in first) - 18:
        job.fail("the Position of a marker 364 days on shows no three-digit day count ahead of the hours")
    walk.shot("marker-position-year")
    job.press_until(m.window, "ctrl+z", "Undo of the year's move", lambda: same(m.lefts("position-year-undone"), typed), 20)
    # The fifth marker's pennant dragged 40 columns earlier on the track
    # (its Position in the list the same as before after Undo).
    p, rows = m.rows("before-drag")
    position = cell_text(p, rows[4], POSITION)
    start = lefts[4]
    y = m.track[1] - 8
    headers.drag(m.main, (start + 3, y), (start - 37, y))
    dragged = sorted(typed[:4] + [start - 40] + typed[5:])
    m.wait_lefts("dragged", "the pennant where it was dropped after the drag",
                 lambda got: same(got, dragged))
    walk.shot("marker-dragged")
    after = m.lefts("dragged-now")
    undo_redo(m, m.main, "drag on the marker track", typed, after)
    job.press_until(m.main, "ctrl+z", "Undo of the drag once more", lambda: same(m.lefts("drag-undone-again"), typed), 20)
    p, rows = m.rows("drag-undone")
    if cell_text(p, rows[4], POSITION) != position:
        job.fail("Undo of the drag gives the marker another position than it had")
    job.press_until(m.main, "shift+ctrl+z", "Redo of the drag once more", lambda: same(m.lefts("drag-redone-again"), after), 20)
    print("moves: the position typed (undone, redone), one 364 days on (shown whole; undone), a pennant dragged "
          "(undone, redone): %s" % after, flush=True)
    return after


def remove(m, lefts):
    """The last marker chosen in the window and removed by Remove; undone
    and redone."""
    _, rows = m.rows("remove")
    job.activate(m.window)
    job.click(m.window, m.columns["id"], rows[-1])
    m.button("removeMarker")
    left = lefts[:-1]
    m.wait_lefts("removed", "Remove takes the chosen marker away", lambda got: same(got, left))
    walk.shot("marker-removed")
    undo_redo(m, m.window, "removal", lefts, left)
    print("remove: the chosen marker removed (undone, redone)", flush=True)
    return left


def live_columns(before, again):
    """The screen's columns where something changed by itself between two
    pictures taken before the menu opened (a meter of a monitored input)."""
    return {x for x in range(0, before.width, 2)
            if any(again.at(x, y) != before.at(x, y) for y in range(0, before.height, 2))}


def menu_rows(before, after, live=frozenset(), frame=None):
    """The text rows of a menu that opened between two pictures of the
    screen: the changed box's runs of lines with light pixels (thin
    separator lines left out), each with its brightest text pixel. The box
    is the changed block's: a line one pixel thin that changed with it (the
    focus frame of the list the click took the keys from) is left out, and
    so are the columns that change by themselves (live); inside the menu's
    window (frame: x, y, width, height) where given. (A row of the marker
    list beside the menu drawn anew meanwhile widened the box over the
    list: its Description "Intro" on the line of the greyed Insert Cycle
    Marker was read as that item's text.)"""
    left, top, right, bottom = (0, 0, after.width, after.height) if frame is None else \
        (frame[0], frame[1], min(after.width, frame[0] + frame[2]), min(after.height, frame[1] + frame[3]))

    def moved(x, y):
        return (x < right and y < bottom and x not in live and x + 2 not in live and
                after.at(x, y) != before.at(x, y))
    changed = [(x, y) for y in range(top, bottom) for x in range(left, right, 2)
               if moved(x, y) and moved(x, y + 1) and moved(x + 2, y)]
    if not changed:
        return []
    x0, x1 = min(x for x, _ in changed), max(x for x, _ in changed)
    y0, y1 = min(y for _, y in changed), max(y for _, y in changed)
    # (inside the menu's frame; a line is text where it is lighter than
    # the menu's ground, which the gaps between items show)
    light = {y: max(min(after.at(x, y)) for x in range(x0 + 4, x1 - 4)) for y in range(y0, y1 + 1)}
    ground = sorted(light.values())[len(light) // 5]
    runs = commands.runs_of(lambda y: light[y] > ground + 25, y0, y1 + 1, 5)
    return [(a, b, max(light[y] for y in range(a, b))) for a, b in runs]


def cycle_marker(m, lefts):
    """Functions / Insert Cycle Marker: greyed in the menu, since this
    edition's marker track takes no cycle marker from the window (its text
    dimmer than Insert Marker's above it and the Reassign items'); the
    menu closed again, nothing changed."""
    _, rows = m.rows("before-cycle")
    job.activate(m.window)
    before = headers.Picture("root", "cycle-menu-closed")
    time.sleep(0.3)  # a second look tells the meters' columns, which move by themselves
    live = live_columns(before, headers.Picture("root", "cycle-menu-closed-again"))
    windows = job.shown_windows()
    job.click_view(m.window, m.places, "markerFunctionMenu")
    menu = job.popup_since(windows, "the Functions menu's window", 20)
    seen = [[]]

    def opened():
        seen[0] = menu_rows(before, headers.Picture("root", "cycle-menu"), live, menu[1] if menu else None)
        return len(seen[0]) >= 6
    try:
        job.wait_for("the Functions menu open", opened, 20)
    except RuntimeError:
        job.fail("the Functions menu shows %d rows of text" % len(seen[0]))
    walk.shot("marker-functions-menu")
    items = seen[0]
    if len(items) >= 6:
        insert, cycle, reassign = items[0][2], items[1][2], items[-1][2]
        if not (cycle < insert - 40 and cycle < reassign - 40):
            job.fail("Insert Cycle Marker is not greyed in the Functions menu (text %d, Insert Marker %d, "
                     "Reassign %d)" % (cycle, insert, reassign))
    job.keys("Escape")
    time.sleep(1)
    p, after = m.rows("cycle")
    if after != rows or not same(m.lefts("cycle-track"), lefts):
        job.fail("the Functions menu changed the markers")
    print("cycle marker: Insert Cycle Marker greyed in the Functions menu (text %s)"
          % [b for _, _, b in items[:2]], flush=True)


def locate(m, lefts):
    """The cursor to a marker: a click on a row's locate column, Shift+N
    and Shift+B (next and previous), Shift+3 and Pad 4 (by ID)."""
    _, rows = m.rows("locate")
    job.activate(m.window)
    job.click(m.window, m.columns["locate"], rows[1])
    try:
        job.wait_for("the cursor at the second marker after the locate click",
                     lambda: abs((cursor_column(m, "located") or 0) - lefts[1]) <= 3, 20)
    except RuntimeError:
        job.fail("the locate click left the cursor at column %s, not %d" % (cursor_column(m, "located"), lefts[1]))
    m.w.park()
    for key, x in (("shift+n", lefts[0]), ("shift+n", lefts[1]), ("shift+b", lefts[0]), ("shift+3", lefts[2]),
                   ("KP_4", lefts[3])):
        if job.press_until(m.main, key, "%s moves the cursor to column %d" % (key, x),
                           lambda x=x, key=key: abs((cursor_column(m, "located-" + key) or 0) - x) <= 3, 20) is None:
            job.fail("%s left the cursor at column %s, not %d" % (key, cursor_column(m, "located-" + key), x))
    print("locate: the row's locate click, Shift+N, Shift+B, Shift+3 and Pad 4", flush=True)


def lock_column(p, y):
    """The column to click in the info line's Lock menu: 50 columns into
    the last run of its ground (the darkest of the line: the fields' is
    lighter; its text's gaps bridged) at least 60 columns long: the line's
    fields move on a narrower window (there LOCK_X is the ID field's);
    LOCK_X where no such run shows."""
    runs = []  # [left, right) of the dark runs, a glyph's gap bridged
    for x in range(p.width):
        if max(p.at(x, y)) < 16:
            if runs and x - runs[-1][1] <= 6:
                runs[-1][1] = x + 1
            else:
                runs.append([x, x + 1])
    runs = [left for left, right in runs if right - left >= 60]
    return runs[-1] + 50 if runs else LOCK_X


def lock_menu(m, lefts):
    """The second marker chosen on the track, Lock: Position chosen in the
    info line: the marker track takes no edit lock, and the menu shows "-"
    again at once (it kept the lock chosen once, the marker free)."""
    m.w.park()
    job.click(m.main, lefts[1] + 6, m.track[1] - 8)
    m.away()
    picture = headers.Picture(m.main, "lock-before")
    lock = (lock_column(picture, m.track[0] - INFO_ABOVE), m.track[0] - INFO_ABOVE)
    box = (lock[0] - 60, lock[1] - 7, min(picture.width, lock[0] + 80), lock[1] + 7)
    before = walk.region(picture, box)
    print("lock: the Lock menu read at column %d" % lock[0], flush=True)
    # Where the menu opens, below the field: the keys go to it only once it
    # shows. A click a loaded machine's window took only to become active
    # (the marker window had the keys) opened none: given once more.
    below = (box[0], box[3] + 4, box[2], min(picture.height, box[3] + 40))
    under = walk.region(picture, below)
    for attempt in range(2):
        job.activate(m.main)
        job.click(m.main, *lock)
        try:
            job.wait_for("the Lock menu open", lambda: walk.region(headers.Picture(m.main, "lock-menu"), below) != under,
                         10)
            break
        except RuntimeError as error:
            if attempt:
                job.fail(str(error))
            else:
                print("NOTE: the click on the Lock field opened no menu in 10 s; clicked once more", flush=True)
    walk.shot("marker-lock-menu")
    job.keys("Down", "Return")
    m.away()
    # Keys a loaded machine delivered before the menu took them leave it
    # open or closed untouched: the menu is opened and the choice made once
    # more (the same choice, so a first one that did land changes nothing).
    for attempt in range(2):
        try:
            job.wait_for("the Lock menu showing the marker unlocked again",
                         lambda: walk.region(headers.Picture(m.main, "lock-after"), box) == before,
                         12 if attempt == 0 else 20)
            break
        except RuntimeError as error:
            if attempt:
                job.fail(str(error))
                break
            print("NOTE: the Lock menu's choice not shown in 12 s; the menu opened and chosen once more", flush=True)
            job.keys("Escape")
            job.activate(m.main)
            job.click(m.main, *lock)
            try:
                job.wait_for("the Lock menu open",
                             lambda: walk.region(headers.Picture(m.main, "lock-menu"), below) != under, 10)
            except RuntimeError:
                pass
            job.keys("Down", "Return")
            m.away()
    if not same(m.lefts("lock-track"), lefts):
        job.fail("the Lock menu changed the markers")
    print("lock: the marker track's markers take no lock; the Lock menu shows \"-\" again", flush=True)


def selected(p, row):
    """Whether the list's row is chosen (its ID cell on the selection's blue)."""
    return commands.is_event(p.at(ID[0] - 2, row))


def listed(m, name):
    """The list's rows: per row whether chosen, and its ID, Position and
    Description cells' text."""
    p, rows = m.rows(name)
    return [(selected(p, r), cell_text(p, r, ID), cell_text(p, r, POSITION), cell_text(p, r, DESCRIPTION)) for r in rows]


def data_bytes(path):
    """The bytes a wave file's data chunk holds (-1 without one)."""
    with open(path, "rb") as file:
        data = file.read()
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        if data[at:at + 4] == b"data":
            return len(data) - at - 8
        at += 8 + size + (size & 1)
    return -1


def takes_only(audio, project, prepared, when, armed=True):
    """The Audio folder holds the project's takes, each with frames, and
    none of the files the program had prepared for the next takes (only
    armed tracks' are prepared: headers of no frame; with no track armed,
    armed False, none is)."""
    files = sorted(f for f in os.listdir(audio) if f.endswith(".wav"))
    takes = sorted(job.project_takes(project, audio))
    if armed and not prepared:
        job.fail("no file was prepared for a next take while the project was open: %s" % files)
    if files != takes:
        job.fail("%s the Audio folder holds %s, not the project's takes %s" % (when, files, takes))
    for take in takes:
        if data_bytes(os.path.join(audio, take)) <= 0:
            job.fail("%s the take %s holds no frame" % (when, take))
    print("%s: the Audio folder holds the %d takes alone (%s prepared and gone)" % (when, len(takes), prepared),
          flush=True)


def reopen(m, pennants, before):
    """Ctrl+S, the program ended (Quit asks nothing), started again with
    the project: the marker track and the list as they were; closed
    (Ctrl+W). The files prepared for the next takes (the armed track's)
    go with the quit: the Audio folder holds the takes alone. The reopened
    project's tracks come back unarmed, so it prepares none, and after its
    close the folder holds the takes alone as well."""
    project = os.path.join(m.w.folder, "Walk.vxpr")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    m.w.key_until(m.main, "ctrl+s", "Ctrl+S saves the project",
                  lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    audio = os.path.join(m.w.folder, "Audio")
    prepared = [f for f in os.listdir(audio) if f.endswith(".wav") and f not in job.project_takes(project, audio)]
    status = job.menu_quit(m.main, job.processes[-1])
    if status != 0:
        job.fail("the program ended with %d after the save" % status)
    takes_only(audio, project, prepared, "after the quit")
    env = job.dummy_environment(os.path.join(job.work, "home"), "vd-walk-none")
    job.start_program(env, project)
    main = job.wait_for("the project window again", lambda: job.project_window(m.version + " - Walk"), job.LIMIT)
    m.main = m.w.main = main
    job.activate(main)
    try:
        job.wait_for("the markers' pennants as saved", lambda: (lambda got: len(got) == len(pennants) and all(
            abs(a[0] - b[0]) <= 2 and abs(a[1] - b[1]) <= 3 for a, b in zip(got, pennants)))(m.pennants("reopened")), 30)
    except RuntimeError:
        job.fail("the reopened project's marker track shows %s, not %s as saved" % (m.pennants("reopened-now"), pennants))
    walk.shot("reopened")
    m.open_window()
    after = listed(m, "reopened-list")
    walk.shot("reopened-window")
    if len(after) != len(before):
        job.fail("the reopened project lists %d markers, not %d" % (len(after), len(before)))
        return
    for number, (then, now) in enumerate(zip(before, after), 1):
        if then[0] or now[0]:
            continue  # a chosen row's text is drawn on the blue
        if then[1:] != now[1:]:
            job.fail("marker row %d of the reopened project is not as saved" % number)
    print("reopened: the %d markers as saved (their places, names and the list)" % len(after), flush=True)
    # The reopened project's tracks are unarmed: no file is prepared for
    # them; File / Close (Ctrl+W) leaves the takes alone in the folder.
    audio = os.path.join(m.w.folder, "Audio")
    takes = job.project_takes(project, audio)
    prepared = [f for f in os.listdir(audio) if f.endswith(".wav") and f not in takes]
    job.activate(m.main)
    job.keys("ctrl+w")
    try:
        job.wait_for("the prepared files gone with the close", lambda: sorted(
            f for f in os.listdir(audio) if f.endswith(".wav")) == sorted(takes), 30)
    except RuntimeError:
        pass  # said by takes_only
    takes_only(audio, project, prepared, "after the close", armed=False)


def escape_closes(m):
    """Escape with the marker window in front closes it, as our dialogs
    close (it stayed open); Shift+Ctrl+M opens it again."""
    title = "Marker - Walk"
    job.activate(m.window)
    job.keys("Escape")
    try:
        job.wait_for("the marker window closed by Escape", lambda: job.window(title) is None, 10)
    except RuntimeError:
        job.fail("Escape with the marker window in front left it open")
        return
    m.open_window()


def session(version):
    m = Markers(version)
    lefts = adds(m)
    escape_closes(m)
    names(m, lefts)
    lefts = moves(m, lefts)
    lefts = remove(m, lefts)
    cycle_marker(m, lefts)
    locate(m, lefts)
    lock_menu(m, lefts)
    # A very long name saved: the last marker's.
    _, rows = m.rows("long-saved")
    m.edit_cell("description", rows[-1], LONG_NAME)
    try:
        job.wait_for("the long name on the last pennant", lambda: (width_of(m.pennants("long-saved"), lefts[-1]) or 0) > 300, 30)
    except RuntimeError as error:
        job.fail(str(error))
    reopen(m, m.pennants("saved"), listed(m, "saved-list"))


if __name__ == "__main__":
    job.run_window_test(session)
