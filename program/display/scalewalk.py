#!/usr/bin/env python3
"""The time scale, the transport bar and the signature track of the
project window walked through X input on a 1366 x 768 screen in CTest,
on a 1024 x 768 one as well (xdotool;
the window helpers are mainjob.py's, the take's recording
editcommands.py's, the editors' editwalk.py's).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal:

  a take recorded on track 1 of a new project;
  the transport bar shows the tempo and the signature at the position
  under the locators (words and numbers in their boxes);
  the time scale: Zoom In (h) widens the take, Zoom Out (g) narrows it;
  a click into the ruler moves the position display; Zoom Full (Shift+F)
  shows the whole project, Zoom to Selection (Alt+S) the take across the
  display; zoomed in past the take's end, Shift and the wheel scroll the
  view along the ruler, Ctrl and the wheel zoom it;
  zoomed far into the take's end (Zoom In 28 times from Zoom to
  Selection), the take still drawn across the display;
  a position typed 50 s on into the position display: the view pages to
  it;
  the cycle key (KP_Divide) with both locators at the start: the bar's
  Cycle switch stays out and the message says why, once;
  the locators set at the cursor (Ctrl+KP_1, Ctrl+KP_2): their displays
  change; with the cycle on, Play keeps the cursor between them; the time
  zoom button's Zoom to Locators spreads their range across the display;
  the signature track (Project / Show Signature Track) above the tracks:
  a Ctrl-click on an empty bar opens the signature's field over its new
  flag (pictured, and again while "3/4" is typed into it), Return puts it
  there; the position
  past it shows 3/4 in the transport bar; Undo takes the typing back, Undo
  again the flag, and the bar shows 4/4 again; a double click on the
  first flag opens its field, Escape closes it leaving the flag;
  the take chosen and deleted (Delete), Undo, Redo and Undo again;
  a marker at the cursor (Shift+M), the marker track shown (k): the
  marker's pennant dragged later, Undo puts it back.

Each state is pictured (kept in the run's folder, VD_KEEP_RUN) for a
person to judge. Every wait waits for a state of the window, never for a
time, but the cycle's play, which runs for more than one turn.
Usage: scalewalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures, drags
import editcommands as commands  # noqa: E402  the take's recording, the events' reading
import editwalk as walk  # noqa: E402  the editors' walk: its window helpers

INPUTS = 2
commands.AREA_LEFT = 192


def bar_places():
    """The transport bar's named views in the main window's content (the
    bar lies right below the menu bar)."""
    _, number = job.skin_template("TransportBar")
    top = number("def.menubar.height")
    return {name: (x, y + top, w, h) for name, (x, y, w, h) in job.skin_places("TransportBar").items()}


def type_into_bar(main, places, name, text, typed=None):
    """A double click opens the bar field's text field; the time typed
    (typed() told before it is entered, as for a picture), Return."""
    x, y, w, h = places[name]
    job.activate(main)
    job.run("xdotool", "mousemove", "--window", main, str(x + w // 2), str(y + h // 2))
    time.sleep(0.2)
    job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.8)
    job.keys("ctrl+a")
    job.run("xdotool", "type", "--delay", "60", "--", text)
    time.sleep(0.3)
    if typed:
        typed()
    job.keys("Return")
    time.sleep(0.8)


def text_in(picture, box):
    """The pixels of the box bright enough to be text (the labels' grey
    too)."""
    x, y, w, h = box
    return frozenset((xx, yy) for yy in range(y, y + h) for xx in range(x, x + w) if min(picture.at(xx, yy)) > 120)


def screen_text(picture):
    """The text pixels of a whole picture (the screen's, whatever its
    size)."""
    return text_in(picture, (0, 0, picture.width, picture.height))


def transport_bar(w, places):
    """The tempo and the signature at the position show under the
    locators, each with its label."""
    picture = headers.Picture(w.main, "transport-bar")
    walk.shot("transport-bar")
    for name in ("Tempo", "tempo", "Signature", "signature"):
        if len(text_in(picture, places[name])) < 8:
            job.fail("the transport bar shows nothing in its \"%s\" box" % name)
    print("transport bar: the tempo and the signature shown", flush=True)


def take_width(w, name):
    """The take's span along its name strip (its name and the cursor's
    line part it), also where it reaches the display's right edge."""
    runs = commands.event_runs(headers.Picture(w.main, name), w.rows[0][0] + 4, commands.AREA_LEFT, to_edge=True)
    return runs[-1][1] - runs[0][0] if runs else None


def time_scale(w, places):
    """Zoom In and Zoom Out change the take's width on the screen; a ruler
    click moves the position display; Zoom Full shows the whole project
    (the take with the margin after it), Zoom to Selection the take again."""
    first = take_width(w, "scale-first")
    if w.key_until(w.main, "h", "Zoom In (h) widens the take",
                   lambda: (take_width(w, "zoomed-in") or 0) > first * 1.2):
        walk.shot("zoomed-in")
    wide = take_width(w, "zoomed-in-again")
    w.key_until(w.main, "g", "Zoom Out (g) narrows the take",
                lambda: (lambda x: x is not None and x < wide * 0.9)(take_width(w, "zoomed-out")))
    print("time scale: the take %d columns wide, zoomed in to %d, out again" % (first, wide), flush=True)

    before = text_in(headers.Picture(w.main, "before-ruler-click"), places["time"])
    left, right = commands.events_on(headers.Picture(w.main, "ruler-take"), w.rows[0])[0]
    w.cursor_at((left + right) // 2)
    try:
        job.wait_for("the position display moved by the ruler click",
                     lambda: text_in(headers.Picture(w.main, "ruler-clicked"), places["time"]) != before, 20)
        walk.shot("ruler-clicked")
        print("ruler: a click moves the position display", flush=True)
    except RuntimeError as error:
        job.fail(str(error))

    ruler = (commands.AREA_LEFT, w.rows[0][0] - 22, 1300, w.rows[0][0] - 2)
    scale = walk.region(headers.Picture(w.main, "before-zoom-full"), ruler)

    def whole(name):
        # The project window follows the project: Zoom Full shows the
        # content and the margin after it, so the take ends well inside the
        # display with its margin in sight, neither a sliver of hours nor
        # cut at the edge.
        picture = headers.Picture(w.main, name)
        runs = commands.event_runs(picture, w.rows[0][0] + 4, commands.AREA_LEFT, to_edge=True)
        if not runs:
            return False
        display = picture.width - commands.AREA_LEFT
        return runs[-1][1] < commands.AREA_LEFT + 0.6 * display and runs[-1][1] - runs[0][0] > 0.1 * display

    if w.key_until(w.main, "shift+f", "Zoom Full (Shift+F) shows the whole project",
                   lambda: walk.region(headers.Picture(w.main, "zoom-full"), ruler) != scale
                   and whole("zoom-full-take")):
        walk.shot("zoom-full")
    job.activate(w.main)
    job.keys("ctrl+a")
    if w.key_until(w.main, "alt+s", "Zoom to Selection (Alt+S) shows the take across the display",
                   lambda: (take_width(w, "zoom-selection") or 0) > 600):
        walk.shot("zoom-selection")
        print("time scale: Zoom Full shows the project, Zoom to Selection the take (%d columns)"
              % take_width(w, "zoom-selection-width"), flush=True)
    job.activate(w.main)
    job.keys("shift+ctrl+a")


def zoom_to_take(w, what, name):
    """Ctrl+A and Zoom to Selection (Alt+S) until the take spans the
    display, the selection cleared again; False where it never did."""
    job.activate(w.main)
    job.keys("ctrl+a")
    shown = w.key_until(w.main, "alt+s", what, lambda: (take_width(w, name) or 0) > 600)
    job.activate(w.main)
    job.keys("shift+ctrl+a")
    return shown


def scroll(w):
    """Zoomed in past the take's end: Shift and the wheel scroll the view
    (the ruler's labels and the take's start move), Ctrl and
    the wheel zoom around the pointer; Zoom to Selection shows the take
    again."""
    row = w.rows[0]
    ruler = (commands.AREA_LEFT, row[0] - 22, 1300, row[0] - 2)

    def start(name):
        runs = commands.event_runs(headers.Picture(w.main, name), row[0] + 4, commands.AREA_LEFT, to_edge=True)
        return runs[0][0] if runs else None

    job.activate(w.main)
    job.keys("h", "h")
    time.sleep(1)
    first = start("scroll-first")
    scale = walk.region(headers.Picture(w.main, "scroll-ruler"), ruler)
    job.run("xdotool", "mousemove", "--window", w.main, "700", str(row[1] + 60))
    job.run("xdotool", "keydown", "shift", "click", "--repeat", "3", "--delay", "150", "5", "keyup", "shift")
    try:
        job.wait_for("the view scrolled later by Shift and the wheel",
                     lambda: walk.region(headers.Picture(w.main, "scrolled"), ruler) != scale
                     and (start("scrolled-take") or 10 ** 6) != first, 20)
        walk.shot("scrolled")
    except RuntimeError as error:
        job.fail(str(error))
    scale = walk.region(headers.Picture(w.main, "before-wheel-zoom"), ruler)
    job.run("xdotool", "keydown", "ctrl", "click", "--repeat", "2", "--delay", "150", "4", "keyup", "ctrl")
    try:
        job.wait_for("the ruler zoomed by Ctrl and the wheel",
                     lambda: walk.region(headers.Picture(w.main, "wheel-zoomed"), ruler) != scale, 20)
        walk.shot("wheel-zoomed")
        print("scroll: Shift+wheel scrolls the view, Ctrl+wheel zooms it", flush=True)
    except RuntimeError as error:
        job.fail(str(error))
    zoom_to_take(w, "Zoom to Selection shows the take again", "scroll-back")


def deep_zoom(w):
    """Zoomed far into the take's end: the cursor put three quarters along
    the take by a ruler click, then Zoom In (h) pressed step by step (each
    step waited for on the ruler) 28 times from Zoom to Selection, so the
    take's start lies some hundred thousand pixels left of the display:
    the take is still drawn across the whole display (the track rows once
    ended 30,000 pixels along the area, and a take beyond that vanished
    while the ruler, the grid and the cursor showed); Zoom to Selection
    shows it whole again."""
    row = w.rows[0]
    ruler = (commands.AREA_LEFT, row[0] - 22, 1000, row[0] - 2)
    if not zoom_to_take(w, "Zoom to Selection (Alt+S) shows the take across the display", "deep-selection"):
        return
    runs = commands.event_runs(headers.Picture(w.main, "deep-take"), row[0] + 4, commands.AREA_LEFT, to_edge=True)
    # Three quarters along the take: a click nearer the display's right
    # edge pages the view on.
    at = runs[0][0] + 3 * (runs[-1][1] - runs[0][0]) // 4
    w.cursor_at(at)
    try:
        job.wait_for("the cursor three quarters along the take by a ruler click",
                     lambda: (lambda c: c is not None and abs(c - at) <= 4)(w.cursor_line("deep-cursor")), 20)
    except RuntimeError as error:
        job.fail(str(error))
        return
    for step in range(28):
        before = walk.region(headers.Picture(w.main, "deep-before-%d" % step), ruler)
        if not w.key_until(w.main, "h", "Zoom In (h) step %d changes the ruler" % (step + 1),
                           lambda: walk.region(headers.Picture(w.main, "deep-step"), ruler) != before):
            return

    def across(name):
        picture = headers.Picture(w.main, name)
        drawn = commands.event_runs(picture, row[0] + 4, commands.AREA_LEFT, to_edge=True)
        display = picture.width - 30 - commands.AREA_LEFT
        return drawn and drawn[0][0] <= commands.AREA_LEFT + 4 and sum(r - l for l, r in drawn) > 0.8 * display

    try:
        job.wait_for("the take drawn across the display zoomed far into its end",
                     lambda: across("deep-zoomed"), 20)
        walk.shot("deep-zoomed")
        print("time scale: zoomed far into the take's end, the take still drawn across the display", flush=True)
    except RuntimeError as error:
        walk.shot("deep-zoomed-missing")
        job.fail(str(error))
    zoom_to_take(w, "Zoom to Selection shows the take whole after the deep zoom", "deep-back")


def far_locate(w, places):
    """A position typed into the position display far past the take while
    stopped (50 s; the editor's time reached the take's end and a margin):
    the view pages to it, the cursor's line in sight (the page once stopped
    at the old end of the time, the cursor out of sight); the cursor then
    parked at the start again."""
    type_into_bar(w.main, places, "time", "0:00:50.000")
    try:
        job.wait_for("the view paged to a position typed 50 s on, the cursor's line in sight",
                     lambda: w.cursor_line("far-locate") is not None, 20)
        walk.shot("far-locate")
        print("time scale: a position typed far past the take is paged to", flush=True)
    except RuntimeError as error:
        walk.shot("far-locate-missing")
        job.fail(str(error))
    w.park()


# The transport's message for a cycle of no length, as the log has it.
EMPTY_CYCLE = ("Cycle stays off: the left and right locators are on one position, so there is no cycle to play. "
               "Set the locators apart first.")


def cycle(w, places):
    """The cycle key with the new project's locators both at the start:
    there is no cycle to play, so the bar's Cycle switch stays out and the
    message says why, once (the locators' step sets them apart and lights
    it, and puts it out again: a cycle left on would change the walks after
    it)."""
    box = places["cycle"]
    plain = walk.region(headers.Picture(w.main, "cycle-off"), (box[0], box[1], box[0] + box[2], box[1] + box[3]))
    job.activate(w.main)
    job.keys("KP_Divide")
    job.told_once(EMPTY_CYCLE, "the message that Cycle stays off",
                  "the cycle key with both locators at the start told nothing")
    walk.shot("cycle-refused")
    if walk.region(headers.Picture(w.main, "cycle-after-key"), (box[0], box[1], box[0] + box[2], box[1] + box[3])) != plain:
        job.fail("the cycle key lit the Cycle switch with both locators at the start")
    else:
        print("cycle: with both locators at the start the key leaves the switch out, told once", flush=True)


def cursor_column(picture):
    """The cursor's line: the first bright column along an empty line
    below the tracks."""
    y = picture.rows()[-1][1] + 40
    lit = [x for x in range(commands.AREA_LEFT + 4, picture.width - 30) if min(picture.at(x, y)) > 180]
    return lit[0] if lit else None


def locators(w, places):
    """The locators set at the cursor (Ctrl+KP_1 at a quarter of the take,
    Ctrl+KP_2 at three quarters): each display changes; with the cycle on
    Play (KP_Enter) keeps the cursor between them, Stop (KP_0) ends it."""
    row = take_row(w, "locator-rows")
    runs = commands.event_runs(headers.Picture(w.main, "locator-take"), row[0] + 4, commands.AREA_LEFT, to_edge=True)
    left, right = runs[0][0], runs[-1][1]
    marks = (left + (right - left) // 4, left + (right - left) * 3 // 4)
    for x, key, name in ((marks[0], "ctrl+KP_1", "cycleLeftTime"), (marks[1], "ctrl+KP_2", "cycleRightTime")):
        w.cursor_at(x)
        before = text_in(headers.Picture(w.main, "before-" + name), places[name])
        if not w.key_until(w.main, key, "%s sets the locator at the cursor" % key,
                           lambda: text_in(headers.Picture(w.main, name), places[name]) != before):
            return
    walk.shot("locators-set")
    job.activate(w.main)
    job.keys("KP_1")  # To Left Locator
    time.sleep(0.5)
    box = places["cycle"]
    box = (box[0], box[1], box[0] + box[2], box[1] + box[3])
    plain = walk.region(headers.Picture(w.main, "cycle-before-play"), box)
    if not w.key_until(w.main, "KP_Divide", "the cycle key lights the Cycle switch",
                       lambda: walk.region(headers.Picture(w.main, "cycle-for-play"), box) != plain):
        return
    job.activate(w.main)
    job.keys("KP_Enter")
    time.sleep(3.5)  # longer than the cycle (about 2 s): at least one turn
    seen = []
    for i in range(4):
        seen.append(cursor_column(headers.Picture(w.main, "cycling-%d" % i)))
        time.sleep(0.4)
    walk.shot("cycling")
    job.activate(w.main)
    job.keys("KP_0")
    outside = [x for x in seen if x is None or not marks[0] - 3 <= x <= marks[1] + 3]
    if outside:
        job.fail("playing in the cycle the cursor stood at %s, the locators at %s" % (seen, marks))
    else:
        print("locators: set at the cursor; playing in the cycle the cursor stays between them (%s)" % seen,
              flush=True)
    w.key_until(w.main, "KP_Divide", "the cycle key puts the Cycle switch out",
                lambda: walk.region(headers.Picture(w.main, "cycle-after-play"), box) == plain)
    zoom_to_locators(w, marks)


def zoom_button(picture):
    """The time zoom button left of the horizontal zoom slider at the foot
    of the event display: its black arrow (centre) in the window."""
    x = picture.width - 102
    dark = [y for y in range(picture.height // 2, picture.height * 3 // 4) if picture.at(x, y) == (0, 0, 0)]
    return (x, (dark[0] + dark[-1]) // 2) if dark else None


def zoom_to_locators(w, marks):
    """The zoom button's menu: Zoom to Locators spreads the locators'
    range (marks: their columns now) across the display."""
    picture = headers.Picture(w.main, "before-zoom-locators")
    button = zoom_button(picture)
    if not button:
        job.fail("no time zoom button at the foot of the event display")
        return
    y = w.rows[0][0] - 16  # the ruler's range strip

    def spread(name):
        """The share of the display's columns in the ruler's range strip
        that show the locators' range (its green)."""
        p = headers.Picture(w.main, name)
        xs = range(commands.AREA_LEFT + 6, p.width - 30)
        return sum(1 for x in xs if (lambda r, g, b: g > r + 15 and g > b + 10)(*p.at(x, y))) / len(xs)

    before = spread("zoom-locators-range")
    screen = headers.Picture("root", "before-zoom-menu")
    for attempt in range(3):
        job.click(w.main, *button)
        try:
            job.wait_for("the time zoom button's menu", lambda: len(
                screen_text(headers.Picture("root", "zoom-menu")) ^ screen_text(screen)) > 40, 20)
        except RuntimeError:
            continue
        if attempt == 0:
            walk.shot("zoom-menu")
        job.keys("Down", "Down", "Return")  # Zoom Full, Zoom to Locators, ...
        try:
            job.wait_for("the locators' range across the display",
                         lambda: spread("zoom-locators") > max(0.8, before + 0.2), 10)
            walk.shot("zoom-locators")
            print("zoom: Zoom to Locators spreads the range (%.0f %% of the display before)" % (100 * before),
                  flush=True)
            break
        except RuntimeError:
            job.keys("Escape")
    else:
        job.fail("the time zoom button's Zoom to Locators did not spread the locators' range across the display")
    job.activate(w.main)
    job.keys("ctrl+a")
    w.key_until(w.main, "alt+s", "Zoom to Selection shows the take again",
                lambda: (take_width(w, "locators-back") or 0) > 600)
    job.activate(w.main)
    job.keys("shift+ctrl+a")


def flags(picture, box):
    """Whether a flag's blue shows in the box."""
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if commands.is_event(picture.at(x, y))) > 20


def signature_track(w, places):
    """The signature track shown above the tracks; a Ctrl-click on an
    empty bar adds a signature there and opens its field; 3/4 typed shows
    in the bar's signature box past it; Undo takes it away."""
    for _ in range(3):
        job.activate(w.main)
        job.keys("F10", "alt+p", "Down", "o")  # Show Signature Track (its letter)
        try:
            # Its header above the tracks' in the list's colour: one row more.
            shown = job.wait_for("the signature track's row above the tracks", lambda: (lambda p: p if len(
                p.rows()) == INPUTS + 1 else None)(headers.Picture(w.main, "signature-shown")), 20)
            break
        except RuntimeError:
            job.keys("Escape", "Escape")
    else:
        raise RuntimeError("Project / Show Signature Track showed no signature track")
    walk.shot("signature-track")
    listed = shown.rows()
    row = listed[0][:2]
    print("signature track: its row at lines %d-%d" % row, flush=True)
    # An empty bar at two thirds of the take zoomed to (the ruler's
    # seconds: 120 bpm 4/4 is a bar every 2 s, the take about 4 s long),
    # Ctrl held.
    runs = commands.event_runs(shown, listed[1][0] + 4, commands.AREA_LEFT, to_edge=True)
    left, right = runs[0][0], runs[-1][1]
    x = left + (right - left) * 2 // 3
    y = (row[0] + row[1]) // 2
    # The row right of the first flag: the new flag's blue.
    strip = (left + 60, row[0], right - 10, row[1])
    screen = headers.Picture("root", "before-signature-editor")
    job.activate(w.main)
    job.run("xdotool", "mousemove", "--window", w.main, str(x), str(y))
    job.run("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    try:
        job.wait_for("the signature's field over the new flag",
                     lambda: len(screen_text(headers.Picture("root", "signature-editor"))
                                 ^ screen_text(screen)) > 40, 20)
    except RuntimeError as error:
        job.fail(str(error))
    time.sleep(0.5)
    walk.shot("signature-editor")
    before_sig = text_in(headers.Picture(w.main, "bar-signature-before"), places["signature"])
    job.run("xdotool", "type", "--delay", "80", "3/4")
    # The field while it holds the typed text, before Return: the text
    # inside its frame, the frame over the flag.
    time.sleep(0.5)
    walk.shot("signature-typing")
    job.keys("Return")
    time.sleep(1)
    walk.shot("signature-added")
    # The position past the new flag: the bar's signature reads 3/4.
    w.cursor_at(x + 60)
    try:
        job.wait_for("the transport bar's signature past the new flag",
                     lambda: text_in(headers.Picture(w.main, "bar-signature-after"), places["signature"]) != before_sig,
                     20)
        walk.shot("bar-signature")
        print("signature track: 3/4 added by a Ctrl-click, shown in the transport bar", flush=True)
    except RuntimeError as error:
        job.fail(str(error))
    # Two steps: the flag added (as the signature held there), then its
    # signature typed; Undo takes back the typing, then the flag.
    flagged = walk.region(headers.Picture(w.main, "signature-flagged"), strip)
    if w.key_until(w.main, "ctrl+z", "Undo gives the new flag its first signature back",
                   lambda: (lambda p: walk.region(p, strip) != flagged and flags(p, strip))(
                       headers.Picture(w.main, "signature-retyped"))):
        w.key_until(w.main, "ctrl+z", "Undo again takes the new flag away",
                    lambda: not flags(headers.Picture(w.main, "signature-undone"), strip))
        walk.shot("signature-undone")
    if text_in(headers.Picture(w.main, "bar-signature-undone"), places["signature"]) != before_sig:
        job.fail("after Undo the transport bar does not show the signature before the new flag")
    else:
        print("signature track: both steps undone, the bar shows 4/4 again", flush=True)

    # A double click on the first flag opens its field too; Escape closes
    # it and leaves the signature as it was.
    first_flag = (left, row[0], left + 40, row[1])
    fy = next((yy for yy in range(row[0], row[1]) if commands.is_event(shown.at(left + 6, yy))), None)
    if fy is None:
        job.fail("the signature track draws no flag for the first signature")
        return
    plain = headers.Picture("root", "before-flag-editor")
    # A loaded machine can deliver the two clicks further apart than the
    # double-click time: the flag is then only chosen, and the double click is
    # given once more (said so).
    for attempt in range(2):
        job.run("xdotool", "mousemove", "--window", w.main, str(left + 6), str(fy + 2))
        job.run("xdotool", "click", "--repeat", "2", "--delay", "120", "1")
        try:
            job.wait_for("the first flag's field opened by a double click",
                         lambda: len(screen_text(headers.Picture("root", "flag-editor"))
                                     ^ screen_text(plain)) > 20, 12 if attempt == 0 else 20)
            walk.shot("flag-editor")
            break
        except RuntimeError as error:
            if attempt:
                job.fail(str(error))
                return
            print("NOTE: the double click on the first flag opened no field in 12 s; given once more", flush=True)
    opened = walk.region(headers.Picture(w.main, "flag-editor-window"), first_flag)
    job.keys("Escape")
    try:
        # The flag drawn again (chosen now) where the field was, nothing
        # typed: the bar still shows 4/4.
        job.wait_for("Escape closing the flag's field",
                     lambda: walk.region(headers.Picture(w.main, "flag-escaped"), first_flag) != opened, 20)
        if text_in(headers.Picture(w.main, "flag-escaped-bar"), places["signature"]) != before_sig:
            job.fail("Escape in the flag's field changed the signature")
        else:
            print("signature track: a double click opens the first flag's field, Escape leaves it", flush=True)
    except RuntimeError as error:
        job.fail(str(error))


def take_row(w, name):
    """Track 1's row now (the rows the tracks shown above it push down):
    the list's row below the shown global tracks'."""
    rows = [r[:2] for r in headers.Picture(w.main, name).rows()]
    return rows[-INPUTS]


def delete_take(w):
    """The take chosen and deleted (Delete), Undo brings it back, Redo
    deletes it again, Undo once more brings it back."""
    row = take_row(w, "delete-rows")
    y = row[0] + 4

    def take_on(name):
        return bool(commands.event_runs(headers.Picture(w.main, name), y, commands.AREA_LEFT, to_edge=True))

    runs = commands.event_runs(headers.Picture(w.main, "delete-take"), y, commands.AREA_LEFT, to_edge=True)
    w.choose(runs[0][0], runs[-1][1], 0, [row])
    steps = (("Delete", "Delete takes the chosen take away", False),
             ("ctrl+z", "Undo brings the deleted take back", True),
             ("shift+ctrl+z", "Redo deletes it again", False),
             ("ctrl+z", "Undo brings it back once more", True))
    for key, what, there in steps:
        if not w.key_until(w.main, key, what, lambda: take_on("delete-" + key.replace("+", "-")) == there):
            return
        if key == "Delete":
            walk.shot("take-deleted")
    print("delete: the take deleted, undone, redone and undone", flush=True)


def marker_track(w):
    """A marker at a third of the take (Shift+M), the marker track shown
    (k) above the tracks: its pennant dragged later moves the marker (the
    row drawn so), Undo puts it back."""
    row = take_row(w, "marker-rows")
    runs = commands.event_runs(headers.Picture(w.main, "marker-take"), row[0] + 4, commands.AREA_LEFT, to_edge=True)
    left, right = runs[0][0], runs[-1][1]
    at = left + (right - left) // 3
    w.cursor_at(at)
    job.activate(w.main)
    job.keys("shift+m")
    # Its header (with its buttons across the list's probe line) on top:
    # the rows below it move down by its height.
    top = headers.Picture(w.main, "before-marker-track").rows()[0][0]
    if not w.key_until(w.main, "k", "Show Marker Track (k) puts a row above the tracks",
                       lambda: headers.Picture(w.main, "marker-track").rows()[0][0] > top + 10):
        return
    w.park()
    picture = headers.Picture(w.main, "marker-track-shown")
    walk.shot("marker-track")
    marker = (top, picture.rows()[0][0])

    def pennant(p):
        """The columns of the pennant's blue along the first line of the
        marker row that shows it."""
        for y in range(marker[0], marker[1]):
            columns = [x for x in range(left + 10, right - 10) if commands.is_event(p.at(x, y))]
            if columns:
                return columns
        return []

    first = pennant(picture)
    if not first:
        job.fail("the marker track draws no pennant for the marker set at the cursor")
        return
    start = first[0]
    y = next(y for y in range(marker[1] - 1, marker[0], -1) if commands.is_event(picture.at(start + 3, y)))
    # The press that makes the window active is the drag's too (the
    # program delivers it); a press the window manager kept for itself
    # while it moved the focus under load moves nothing: the pennant still
    # where it was, it is dragged once more (said so).
    for attempt in range(2):
        headers.drag(w.main, (start + 3, y - 2), (start + 123, y - 2))
        w.park()
        try:
            job.wait_for("the pennant drawn later after the drag",
                         lambda: (lambda c: c and c[0] > start + 80)(pennant(headers.Picture(w.main, "marker-moved"))),
                         20)
            walk.shot("marker-moved")
            break
        except RuntimeError as error:
            now = pennant(headers.Picture(w.main, "marker-unmoved"))
            if attempt or not now or abs(now[0] - start) > 2:
                job.fail("%s (the pennant's first column %s, %d before)" % (error, now[0] if now else "none", start))
                return
            print("NOTE: the pennant did not move in 20 s after the drag; dragged once more", flush=True)
    if w.key_until(w.main, "ctrl+z", "Undo puts the dragged marker back",
                   lambda: (lambda c: c and abs(c[0] - start) <= 2)(pennant(headers.Picture(w.main, "marker-undone")))):
        print("marker track: the pennant dragged 120 columns later, undone", flush=True)


def session(version):
    w = walk.Walk(version)
    places = bar_places()
    transport_bar(w, places)
    time_scale(w, places)
    scroll(w)
    deep_zoom(w)
    far_locate(w, places)
    cycle(w, places)
    locators(w, places)
    signature_track(w, places)
    delete_take(w)
    marker_track(w)


if __name__ == "__main__":
    job.run_window_test(session)
