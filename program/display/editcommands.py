#!/usr/bin/env python3
"""The Edit menu's event commands as a user meets them, in the program's window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 2 inputs and drives it only through X
input (xdotool; the window helpers are mainjob.py's and trackheaders.py's):

  a new project; track 1 armed, a take recorded and stopped; Select None
  (shift+ctrl+A) leaves the take unselected (no sizing handles) and the
  Edit menu is pictured; Select All (ctrl+A) selects it again (handles;
  the Edit and Audio menus pictured);
  Copy (ctrl+C), a click on track 2's header, Return to Zero and Paste
  (ctrl+V) put a copy of the take on track 2's row; a click in the ruler
  at two seconds and Split at Cursor (alt+X) cut the selected copy there
  into two events, the take on track 1 (not selected) stays whole (the
  cursor back at the start for the picture). The
  pictures stay in the test's folder.
Usage: editcommands.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 2
AREA_LEFT = 200  # right of the header column: the event display


def is_event(pixel):
    """The events' body colour: a clear blue over the dark display."""
    r, g, b = pixel
    return b > 110 and b > r + 40


def runs_of(inside, first, end, least, to_end=False):
    """The runs of places from first to end (not included) where inside
    holds, (start, stop) each, least long at least; with to_end a run that
    reaches the end too."""
    runs, start = [], None
    for at in range(first, end):
        if inside(at) and start is None:
            start = at
        elif not inside(at) and start is not None:
            if at - start >= least:
                runs.append((start, at))
            start = None
    if to_end and start is not None and end - start >= least:
        runs.append((start, end))
    return runs


def event_runs(picture, y, left, to_edge=False):
    """The runs of the events' blue along the picture's line y from the
    column left on, (left, right) each, 5 pixels at least; with to_edge a
    run that reaches the picture's right edge too."""
    return runs_of(lambda x: is_event(picture.at(x, y)), left, picture.width, 5, to_edge)


def events_on(picture, row):
    """The events drawn along the row's label band: (left, right) runs."""
    return event_runs(picture, row[0] + 4, AREA_LEFT)


def handles_on(picture, row, event):
    """The white sizing handles at the foot of a selected event: the white
    pixels down two columns inside each of its bottom corners' squares. A
    selected event's frame alone crosses those columns once each (a few
    pixels, never more than 10); a handle fills them (once no row drew its
    handles, and the whole foot's frame line passed for them)."""
    left, right = event
    columns = (left + 4, left + 5, right - 6, right - 5)
    return sum(1 for yy in range(row[1] - 12, row[1]) for xx in columns
               if left <= xx < right and min(picture.at(xx, yy)) > 200)


def cursor_column(picture, rows):
    """The column of the position cursor's line below the rows (where it
    parts no event), None where none shows. At the project's start the
    line stands on the event display's left edge (its first column two to
    the left of it): the search begins left of the edge, where the header
    column's dark border is."""
    y = rows[-1][1] + 40
    lit = [x for x in range(AREA_LEFT - 4, picture.width - 30) if min(picture.at(x, y)) > 180]
    return lit[0] if lit else None


def cursor_near(main, rows, x, name, within=2):
    """Whether the cursor's line stands within so many columns of x."""
    column = cursor_column(headers.Picture(main, name), rows)
    return column is not None and abs(column - x) <= within


def menu_picture(main, name, letter="e"):
    job.activate(main)
    job.keys("F10", "alt+" + letter)
    time.sleep(1)
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)
    job.keys("Escape", "Escape")
    time.sleep(0.3)


def close_alerts(main, version):
    """A loaded machine may make the dummy driver skip samples: the take
    keeps silence there and the program says so in an alert, which is
    answered (the edits are what this test looks at)."""
    time.sleep(1)
    for wid in job.windows(version):
        if wid != main and job.title_of(wid) == version:
            job.activate(wid)
            job.keys("Return")
            time.sleep(0.5)
    job.activate(main)


def wait_picture(main, name, what, test):
    deadline = time.time() + 20
    while True:
        picture = headers.Picture(main, name)
        if test(picture) or time.time() > deadline:
            if not test(picture):
                job.fail(what)
            return picture
        time.sleep(0.5)


def band(main, rows, name, right=None):
    """The pixels of the rows' events in the event display, up to the
    column right if given (the cursor's line at the project's start and
    the scroll bar left out): what an edit of the rows changes."""
    picture = headers.Picture(main, name)
    top, bottom = rows
    left, right = AREA_LEFT + 8, min(picture.width - 24, picture.width if right is None else right)
    return b"".join(picture.pixels[3 * (y * picture.width + left):3 * (y * picture.width + right)]
                    for y in range(top, bottom))


def key_picture(main, key, name, what, test):
    """The key pressed in the main window and waited for until its picture
    passes the test (job.press_until: a lost key is pressed once more);
    fails with what otherwise. The last picture is returned."""
    last = []

    def reached():
        last[:] = [headers.Picture(main, name)]
        return last[0] if test(last[0]) else None

    picture = job.press_until(main, key, what, reached, 20)
    if picture is None:
        job.fail(what)
        return last[-1]
    return picture


def stop_recording(main, folder):
    """Stops the recording with the stop key: it has stopped once the take
    files no longer grow. On a loaded machine a key can be lost (the window
    was still becoming active); it is pressed again only while the takes
    still grow after a while, so a stop that was heard is not given twice."""
    audio = os.path.join(folder, "Audio")

    def sizes():
        if not os.path.isdir(audio):
            return []
        return [os.path.getsize(os.path.join(audio, f)) for f in sorted(os.listdir(audio))]

    for _ in range(3):
        job.activate(main)
        job.keys("KP_0")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            before = sizes()
            time.sleep(2.5)
            if sizes() == before:
                return
    job.fail("the recording did not stop on the stop key")


def record_on_first_track(main, rows):
    """Track 1 armed by its header's record switch (the header rows given),
    then the record key (keypad *) in the window: a take begins."""
    x, y, w, h = headers.RECORD_SWITCH
    job.click(main, x + w // 2, rows[0][0] + y + h // 2)
    time.sleep(1)
    job.activate(main)
    job.keys("KP_Multiply")


def project_with_take(version, name, inputs, seconds=4):
    """A new project of the given inputs (its folder named so) and a take
    of about the seconds given (four) recorded on track 1: (main window,
    header rows, the picture of the take)."""
    home = os.path.join(job.work, "home")
    transportkeys.settings(home, inputs)
    env = job.dummy_environment(home, "vd-%s-none" % name.lower())
    job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, name)
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - " + name))
    job.activate(main)
    headers.INPUTS = inputs
    picture, rows = headers.look(main, "headers", "the new project", ["normal"] * inputs)
    if len(rows) != inputs:
        raise RuntimeError("no headers: %s" % rows)

    # A take on track 1.
    record_on_first_track(main, rows)
    time.sleep(seconds)
    stop_recording(main, folder)
    close_alerts(main, version)
    picture = wait_picture(main, "take", "no take drawn on track 1", lambda p: len(events_on(p, rows[0])) == 1)
    return main, rows, picture


def session(version):
    main, rows, picture = project_with_take(version, "Edits", INPUTS)
    take = events_on(picture, rows[0])[0]

    # Select None, then Select All: the handles go and come back.
    key_picture(main, "shift+ctrl+a", "nothing-selected", "Select None left the take selected",
                lambda p: handles_on(p, rows[0], take) == 0)
    menu_picture(main, "edit-menu-nothing-selected")
    key_picture(main, "ctrl+a", "all-selected", "Select All did not select the take",
                lambda p: handles_on(p, rows[0], take) > 10)
    menu_picture(main, "edit-menu-selected")
    # The Audio menu on one take alone: what cannot act on it (gaps,
    # overlaps, its origin) is disabled.
    menu_picture(main, "audio-menu-selected", "a")

    # Copy, track 2 selected, the cursor at the start, Paste: a copy on
    # track 2's row.
    # Each step waits for the window to show the one before it: track 2's
    # header chosen, the cursor's line at the project's start.
    job.activate(main)
    job.keys("ctrl+c")
    job.click(main, 150, rows[1][0] + 8)
    headers.look(main, "track-2-chosen", "track 2's header clicked", "selected",
                 lambda names: names[1] if len(names) > 1 else None)
    if job.press_until(main, "KP_Decimal", "the cursor at the project's start", lambda: (
            lambda column: column is not None and column <= AREA_LEFT + 12)(
            cursor_column(headers.Picture(main, "cursor-at-start"), rows)), 20) is None:
        job.fail("KP_Decimal did not take the cursor to the project's start")
    picture = key_picture(main, "ctrl+v", "pasted", "Paste put nothing on track 2",
                          lambda p: len(events_on(p, rows[1])) == 1)
    copy = events_on(picture, rows[1])[0]
    if abs((copy[1] - copy[0]) - (take[1] - take[0])) > 3:
        job.fail("the copy is %d pixels long, the take %d" % (copy[1] - copy[0], take[1] - take[0]))
    menu_picture(main, "edit-menu-pasted")

    # The cursor into the copy, Split at Cursor: the selected copy is cut
    # in two, the unselected take stays whole.
    # The ruler lies right above the first row (its 20 pixels).
    middle = (copy[0] + copy[1]) // 2
    job.click(main, middle, rows[0][0] - 10)
    try:
        job.wait_for("the cursor in the copy's middle", lambda: cursor_near(main, rows, middle, "cursor-in-copy"), 20)
    except RuntimeError:
        job.fail("a click in the ruler did not take the cursor into the copy")
    job.activate(main)
    job.keys("alt+x")
    # The cursor back to the start, off the cut (its line would part the
    # events drawn under it).
    time.sleep(0.5)
    job.keys("KP_Decimal")
    picture = wait_picture(main, "split", "Split at Cursor did not cut the copy",
                           lambda p: len(events_on(p, rows[1])) == 2)
    if len(events_on(picture, rows[0])) != 1:
        job.fail("the unselected take was split too: %s" % events_on(picture, rows[0]))
    # The run's end stops the program (stop_all).


if __name__ == "__main__":
    job.run_window_test(session)
