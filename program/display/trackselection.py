#!/usr/bin/env python3
"""Several tracks worked at once from their headers, as an engineer sets up
a session, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 6 inputs carrying the counter
signal, and drives it only through X input (xdotool; the window helpers are
mainjob.py's, the header pictures trackheaders.py's):

  a new project of six tracks; track 2's header clicked and track 4's
  shift-clicked select tracks 2 to 4; Ctrl+click on track 3 takes it out
  of the selection, a second one puts it back. The Mute switch of a
  selected track mutes every selected track (the others stay open), a
  second click opens them all again; the Mute of a track outside the
  selection mutes that track alone and leaves the selection as it was.
  The Rec switch of a selected track arms the three; the record key then
  records a take on each of them and on no other track. The three
  headers dragged by track 2's below the last header move together, in
  their order, to the end (the saved project lists the tracks so), and
  Ctrl+Z puts them back. A colour chosen in the status line's "Color"
  box, with no take chosen, colours the three selected tracks' headers and
  no other; Undo takes it back, Redo gives it again. A right click on
  track 5's header selects it alone, and its menu's "Use Color for
  Similar Tracks" gives the other tracks its colour (tracks 2 to 4 lose
  the chosen one), undone by Ctrl+Z. Quit asks to save the changes. Every state
  is pictured (the pictures stay in the test's folder).
Usage: trackselection.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures and drags
import transportkeys  # noqa: E402  the dummy driver's settings
import colormenu  # noqa: E402  the status line's colour box
import editcommands as commands  # noqa: E402  the recording's stop

INPUTS = 6
SWITCHES = {"rec": headers.RECORD_SWITCH, "mute": headers.MUTE_SWITCH}
# The header's colour field: its left edge (the skin's "colorfield", 1 to 6
# from the header's left, right of the list's one-pixel margin).
COLOUR_FIELD_X = 4


def lit(picture, row, switch):
    """Whether the header's switch is lit (its face in a colour, not grey)."""
    x, y, _, _ = SWITCHES[switch]
    r, g, b = picture.at(x + 3, row[0] + y + 3)
    return max(r, g, b) - min(r, g, b) > 60


def settled(names):
    """An armed track's header may show the record colour (its takes')."""
    return ["normal" if n == "record" else n for n in names]


def select_click(main, rows, index, modifier=None):
    """A click on a header's ground right of its name (no control there),
    with a modifier key held when one is given."""
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[index][0] + 8))
    time.sleep(0.2)
    if modifier:
        job.run("xdotool", "keydown", modifier, "click", "1", "keyup", modifier)
    else:
        job.run("xdotool", "click", "1")
    time.sleep(0.3)


def selection(wanted):
    return ["selected" if i in wanted else "normal" for i in range(INPUTS)]


def switches(main, name, what, switch, wanted):
    """Waits until exactly the tracks wanted (indexes) show the switch lit;
    the picture and its rows."""
    found = []

    def look():
        picture = headers.Picture(main, name)
        rows = picture.rows()
        if len(rows) != INPUTS:
            return False
        found[:] = [picture, rows]
        return [i for i in range(INPUTS) if lit(picture, rows[i], switch)] == wanted
    try:
        job.wait_for(what, look, 20)
    except RuntimeError:
        got = [i for i in range(INPUTS) if found and lit(found[0], found[1][i], switch)]
        job.fail("%s: the tracks with %s lit are %s, not %s" % (what, switch, [i + 1 for i in got],
                                                               [i + 1 for i in wanted]))
    return found if found else (headers.Picture(main, name), [])


def click_switch(main, rows, index, switch):
    x, y, w, h = SWITCHES[switch]
    job.activate(main)
    job.click(main, x + w // 2, rows[index][0] + y + h // 2)


def saved_order(main, path):
    """The tracks' names in the order the project saved by Ctrl+S lists
    them (waited for while the file changes)."""
    before = os.path.getmtime(path) if os.path.exists(path) else 0
    job.activate(main)
    job.keys("ctrl+s")
    job.wait_for("the project saved", lambda: os.path.exists(path) and os.path.getmtime(path) != before, 30)
    time.sleep(0.5)
    with open(path, "rb") as saved:
        data = saved.read()
    names = []
    for match in re.finditer(rb"Track 0*(\d+)(?![\d_])", data):
        number = int(match.group(1))
        if number not in names:
            names.append(number)
    return names


def colour_fields(picture, rows):
    return [picture.at(COLOUR_FIELD_X, top + (bottom - top) // 2) for top, bottom, _ in rows]


def similar(main, rows, before, coloured):
    """A right click on track 5's header (not selected) selects it alone;
    its menu's "Use Color for Similar Tracks" gives every other track its
    colour: tracks 2 to 4 back to theirs. Undone, they take the chosen
    colour again."""
    job.activate(main)
    windows = colormenu.shown_windows()
    job.run("xdotool", "mousemove", "--window", main, "150", str(rows[4][0] + 8))
    time.sleep(0.2)
    job.run("xdotool", "click", "3")
    try:
        job.wait_for("the header's menu", lambda: colormenu.shown_windows() - windows, 10)
    except RuntimeError:
        job.fail("a right click on track 5's header opened no menu")
        return
    time.sleep(0.3)  # drawn whole
    job.run("import", "-window", "root", os.path.join(job.work, "similar-menu.png"), timeout=30)
    job.keys("u")

    def fields():
        picture = headers.Picture(main, "similar")
        return colour_fields(picture, picture.rows())
    try:
        job.wait_for("the similar tracks coloured as track 5", lambda: fields() == before, 20)
    except RuntimeError:
        job.fail("Use Color for Similar Tracks on track 5: the colour fields are %s, not %s" % (fields(), before))
    headers.look(main, "similar-selected", "track 5's header right-clicked", selection({4}), settled)
    job.activate(main)
    job.keys("ctrl+z")
    try:
        job.wait_for("the similar colouring undone", coloured, 20)
    except RuntimeError:
        job.fail("Undo did not give tracks 2 to 4 their chosen colour back")


def session(version):
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, INPUTS)
    headers.INPUTS = INPUTS
    env = job.dummy_environment(home, "vd-trackselection-none")
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Session")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Session"))
    audio = os.path.join(folder, "Audio")
    project = os.path.join(folder, "Session.vxpr")
    job.activate(main)
    picture, rows = headers.look(main, "new", "the new project", ["normal"] * INPUTS)
    if len(rows) != INPUTS:
        raise RuntimeError("no headers to click: %s" % rows)

    # A click and a shift-click: a range of three; Ctrl+click toggles one.
    select_click(main, rows, 1)
    select_click(main, rows, 3, "shift")
    headers.look(main, "range", "track 4 shift-clicked after track 2", selection({1, 2, 3}))
    select_click(main, rows, 2, "ctrl")
    headers.look(main, "toggled-off", "track 3 ctrl-clicked", selection({1, 3}))
    select_click(main, rows, 2, "ctrl")
    picture, rows = headers.look(main, "toggled-on", "track 3 ctrl-clicked again", selection({1, 2, 3}))

    # Mute on a selected track: every selected track; again: all open.
    click_switch(main, rows, 2, "mute")
    switches(main, "muted", "Mute of selected track 3", "mute", [1, 2, 3])
    job.screen_picture("muted-together.png")
    click_switch(main, rows, 2, "mute")
    switches(main, "unmuted", "Mute of track 3 again", "mute", [])
    # Mute on a track outside the selection: that track alone; the
    # selection stays.
    click_switch(main, rows, 5, "mute")
    switches(main, "muted-alone", "Mute of track 6 (not selected)", "mute", [5])
    headers.look(main, "selection-kept", "after track 6's Mute", selection({1, 2, 3}))
    click_switch(main, rows, 5, "mute")
    switches(main, "unmuted-alone", "Mute of track 6 again", "mute", [])

    # Rec on a selected track arms the three; a take on each, no other.
    click_switch(main, rows, 1, "rec")
    picture, rows = switches(main, "armed", "Rec of selected track 2", "rec", [1, 2, 3])
    job.activate(main)
    job.keys("KP_Multiply")

    def takes():
        if not os.path.isdir(audio):
            return []
        return sorted(f for f in os.listdir(audio) if f.endswith(".wav") and job.frames_of(os.path.join(audio, f)) > 0)
    job.wait_for("the takes", lambda: len(takes()) >= 3)
    time.sleep(1.5)
    job.screen_picture("recording.png")
    commands.stop_recording(main, folder)
    tracks = sorted(int(m.group(1)) for m in (re.search(r"0*(\d+)_\d+\.wav$", f) for f in takes()) if m)
    if tracks != [2, 3, 4]:
        job.fail("the takes are of tracks %s, not of the armed tracks 2, 3 and 4" % tracks)

    # The three dragged by track 2's header below the last: they move
    # together, in their order, to the end, and stay selected.
    picture, rows = headers.look(main, "before-move", "before the move", selection({1, 2, 3}), settled)
    headers.drag(main, (150, rows[1][0] + 8), (150, rows[-1][1] + 10), "reorder",
                 until=lambda p: any(p.at(x, y)[1] > 200 and p.at(x, y)[0] < 80
                                     for y in range(rows[-1][1] - 12, rows[-1][1] + 12) for x in (60, 100)))
    headers.look(main, "moved", "the three dragged to the end", selection({3, 4, 5}), settled)
    switches(main, "moved-armed", "the armed tracks after the move", "rec", [3, 4, 5])
    order = saved_order(main, project)
    if order[:INPUTS] != [1, 5, 6, 2, 3, 4]:
        job.fail("after the drag the saved project lists the tracks %s, not 1, 5, 6, 2, 3, 4" % order)
    job.activate(main)
    job.keys("ctrl+z")
    switches(main, "move-undone", "the move undone", "rec", [1, 2, 3])
    order = saved_order(main, project)
    if order[:INPUTS] != [1, 2, 3, 4, 5, 6]:
        job.fail("after Undo the saved project lists the tracks %s, not 1 to 6" % order)

    # A colour from the status line's box, no take chosen (Select None:
    # the takes recorded are chosen after the stop): the selected tracks'
    # headers take it, the others keep theirs; Undo takes it back, Redo
    # gives it again.
    job.activate(main)
    job.keys("shift+ctrl+a")
    picture, rows = headers.look(main, "before-colour", "before the colour", selection({1, 2, 3}), settled)
    before = colour_fields(picture, rows)
    colormenu.BOX[0] = job.wait_for("the status line's colour swatch", lambda: colormenu.find_box(main), 30)
    if colormenu.open_menu(main, "the colour menu open") is not None:
        job.keys("Down", "Down", "Down", "Return")
        found = []

        def coloured():
            p = headers.Picture(main, "coloured")
            r = p.rows()
            if len(r) != INPUTS:
                return False
            found[:] = [colour_fields(p, r)]
            return all((found[0][i] != before[i]) == (i in (1, 2, 3)) for i in range(INPUTS))
        try:
            job.wait_for("the selected tracks coloured", coloured, 20)
        except RuntimeError:
            job.fail("the colour chosen with tracks 2 to 4 selected: the colour fields are %s, before %s"
                     % (found[0] if found else None, before))
        job.screen_picture("coloured.png")
        job.activate(main)
        job.keys("ctrl+z")
        try:
            job.wait_for("the colour undone", lambda: colour_fields(*(lambda p: (p, p.rows()))(
                headers.Picture(main, "colour-undone"))) == before, 20)
        except RuntimeError:
            job.fail("Undo did not take the tracks' colour back")
        job.activate(main)
        job.keys("ctrl+shift+z")
        try:
            job.wait_for("the colour redone", coloured, 20)
        except RuntimeError:
            job.fail("Redo did not give the tracks the colour again")
        similar(main, rows, before, coloured)

    job.quit_saving(main, program, version)


if __name__ == "__main__":
    job.run_window_test(session)
