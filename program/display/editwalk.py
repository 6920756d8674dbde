#!/usr/bin/env python3
"""The editors of the project window walked as a recording engineer edits a
concert, on a 1366 x 768 screen, only through X input (xdotool; the window
helpers are mainjob.py's, the take's recording editcommands.py's).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal:

  a take recorded on track 1 of a new project;
  the tracks reordered: track 2's header dragged above track 1's, the take
  then drawn on the second row, and Undo (Ctrl+Z) puts it back;
  the event editor (Project / Event Editor...): the take zoomed to
  (Alt+S), its waveform drawn from its zero line, dragged later, Undo and Redo with the editor in front (they did
  nothing there once), its start and its end trimmed by the size handles,
  each undone in the editor; the editor's own Audio menu (F10, Alt+A)
  fades the take in to the cursor there, undone there; the horizontal
  wheel scrolls the take with
  the ruler until its start has left the editor, its name then standing
  at the editor's left edge (and there again one step further); closed
  with Ctrl+W;
  the fade editor: Fade In to Cursor, then Audio / Fade Editors... opens
  "Fade In: <take>"; a preset clicked and Cancel leaves the take as it
  was; a preset and OK changes its fade (the take's picture), Undo gives
  the picture back; Redo, then Ctrl+Z typed with the editor in front
  takes the fade back (the project's history, not the application's own);
  Escape closes the editor (as Cancel);
  the crossfade editor: Split at Cursor (Alt+X), Close Gaps (Crossfade),
  Audio / Crossfade Editor... opens "Crossfade: ..."; a fade-in preset
  clicked changes its curves, OK closes it, Undo in the main window gives
  its first picture back when opened again; its left Length field has the
  keys as it opens (a first Escape leaves the field), a second Escape
  closes it;
  the marker window: two markers (Shift+M at two cursor places), the
  window (Shift+Ctrl+M), a description typed into the first row, a click
  on its locate column moves the cursor to the marker, its position typed
  and undone in the window (Ctrl+Z); the project saved holds the
  description; Ctrl+W closes the marker window and leaves the project
  open (it closed the project once);
  the inspector beside the track list (Project / Show/Hide Inspector):
  Mute there lights the track's header and goes off again, the Channel
  section's volume dragged down moves the track's fader in the strip
  below, an insert slot opens its list of effects.

Each editor is pictured (kept in the run's folder, VD_KEEP_RUN) for a
person to judge: labels in words, nothing clipped. Every wait waits for a
state of the window, never for a time.
Usage: editwalk.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures, drags
import editcommands as commands  # noqa: E402  the take's recording, the events' reading
from metadatawalk import field_holds  # noqa: E402  a field's text read back by its selection

INPUTS = 2
# The event display begins right of the track list's meters.
commands.AREA_LEFT = 192


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


def blue_runs(picture, y):
    """The events' runs along the picture's line y, one that reaches its
    right edge too (the event editor's take zoomed to)."""
    return commands.event_runs(picture, y, 0, to_edge=True)


def is_wave(pixel):
    """The waveform's dark fill over a take (the viewer's background is
    grey, its band lines near black)."""
    r, g, b = pixel
    return max(pixel) < 70 and b >= r + 12


def waveform(picture, x, y):
    """The take's column x through its line y: (top, zero, bottom), the
    take's blue from its top down to the waveform, the waveform's fill
    from there to the take's foot; None when the column shows no fill."""
    top = y
    while top > 0 and commands.is_event(picture.at(x, top - 1)):
        top -= 1
    zero = y
    while zero < picture.height and commands.is_event(picture.at(x, zero)):
        zero += 1
    bottom = zero
    while bottom < picture.height and is_wave(picture.at(x, bottom)):
        bottom += 1
    return (top, zero, bottom) if bottom - zero > 4 else None


def region(picture, box):
    x0, y0, x1, y1 = box
    return b"".join(picture.pixels[3 * (y * picture.width + x0):3 * (y * picture.width + x1)] for y in range(y0, y1))


def window_named(title, limit=20):
    return job.wait_for("the window " + title, lambda: job.window(title), limit)


def window_starting(prefix, limit=20):
    """The visible window whose title begins with the prefix."""
    def find():
        found = job.search("--onlyvisible", "--name", "^" + re.escape(prefix))
        return found[0] if found else None
    return job.wait_for("a window \"%s...\"" % prefix, find, limit)


def gone(wid, what, limit=20):
    """Waits for the window to be closed (no longer visible)."""
    def closed():
        return wid not in job.search("--onlyvisible", "--name", ".*")
    try:
        job.wait_for(what, closed, limit)
        return True
    except RuntimeError:
        job.fail(what + ": the window is still open")
        return False


def open_editor(w, choose, letter, prefix, name, what):
    """An editor from the Audio menu (its letter) after choose() chose what
    it edits; the first time (what given) pictured and named."""
    choose()
    editor = audio_menu(w.main, letter, prefix)
    if what:
        job.activate(editor)
        time.sleep(0.5)  # drawn
        shot(name)
        print("%s: \"%s\"" % (what, job.title_of(editor)), flush=True)
    return editor


def audio_menu(main, letter, appears=None):
    """An item of the Audio menu by its letter; with appears, until a
    window whose title begins so shows (the caller waits for the other
    items' effect)."""
    for _ in range(3):
        job.activate(main)
        job.keys("F10", "alt+a", "Down", letter)
        if not appears:
            return None
        try:
            return window_starting(appears, 10)
        except RuntimeError:
            job.keys("Escape", "Escape")
    raise RuntimeError("the Audio menu did not open " + appears)


class Walk:
    def __init__(self, version):
        self.version = version
        self.main, self.rows, picture = commands.project_with_take(version, "Walk", INPUTS)
        self.folder = os.path.join(job.work, "Walk")
        self.take = commands.events_on(picture, self.rows[0])[0]

    def park(self):
        """The cursor back at the project's start (its line parts no event
        in the pictures), waited for until its line stands there: a picture
        taken right after the key on a loaded machine showed the line where
        it was (and the take's band read as changed)."""
        job.activate(self.main)
        job.keys("KP_Decimal")
        try:
            job.wait_for("the cursor at the project's start",
                         lambda: (lambda c: c is not None and c <= commands.AREA_LEFT + 12)(self.cursor_line("parked")), 20)
        except RuntimeError:
            print("NOTE: the cursor's line not at the project's start 20 s after KP_Decimal", flush=True)

    def cursor_line(self, name):
        """The column of the position cursor's line below the tracks (where
        it parts no event), None where none shows."""
        return commands.cursor_column(headers.Picture(self.main, name), self.rows[:2])

    def band(self, name):
        self.park()
        return commands.band(self.main, (self.rows[0][0], self.rows[1][1]), name)

    def look(self, name, test, what):
        self.park()
        return commands.wait_picture(self.main, name, what, test)

    def cursor_at(self, x):
        """A click into the ruler (right above the first row) at the column,
        waited for until the cursor's line stands there below the tracks:
        the key that follows acts at the cursor."""
        job.click(self.main, x, self.rows[0][0] - 10)
        try:
            job.wait_for("the cursor at column %d after the ruler click" % x, lambda: self.cursor_shown(x), 20)
        except RuntimeError:
            print("NOTE: the cursor's line not at column %d 20 s after the ruler click" % x, flush=True)

    def cursor_shown(self, x):
        """Whether the cursor's line stands at the column (within a few)
        below the tracks; a walk whose window covers that strip reads it
        elsewhere."""
        return commands.cursor_near(self.main, self.rows[:2], x, "cursor", 4)

    def select_take(self, row=0):
        """A click into the row's first take, once the window shows it:
        right after another window went, a program held still may not have
        drawn the main window again; a single picture then held no take,
        and the walk ended on an index out of range, not a failure."""
        left, right = job.wait_for("the take on row %d to select" % (row + 1), lambda: (lambda found: found[0] if found else None)(
            commands.events_on(headers.Picture(self.main, "choose"), self.rows[row])), 20)
        self.choose(left, right, row)

    def choose(self, left, right, row=0, rows=None):
        """A click into the row's take between the columns, waited for
        until its handles show it chosen: the edit that follows acts on
        it. The rows are the walk's unless given (where rows shown above
        push the tracks down)."""
        band = (rows or self.rows)[row]
        job.click(self.main, (left + right) // 2, band[0] + 20)
        try:
            job.wait_for("the take on row %d chosen (its handles)" % (row + 1), lambda: commands.handles_on(
                headers.Picture(self.main, "chosen"), band, (left, right)) > 10, 20)
        except RuntimeError:
            print("NOTE: the take on row %d shows no handles 20 s after its click" % (row + 1), flush=True)

    def key_until(self, wid, key, what, reached):
        if job.press_until(wid, key, what, reached, 20) is None:
            job.fail(what)
            return False
        return True


def reorder(w):
    """Track 2's header dragged above track 1's: the take's row follows its
    track to the second place; Undo puts it back."""
    first, second = w.rows
    headers.drag(w.main, (40, second[0] + 12), (40, first[0] + 2))
    w.look("reordered", lambda p: len(commands.events_on(p, second)) == 1 and not commands.events_on(p, first),
           "the take's track dragged below track 2 does not draw its take on the second row")
    shot("tracks-reordered")
    if w.key_until(w.main, "ctrl+z", "Undo of the tracks' move puts the take back on the first row",
                   lambda: len(commands.events_on(headers.Picture(w.main, "reorder-undone"), first)) == 1):
        print("tracks: reordered by a drag, undone", flush=True)


def event_editor(w):
    """The event editor on track 1: the take dragged (undone, redone and
    undone again), its start and its end trimmed (each undone), every key
    pressed with the editor in front."""
    for _ in range(3):
        job.activate(w.main)
        job.keys("F10", "alt+p", "Down", "e")
        try:
            editor = window_named("Track 001", 10)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    else:
        raise RuntimeError("Project / Event Editor... opened no editor")
    job.activate(editor)
    picture = headers.Picture(editor, "event-editor")
    # The band: the first line below the track's name strip where the take
    # is drawn alone (the strip spans the width).
    y = next((yy for yy in range(picture.height // 4, picture.height * 3 // 4, 4)
              if blue_runs(picture, yy) and blue_runs(picture, yy)[0][1] - blue_runs(picture, yy)[0][0] < picture.width - 40),
             None)
    if y is None:
        raise RuntimeError("no take drawn in the event editor")
    left, right = blue_runs(picture, y)[0]
    job.click(editor, (left + right) // 2, y)
    job.activate(editor)
    job.keys("alt+s")

    def take_in(name):
        runs = blue_runs(headers.Picture(editor, name), y)
        return runs[0] if runs else None

    zoomed = job.wait_for("the take zoomed to in the editor", lambda: (lambda r: r if r and r[1] - r[0] > 400 else None)(
        take_in("editor-zoomed")), 20)
    print("event editor: the take at columns %d-%d, line %d" % (zoomed[0], zoomed[1], y), flush=True)
    height = picture.height
    editor_waveform(editor, y, zoomed)

    # Dragged later by 100 columns; Undo and Redo with the editor in front.
    headers.drag(editor, (zoomed[0] + 40, y), (zoomed[0] + 140, y))
    moved = job.wait_for("the dragged take later in the editor",
                         lambda: (lambda r: r if r and r[0] > zoomed[0] + 60 else None)(take_in("editor-moved")), 20)
    shot("event-editor-moved")
    w.key_until(editor, "ctrl+z", "Undo in the event editor takes the take back",
                lambda: (lambda r: r and abs(r[0] - zoomed[0]) <= 2)(take_in("editor-move-undone")))
    w.key_until(editor, "shift+ctrl+z", "Redo in the event editor moves it again",
                lambda: (lambda r: r and abs(r[0] - moved[0]) <= 2)(take_in("editor-move-redone")))
    w.key_until(editor, "ctrl+z", "Undo in the event editor takes it back again",
                lambda: (lambda r: r and abs(r[0] - zoomed[0]) <= 2)(take_in("editor-move-undone2")))

    # The start trimmed by its size handle (the bottom left corner), then
    # the end by the bottom right one; each undone in the editor.
    probe = headers.Picture(editor, "editor-handles")
    foot = max((yy for yy in range(y, height) if min(probe.at(zoomed[0] + 2, yy)) > 200), default=None)
    if foot is None:
        job.fail("the take in the event editor shows no size handles")
        return editor
    headers.drag(editor, (zoomed[0] + 3, foot - 2), (zoomed[0] + 83, foot - 2))
    trimmed = job.wait_for("the trimmed start in the editor",
                           lambda: (lambda r: r if r and r[0] > zoomed[0] + 50 and abs(r[1] - zoomed[1]) <= 2 else None)(
                               take_in("editor-trimmed-start")), 20)
    shot("event-editor-trimmed-start")
    w.key_until(editor, "ctrl+z", "Undo in the editor gives the trimmed start back",
                lambda: (lambda r: r and abs(r[0] - zoomed[0]) <= 2)(take_in("editor-trim-undone")))
    end = min(zoomed[1], probe.width - 30)
    headers.drag(editor, (end - 4, foot - 2), (end - 84, foot - 2))
    cut = job.wait_for("the trimmed end in the editor",
                       lambda: (lambda r: r if r and r[1] < end - 50 and abs(r[0] - zoomed[0]) <= 2 else None)(
                           take_in("editor-trimmed-end")), 20)
    w.key_until(editor, "ctrl+z", "Undo in the editor gives the trimmed end back",
                lambda: (lambda r: r and r[1] >= end - 2)(take_in("editor-trim-end-undone")))
    print("event editor: moved to %d, start trimmed to %d, end to %d, each undone" % (moved[0], trimmed[0], cut[1]),
          flush=True)
    editor_audio_menu(editor, y, zoomed)
    editor_scrolled(editor, y, zoomed)
    job.activate(editor)
    job.keys("ctrl+w")
    gone(editor, "Ctrl+W closes the event editor")
    return editor


def editor_waveform(editor, y, zoomed):
    """The take's waveform in the editor: the counter signal stands near
    full negative scale (-1.0 to -0.99 on input 1), so every column of the
    take shows its fill from the band's zero line, the take's middle, down
    to its foot, the take's blue above it. A take drawn without its
    waveform (all blue), or with the fill off the zero line, fails here."""
    picture = headers.Picture(editor, "editor-waveform")
    shot("event-editor-waveform")
    left, right = zoomed
    columns = [left + (right - left) * k // 8 for k in range(1, 8)]
    found = [waveform(picture, x, y) for x in columns]
    if any(f is None for f in found):
        job.fail("the take in the event editor shows no waveform in columns %s"
                 % [x for x, f in zip(columns, found) if f is None])
        return
    off = [(x, f) for x, f in zip(columns, found) if abs(f[1] - (f[0] + f[2]) // 2) > 4]
    if off:
        job.fail("the waveform's fill in the event editor does not start at the take's zero line: %s" % off)
        return
    print("event editor: the take's waveform drawn from its zero line (line %d) to its foot (%d)"
          % (found[0][1], found[0][2]), flush=True)


def editor_audio_menu(editor, y, zoomed):
    """The editor's own Audio menu acts on its take: the cursor placed in
    the take's middle by a click into the editor's ruler, the take
    selected, Audio / Fade In to Cursor from the editor's bar (F10, Alt+A)
    draws the fade over the take's first half in the editor, its Fade
    Editors... opens the take's fade editor; Ctrl+Z there takes the fade
    back. The editor once had no menu: its fades were reached
    from the main window only."""
    left, right = zoomed
    job.activate(editor)
    menu_height = job.skin_template("VXMainWindow")[1]("def.menubar.height")
    job.click(editor, (left + right) // 2, menu_height + 14)  # the ruler's lower part locates
    job.click(editor, left + (right - left) // 4, y)  # the take selected
    before = headers.Picture(editor, "editor-before-fade")
    column = waveform(before, left + (right - left) // 4, y)
    if column is None:
        job.fail("no waveform in the event editor's take before its fade")
        return
    # The take's first half below its top (the fade shapes the waveform
    # there), clear of its handles and of the cursor's line in its middle.
    box = (left + 12, column[0] + 20, left + (right - left) // 2 - 4, column[2] - 8)
    plain = region(before, box)
    shot("event-editor-menu-before")
    for _ in range(3):
        job.activate(editor)
        shown = job.shown_windows()
        job.keys("F10", "alt+a")
        # Its letter waits for the menu (given before it shows, it went to
        # the editor).
        if job.popup_since(shown, "the editor's Audio menu open") is None:
            job.keys("Escape", "Escape")
            continue
        shot("event-editor-audio-menu")
        job.keys("Down", "f")
        try:
            job.wait_for("the fade drawn over the take in the editor",
                         lambda: region(headers.Picture(editor, "editor-faded"), box) != plain, 10)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    else:
        job.fail("Audio / Fade In to Cursor from the event editor's own menu left its take as it was")
        return
    shot("event-editor-faded")
    # Its Fade Editors... opens the faded take's fade editor (it showed
    # disabled in the editor: the audio table refused it there).
    job.activate(editor)
    job.keys("F10", "alt+a", "Down", "d")
    try:
        fades = window_starting("Fade In: ", 20)
        job.activate(fades)
        job.keys("Escape")
        gone(fades, "Escape closes the fade editor opened from the event editor")
    except RuntimeError:
        job.keys("Escape", "Escape")
        job.fail("Audio / Fade Editors... from the event editor's own menu opened no fade editor")
    job.activate(editor)
    if job.press_until(editor, "ctrl+z", "Undo in the editor takes the fade back",
                       lambda: region(headers.Picture(editor, "editor-fade-undone"), box) == plain, 20) is None:
        job.fail("Undo in the event editor left the fade on its take")
        return
    print("event editor: its own Audio menu's Fade In to Cursor faded the take there, undone there", flush=True)


def editor_scrolled(editor, y, zoomed):
    """The horizontal wheel scrolls the editor's take with its ruler: once
    the take's start has left the viewer's left edge its name stands at
    that edge, and in the same pixels one step further (each step draws
    the take again: no name is left where it stood). The viewer once stood
    still while the ruler scrolled."""
    def take_in(name):
        runs = blue_runs(headers.Picture(editor, name), y)
        return runs[0] if runs else None

    def name_pixels(picture, top):
        return [(x, yy) for yy in range(top + 1, top + 21) for x in range(2, 112) if min(picture.at(x, yy)) > 180]

    def wheel_right():
        job.run("xdotool", "mousemove", "--window", editor, str(min(zoomed[0] + 300, zoomed[1] - 20)), str(y))
        job.run("xdotool", "click", "7")

    take = zoomed
    for step in range(12):
        if take[0] <= 1:
            break
        wheel_right()
        before = take
        take = job.wait_for("the take scrolled left in the editor by the wheel",
                            lambda: (lambda r: r if r and r != before else None)(take_in("editor-wheel-%d" % step)), 20)
    else:
        job.fail("the take's start never left the event editor's left edge with the wheel (%s)" % (take,))
        return
    if take[1] < 240:
        job.fail("too little of the take is left in the editor (%s) to read its name" % (take,))
        return
    picture = headers.Picture(editor, "editor-scrolled")
    shot("event-editor-scrolled")
    # The take's top: the lines above y drawn as y is, in its middle.
    middle = (take[0] + take[1]) // 2
    top = y
    while top > 0 and picture.at(middle, top - 1) == picture.at(middle, y):
        top -= 1
    first = name_pixels(picture, top)
    if len(first) < 20:
        job.fail("no name at the event editor's left edge with the take's start scrolled off")
        return
    wheel_right()
    job.wait_for("the take scrolled on in the editor",
                 lambda: (lambda r: r if r and r[1] < take[1] - 20 else None)(take_in("editor-wheel-further")), 20)
    if name_pixels(headers.Picture(editor, "editor-scrolled-further"), top) != first:
        job.fail("the name at the event editor's left edge changed with a scroll step")
        return
    print("event editor: scrolled by the wheel, the take's name kept at the left edge", flush=True)


def fade_editor(w):
    """Fade In to Cursor, the fade editor from the Audio menu: Cancel keeps
    the take, OK applies a preset, Undo takes it back, Escape closes."""
    left, right = w.take
    plain = w.band("before-fade")  # (the cursor parked for the picture)
    w.select_take()
    w.cursor_at(left + (right - left) // 2)
    audio_menu(w.main, "f")  # Fade In to Cursor
    faded = job.wait_for("the fade-in drawn on the take", lambda: (lambda b: b if b != plain else None)(
        w.band("faded-in")), 20)
    places = job.skin_places("FadeInEditor")

    def press(wid, name):
        x, y, width, height = places[name]
        job.click(wid, x + width // 2, y + height // 2)

    def opened(what=None):
        return open_editor(w, w.select_take, "d", "Fade In: ", "fade-editor", what)

    editor = opened("fade editor")
    first = headers.Picture(editor, "fade-editor-window")
    curve = places["curveView"]
    curve = (curve[0], curve[1], curve[0] + curve[2], curve[1] + curve[3])

    def preset(wid):
        """Preset 1 clicked and waited for in the editor's curve view."""
        press(wid, "preset1")
        job.wait_for("the preset drawn in the fade editor",
                     lambda: region(headers.Picture(wid, "fade-editor-preset"), curve) != region(first, curve), 20)

    preset(editor)
    press(editor, "cancel")
    gone(editor, "Cancel closes the fade editor")
    if w.band("fade-cancelled") != faded:
        job.fail("Cancel in the fade editor changed the take")

    editor = opened()
    preset(editor)
    press(editor, "ok")
    gone(editor, "OK closes the fade editor")
    applied = job.wait_for("the preset's fade drawn on the take",
                           lambda: (lambda b: b if b != faded else None)(w.band("fade-applied")), 20)
    shot("fade-applied")
    if w.key_until(w.main, "ctrl+z", "Undo gives the take's linear fade back",
                   lambda: w.band("fade-undone") == faded):
        print("fade editor: Cancel kept the take, OK applied the preset, Undo took it back", flush=True)

    # Ctrl+Z typed with the fade editor in front undoes the project's last
    # step (it once reached the application's own, empty history and did
    # nothing): Redo gives the preset's fade back, Ctrl+Z in the editor
    # takes it away again; Escape closes the editor, the take as undone.
    w.key_until(w.main, "shift+ctrl+z", "Redo gives the preset's fade back",
                lambda: w.band("fade-redone") == applied)
    editor = opened()
    job.activate(editor)
    job.keys("ctrl+z")
    job.activate(editor)
    job.keys("Escape")
    gone(editor, "Escape closes the fade editor")
    job.wait_for("Ctrl+Z in the fade editor takes the preset's fade back",
                 lambda: w.band("fade-undone-in-editor") == faded, 20)


def crossfade_editor(w):
    """Split at Cursor, Close Gaps (Crossfade), the crossfade editor: a
    preset changes its curves, OK closes, Undo gives the first curves back;
    Escape closes it."""
    left, right = w.take
    w.select_take()
    w.cursor_at(left + (right - left) * 3 // 4)
    job.activate(w.main)
    job.keys("alt+x")
    w.look("split", lambda p: len(commands.events_on(p, w.rows[0])) == 2, "Split at Cursor did not cut the take")
    job.activate(w.main)
    job.keys("ctrl+a")
    parts = w.band("split-parts")
    audio_menu(w.main, "l")  # Close Gaps (Crossfade)
    job.wait_for("the parts joined by Close Gaps (Crossfade)", lambda: w.band("joined") != parts, 20)
    places = job.skin_places("CrossfadeEditControlsSimple")
    view = places["crossfadeView"]
    box = (view[0], view[1], view[0] + view[2], view[1] + view[3])

    def choose_all():
        job.activate(w.main)
        job.keys("ctrl+a")

    def opened(what=None):
        return open_editor(w, choose_all, "c", "Crossfade: ", "crossfade-editor", what)

    editor = opened("crossfade editor")
    first = region(headers.Picture(editor, "crossfade-editor-window"), box)
    x, y, width, height = places["fadePreset1"]
    job.click(editor, x + width // 2, y + height // 2)
    job.wait_for("the preset drawn in the crossfade editor",
                 lambda: region(headers.Picture(editor, "crossfade-preset"), box) != first, 20)
    shot("crossfade-editor-preset")
    x, y, width, height = places["ok"]
    job.click(editor, x + width // 2, y + height // 2)
    gone(editor, "OK closes the crossfade editor")
    job.activate(w.main)
    job.keys("ctrl+z")
    editor = opened()
    job.activate(editor)
    try:
        job.wait_for("the crossfade drawn as before the preset after Undo",
                     lambda: region(headers.Picture(editor, "crossfade-reopened"), box) == first, 20)
        print("crossfade editor: the preset changed the curves, Undo gave them back", flush=True)
    except RuntimeError:
        job.fail("after Undo of the crossfade editor's preset the crossfade is not drawn as before it")
    # The left fade's Length has the keys as the editor opens, ready for
    # typing: the first Escape leaves the field, the next closes the editor
    # (opened from the Audio menu, the field had no focus once).
    job.activate(editor)
    job.keys("Escape")
    time.sleep(1)
    if editor not in job.search("--onlyvisible", "--name", ".*"):
        job.fail("the first Escape closed the crossfade editor: its Length field did not have the keys")
    else:
        job.activate(editor)
        job.keys("Escape")
        gone(editor, "a second Escape closes the crossfade editor")


def editor_open():
    """Whether a text editor took the keys and holds a text: Ctrl+A made it
    the owner of the X primary selection, which reads as its text."""
    job.keys("ctrl+a")
    said = job.run("xclip", "-o", "-selection", "primary", timeout=30)
    return said.returncode == 0 and said.stdout.strip() != ""


def type_into_cell(wid, x, row, text, holds_text, key="Return"):
    """A double-click into a list's cell, its text chosen and replaced by
    the text typed (none: emptied), Return. On a loaded machine the cell's
    editor opens late, and the keys typed before it went to the window (a
    Position of "0:00:17.000" came as ".000"; the Space of "364
    00:00:17.000" started the play). A cell that always holds a text
    (HOLDS_TEXT: a Position) is typed into only once Ctrl+A there makes its
    editor the owner of the X primary selection, emptied before; a
    double-click not taken is given once more. A text is entered only once
    the editor holds it whole (read back by its selection, as the record
    data walk does), typed once more, the editor's text chosen again, if
    it never did. The entry ends with the key (Return; Ctrl+Return gives
    every selected take the typed value in the info line)."""
    if holds_text:
        subprocess.run(["xclip", "-selection", "primary", "/dev/null"], timeout=10)
    for attempt in range(2):
        job.activate(wid)
        job.click(wid, x, row)
        job.run("xdotool", "click", "--repeat", "2", "--delay", "120", "1")
        if not holds_text:
            time.sleep(0.5)
            break
        try:
            job.wait_for("the cell's editor open", editor_open, 20)
            break
        except RuntimeError:
            print("NOTE: the cell's editor did not open in 20 s%s" %
                  (", double-clicked once more" if attempt == 0 else ""), flush=True)
    job.keys("ctrl+a")
    if not text:
        job.keys("BackSpace")
        job.keys("Return")
        return
    for attempt in range(2):
        # "--" first: a text beginning with "-" is no option of xdotool.
        job.run("xdotool", "type", "--delay", "20" if len(text) > 40 else "60", "--", text, timeout=120)
        try:
            job.wait_for("the cell's editor to hold %r" % text, lambda: field_holds(text), 20)
            break
        except RuntimeError:
            print("NOTE: the cell's editor did not hold %r 20 s after it was typed%s" %
                  (text, ", typed once more" if attempt == 0 else ""), flush=True)
            job.keys("ctrl+a")
    job.keys(key)


def marker_window(w):
    """Two markers, the marker window: a description typed, a locate click
    that moves the cursor to the first marker, a position typed and undone
    in the window; the saved project holds the description."""
    left, right = w.take
    places = (left + (right - left) // 3, left + (right - left) * 2 // 3)
    for x in places:
        w.cursor_at(x)
        job.activate(w.main)
        job.keys("shift+m")
    w.park()
    for _ in range(3):
        job.activate(w.main)
        job.keys("shift+ctrl+m")
        try:
            markers = window_named("Marker - Walk", 10)
            break
        except RuntimeError:
            pass
    else:
        raise RuntimeError("Shift+Ctrl+M opened no marker window")
    # Beside the markers' places in the event display, so that the cursor
    # line shows in the project window's picture while the list is used;
    # nearer the left on a screen too narrow to hold the window whole there
    # (at 1024 pixels its Description column would lie past the screen's
    # edge, and the typed description went nowhere).
    screen = int(job.run("xdotool", "getdisplaygeometry").stdout.split()[0])
    geometry = job.run("xdotool", "getwindowgeometry", "--shell", markers).stdout
    width = int(re.search(r"WIDTH=(\d+)", geometry).group(1))
    job.run("xdotool", "windowmove", "--sync", markers, str(max(0, min(620, screen - width))), "120")
    job.activate(markers)
    picture = job.wait_for("the marker window's rows", lambda: (lambda p: p if first_row(p) else None)(
        headers.Picture(markers, "markers")), 20)
    shot("marker-window")
    row = first_row(picture)
    # The list's columns: the locate mark, ID, Position, End, Length,
    # Description (the window's default layout: the time columns 130
    # pixels wide, as the marker walk has them).
    locate_x, position_x, description_x = 20, 127, 550
    strip = (0, row - 8, picture.width - 30, row + 8)

    def row_now(name):
        """The row's text: its light pixels (the selection's and the
        focused cell's shades left out)."""
        p = headers.Picture(markers, name)
        x0, y0, x1, y1 = strip
        return frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1) if min(p.at(x, y)) > 170)

    def edit_cell(x, text, what):
        before = row_now("marker-before-" + what)
        type_into_cell(markers, x, row, text, what == "position")
        try:
            job.wait_for("the marker's %s typed in its row" % what, lambda: row_now("marker-" + what) != before, 20)
            return before
        except RuntimeError:
            job.fail("the %s typed into the marker window was not taken" % what)
            return None

    edit_cell(description_x, "Intro", "description")
    shot("marker-described")
    # Locate from the first row: the cursor to its marker (the first place).
    def cursor():
        return w.cursor_line("marker-located")

    # A click the marker window took only to become active (a loaded
    # machine) located nothing: given again (a second locate to the same
    # marker changes nothing).
    for attempt in range(3):
        job.click(markers, locate_x, row)
        try:
            job.wait_for("the cursor at the first marker after the locate click",
                         lambda: (lambda x: x is not None and abs(x - places[0]) <= 3)(cursor()), 30)
            break
        except RuntimeError:
            if attempt == 2:
                raise
            print("NOTE: the locate click moved no cursor in 30 s; clicked again", flush=True)
    shot("marker-located")
    before = edit_cell(position_x, "0:00:03.000", "position")
    if before is not None:
        w.key_until(markers, "ctrl+z", "Undo in the marker window gives the marker's position back",
                    lambda: row_now("marker-position-undone") == before)
    job.activate(w.main)
    project = os.path.join(w.folder, "Walk.vxpr")
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    w.key_until(w.main, "ctrl+s", "Ctrl+S saves the project",
                lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    with open(project, "rb") as data:
        stored = data.read()
    if "Intro".encode("utf-16-le") not in stored and b"Intro" not in stored and "Intro".encode("utf-16-be") not in stored:
        job.fail("the saved project does not hold the marker's description typed in the marker window")
    else:
        print("marker window: the description typed, the cursor located to the marker, the position undone; saved",
              flush=True)
    job.activate(markers)
    job.keys("ctrl+w")
    gone(markers, "Ctrl+W closes the marker window")
    # The marker window's Close alone: the project stays open (it closed,
    # asking to save, once).
    if not job.titled(w.main, w.version + " - Walk") or job.windows(w.version):
        job.fail("Ctrl+W in the marker window closed the project or asked about it")


def first_row(picture):
    """The middle line of the marker list's first row: its second run of
    lines with text in the ID column (the first is the list's header)."""
    runs = commands.runs_of(lambda y: sum(1 for x in range(24, 64) if min(picture.at(x, y)) > 170) >= 2,
                            picture.height // 5, picture.height * 3 // 4, 1)
    return (runs[1][0] + runs[1][1]) // 2 if len(runs) >= 2 else None


HEADING = (42, 46, 53)  # the inspector's section headings


def headings(picture):
    """The inspector's section headings down its column: (top, bottom)
    each, in order (Track, Inserts, Sends, Channel)."""
    return commands.runs_of(lambda y: picture.at(150, y) == HEADING, 0, picture.height, 15)


def channel_strip(w):
    """The selected track's channel in the inspector beside the track list:
    Mute there lights the track's header (and goes off again); the
    Channel section's volume dragged down moves the track's fader in the
    strip below; an insert slot opens its list of effects."""
    # Track 1 chosen in the track list (its header's free part): the
    # inspector shows the chosen track.
    job.click(w.main, 150, w.rows[0][0] + 8)
    time.sleep(0.5)
    job.activate(w.main)
    job.keys("F10", "alt+p", "Down", "w")  # Show/Hide Inspector
    # The pointer left where the header was now rests on the inspector's
    # Input field, whose tip would lie over the header in the picture the
    # unmuted header is compared with: parked in the screen's corner first.
    size = job.run("xdotool", "getdisplaygeometry").stdout.split()
    job.run("xdotool", "mousemove", str(int(size[0]) - 1), str(int(size[1]) - 1))
    time.sleep(1.0)  # a shown tip goes, the view under the pointer redrawn
    picture = job.wait_for("the inspector's four sections", lambda: (lambda p: p if len(headings(p)) >= 4 else None)(
        headers.Picture(w.main, "inspector")), 20)
    shot("inspector")
    marks = headings(picture)
    header = (170, w.rows[0][0], 350, w.rows[0][1])
    plain = region(picture, header)
    # Mute: the Track section's third switch, in the row above Inserts.
    mute = (101, marks[1][0] - 17)
    job.click(w.main, *mute)
    try:
        job.wait_for("the track's header muted from the inspector",
                     lambda: region(headers.Picture(w.main, "inspector-muted"), header) != plain, 20)
        shot("inspector-muted")
        job.click(w.main, *mute)
        job.wait_for("the track's header unmuted from the inspector",
                     lambda: region(headers.Picture(w.main, "inspector-unmuted"), header) == plain, 20)
    except RuntimeError as error:
        job.fail(str(error))
    # The Channel section: its volume slider dragged down by 28 pixels.
    job.click(w.main, 40, (marks[3][0] + marks[3][1]) // 2)
    opened = job.wait_for("the Channel section open", lambda: (lambda p: p if (lambda m: len(m) >= 4 and m[3][0] - m[0][0] < 90)(
        headings(p)) else None)(headers.Picture(w.main, "inspector-channel")), 20)
    marks = headings(opened)
    y = marks[3][1] + 33
    knob = [x for x in range(4, 90) if opened.at(x, y) == (58, 63, 71)]
    if not knob:
        job.fail("no volume slider in the inspector's Channel section")
        return
    fader = (160, w.rows[1][1] + 250, 200, opened.height - 40)
    before = region(opened, fader)
    middle = (knob[0] + knob[-1]) // 2
    headers.drag(w.main, (middle, y), (middle - 28, y))
    try:
        job.wait_for("the track's fader in the strip below following the inspector's volume",
                     lambda: region(headers.Picture(w.main, "inspector-volume"), fader) != before, 20)
        shot("inspector-volume")
        print("channel strip: Mute from the inspector lights the header, the volume moves the strip's fader",
              flush=True)
    except RuntimeError as error:
        job.fail(str(error))
    # An insert slot: the Inserts section, its first slot's list.
    job.click(w.main, 40, (marks[1][0] + marks[1][1]) // 2)
    inserts = job.wait_for("the Inserts section open", lambda: (lambda p: p if (lambda m: len(m) >= 4 and m[2][0] - m[1][0] > 60)(
        headings(p)) else None)(headers.Picture(w.main, "inspector-inserts")), 20)
    marks = headings(inserts)
    slot = (84, marks[1][1] + 14)
    screen = headers.Picture("root", "before-insert-menu")
    # Below the slot on the screen (the window's frame adds its title bar
    # above the content: the stretch is taller than the list by it).
    below = (0, slot[1], 260, slot[1] + 160)
    job.click(w.main, *slot)
    try:
        job.wait_for("the insert slot's list of effects",
                     lambda: region(headers.Picture("root", "insert-menu"), below) != region(screen, below), 20)
        shot("insert-menu")
        print("channel strip: the insert slot opens its list", flush=True)
    except RuntimeError as error:
        job.fail(str(error))
    job.keys("Escape")


def session(version):
    w = Walk(version)
    reorder(w)
    event_editor(w)
    fade_editor(w)
    crossfade_editor(w)
    marker_window(w)
    channel_strip(w)


if __name__ == "__main__":
    job.run_window_test(session)
