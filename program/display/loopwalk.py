#!/usr/bin/env python3
"""The loop range (the cycle between the two locators) walked through X
input in the project window, on a 1600 x 1000 screen and on a 1024 x 768
one (xdotool; the window helpers are mainjob.py's, the take's recording
editcommands.py's, the editors' editwalk.py's, the bar's places
scalewalk.py's).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal:

  a take of about four seconds recorded on track 1 of a new project and
  zoomed to (Alt+S);
  the cycle key (KP_Divide) with both locators still at 0: the Cycle
  switch stays out and the transient message says why, once;
  the loop range drawn by a drag along the ruler's range strip (its top
  quarter): the range shows between the drag's ends, the transport bar's
  Left Locator and Right Locator read its times (clicked, Ctrl+C, the
  clipboard read by xclip) and the saved project holds them;
  the range moved by a drag inside it (its length kept) and its right end
  dragged by its handle (the left end kept);
  Locators to Selection (p) with the take chosen: the range over the take,
  saved so; Locate Selection (l): the position at the take's start;
  both locators typed into the bar's fields (a double click opens the
  text field): the fields, the ruler's range and the saved project follow;
  To Left Locator (KP_1) and To Right Locator (KP_2) put the position
  there;
  Undo and Redo (the locators are no project edit: Undo takes back the
  recording, Redo brings it back, the locators stay);
  the minus key lights the bar's Cycle switch and puts it out;
  the cycle on (KP_Divide lights the bar's Cycle switch), Play from the
  left locator: the position read from the bar while it plays stays
  between the locators and comes back to the left one (it wraps); Stop;
  recording with the cycle on: the live edition punches in without a
  loop (the Cycle switch goes out), the take runs on past the right
  locator; Undo takes that take back;
  the locators typed inverted (left after right) with the cycle on: played
  from zero the region between them is skipped;
  Ctrl+S, Quit, the program started again with the project: the locators,
  the range and the cycle switch as left;
  the right locator typed onto the left one with the cycle on, Play: the
  message says once that playback runs straight through.

Each state is pictured (kept in the run's folder, VD_KEEP_RUN) for a
person to judge: the bar's fields and the ruler's strip at both sizes.
Every wait waits for a state of the window, but the cycle's play, which
runs for more than one turn.
Usage: loopwalk.py PROGRAM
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
import scalewalk as scale  # noqa: E402  the transport bar's places, the take's width

INPUTS = 2
commands.AREA_LEFT = 192
# The ruler's background (the skin's "rulerback"): its top row is found by
# it; its top quarter (9 of its 36 rows) is the range strip.
RULERBACK = (0x2A, 0x2E, 0x34)
STRIP = 4
# A time as the bar's fields show it in the seconds format.
CLOCK = re.compile(r"^(-)?(?:(\d+) )?(\d+):(\d\d):(\d\d)\.(\d\d\d)$")
# Slack of a time the fields show to the millisecond (a difference of two
# such readings may be 2 ms off).
MS = 0.0025


def seconds(text):
    """The seconds of a field's text ("0:00:01.250"), None when it is no
    time."""
    match = CLOCK.match(text or "")
    if not match:
        return None
    sign, days, hours, minutes, secs, millis = match.groups()
    value = int(days or 0) * 86400 + int(hours) * 3600 + int(minutes) * 60 + int(secs) + int(millis) / 1000
    return -value if sign else value


def green(pixel):
    r, g, b = pixel
    return g > r + 15 and g > b + 10


class Loop:
    def __init__(self, version):
        self.version = version
        self.w = walk.Walk(version)
        self.main = self.w.main
        self.places = scale.bar_places()
        self.project = os.path.join(self.w.folder, "Walk.vxpr")
        self.zoom_to_take()
        # The first take's length (it begins at 0): the punch-out's time,
        # which the bar's position shows after the stop.
        self.first_length = seconds(self.field("time"))

    # --- Looking -------------------------------------------------------
    def zoom_to_take(self):
        job.activate(self.main)
        job.keys("ctrl+a")
        # All takes chosen: together they span half the display at least
        # (track 1's alone may not: a take recorded later runs on for as
        # long as its stop took).
        self.w.key_until(self.main, "alt+s", "Zoom to Selection (Alt+S) shows the takes across the display",
                         lambda: (lambda p: self.takes_width(p) > (p.width - commands.AREA_LEFT) // 2)(
                             self.picture("zoom-width")))
        job.activate(self.main)
        job.keys("shift+ctrl+a")
        time.sleep(0.5)

    def picture(self, name):
        return headers.Picture(self.main, name)

    def takes_width(self, picture):
        """The columns from the first take's start to the last one's end
        over every track's name strip (also where one reaches the
        display's right edge), 0 without a take."""
        runs = [run for row in self.w.rows
                for run in commands.event_runs(picture, row[0] + 4, commands.AREA_LEFT, to_edge=True)]
        return max(r for _, r in runs) - min(left for left, _ in runs) if runs else 0

    def ruler_top(self, picture):
        """The ruler's first row above track 1's row (found where no range
        covers it; the same for the rest of the run)."""
        if getattr(self, "top", None) is None:
            for x in range(commands.AREA_LEFT + 40, picture.width - 40, 40):
                rows = [y for y in range(max(0, self.w.rows[0][0] - 80), self.w.rows[0][0])
                        if picture.at(x, y) == RULERBACK]
                if rows:
                    self.top = rows[0]
                    break
            else:
                raise RuntimeError("no ruler above the tracks")
        return self.top

    def take(self, name, row=0):
        """Track 1's take: its columns (left, right) along its name strip."""
        runs = commands.event_runs(self.picture(name), self.w.rows[row][0] + 4, commands.AREA_LEFT, to_edge=True)
        return (runs[0][0], runs[-1][1]) if runs else None

    def range_columns(self, name):
        """The ruler's loop range: its first and last green column along a
        line in the ruler below the strip's handles, None without one."""
        p = self.picture(name)
        y = self.ruler_top(p) + 12
        xs = [x for x in range(commands.AREA_LEFT + 2, p.width - 24) if green(p.at(x, y))]
        return (xs[0], xs[-1]) if xs else None

    def field(self, name):
        """A bar field's text, copied out as a user would (a click, Ctrl+C,
        the clipboard read by xclip once it took the copy, Escape)."""
        x, y, w, h = self.places[name]

        def copy():
            job.activate(self.main)
            job.run("xdotool", "mousemove", "--window", self.main, str(x + w // 2), str(y + h // 2))
            time.sleep(0.2)
            job.run("xdotool", "click", "1")
            time.sleep(0.3)
            job.keys("ctrl+c")

        text = job.copied(copy, "the bar's %s" % name)
        job.keys("Escape")
        time.sleep(0.2)
        return text

    def locators(self):
        """The two locators read from the bar, in seconds."""
        texts = self.field("cycleLeftTime"), self.field("cycleRightTime")
        values = tuple(seconds(t) for t in texts)
        if None in values:
            raise RuntimeError("the bar's locator fields read %r, no times" % (texts,))
        return values

    def type_into(self, name, text):
        scale.type_into_bar(self.main, self.places, name, text, lambda: walk.shot("typing-" + name))

    def saved(self, what):
        """Ctrl+S (waited for while the file changes), then the locators and
        the cycle switch the saved project holds: (left, right, cycle on)."""
        job.activate(self.main)
        before = os.path.getmtime(self.project) if os.path.exists(self.project) else 0
        job.keys("ctrl+s")
        try:
            job.wait_for("the project saved " + what, lambda: os.path.getmtime(self.project) != before, 20)
        except RuntimeError:
            pass  # unchanged since the last save: the file stays as it was
        time.sleep(0.5)
        data = open(self.project, "rb").read()
        found = []
        for key in (b"Cycle Left", b"Cycle Right"):
            at = data.find(key + b"\x00")
            at = data.find(b"Time\x00\x00\x04", at) if at >= 0 else -1
            if at < 0:
                raise RuntimeError("the saved project holds no %s (%s)" % (key.decode(), what))
            found.append(struct.unpack(">d", data[at + 7:at + 15])[0])
        # "CycleOn" stands right before the locators, only while it is on.
        left = data.find(b"Cycle Left\x00")
        cycle_on = data.find(b"CycleOn\x00", max(0, left - 64), left) >= 0
        return found[0], found[1], cycle_on

    def expect_saved(self, what, left, right, cycle_on=None):
        got = self.saved(what)
        if abs(got[0] - left) > MS or abs(got[1] - right) > MS:
            job.fail("%s: the saved project holds the locators %.3f and %.3f s, the bar %.3f and %.3f s"
                     % (what, got[0], got[1], left, right))
        elif cycle_on is not None and got[2] != cycle_on:
            job.fail("%s: the saved project holds the cycle %s" % (what, "on" if got[2] else "off"))
        else:
            print("saved (%s): the locators %.3f and %.3f s%s" % (what, got[0], got[1],
                                                                  ", the cycle on" if got[2] else ""), flush=True)

    def key_until(self, key, what, reached):
        return self.w.key_until(self.main, key, what, reached)

    def column_of(self, t):
        """The ruler's column of a time, from the range's ends and their
        times (both known after the first drag)."""
        (x1, t1), (x2, t2) = self.scale
        return x1 + (t - t1) * (x2 - x1) / (t2 - t1)


def drag_range(loop):
    """A drag along the range strip from a quarter to three quarters of
    the take draws the range there; the bar's fields read its times, the
    saved project holds them."""
    picture = loop.picture("before-range")
    top = loop.ruler_top(picture)
    left, right = loop.take("range-take")
    a, b = left + (right - left) // 4, left + (right - left) * 3 // 4
    before = loop.range_columns("before-range-columns")
    headers.drag(loop.main, (a, top + STRIP), (b, top + STRIP))
    try:
        columns = job.wait_for("the range drawn between the drag's ends", lambda: (lambda c: c if c and c != before and abs(
            c[0] - a) <= 3 and abs(c[1] - b) <= 3 else None)(loop.range_columns("range-drawn")), 20)
    except RuntimeError:
        job.fail("the drag along the ruler's strip drew the range at %s, not at %s"
                 % (loop.range_columns("range-now"), (a, b)))
        return False
    walk.shot("range-drawn")
    lt, rt = loop.locators()
    walk.shot("range-fields")
    # The take begins at 0: a column's time is its share of the way from
    # the take's left column.
    share = (a - left) / (b - left)
    if not 0 < lt < rt or abs(lt / rt - share) > 0.03:
        job.fail("the bar reads the locators %.3f and %.3f s for a range drawn from column %d to %d (take from %d)"
                 % (lt, rt, a, b, left))
        return False
    loop.scale = ((columns[0], lt), (columns[1], rt))
    print("ruler: the drag drew the range at columns %d-%d, the bar reads %.3f and %.3f s" % (columns + (lt, rt)),
          flush=True)
    loop.expect_saved("after the drag", lt, rt)
    return True


def move_range(loop):
    """A drag inside the range (its strip) moves it later, its length kept;
    its right handle dragged later moves the right end alone."""
    lt, rt = loop.locators()
    top = loop.ruler_top(loop.picture("before-move"))
    x1, x2 = loop.range_columns("before-move-columns")
    middle = (x1 + x2) // 2
    headers.drag(loop.main, (middle, top + STRIP), (middle + 60, top + STRIP))
    try:
        job.wait_for("the range moved later", lambda: (lambda c: c and c[0] > x1 + 40)(loop.range_columns("moved")), 20)
    except RuntimeError:
        job.fail("a drag inside the range did not move it (%s before, %s after)"
                 % ((x1, x2), loop.range_columns("moved-now")))
        return
    ml, mr = loop.locators()
    walk.shot("range-moved")
    if ml <= lt or abs((mr - ml) - (rt - lt)) > MS:
        job.fail("the range moved from %.3f-%.3f s to %.3f-%.3f s: not later with its length" % (lt, rt, ml, mr))
    else:
        print("ruler: the range moved by %.3f s, its length %.3f s kept" % (ml - lt, mr - ml), flush=True)
    # The right handle: the triangle at the range's right end, in the
    # strip's top rows; grabbed a few columns left of the end.
    x1, x2 = loop.range_columns("before-handle")
    headers.drag(loop.main, (x2 - 3, top + 2), (x2 + 80, top + 2))
    try:
        job.wait_for("the right end dragged later",
                     lambda: (lambda c: c and c[1] > x2 + 60 and abs(c[0] - x1) <= 2)(loop.range_columns("handle")), 20)
    except RuntimeError:
        job.fail("the right handle's drag left the range at %s (from %s)" % (loop.range_columns("handle-now"), (x1, x2)))
        return
    hl, hr = loop.locators()
    walk.shot("range-right-end")
    if abs(hl - ml) > MS or hr <= mr:
        job.fail("the right handle's drag changed the locators from %.3f-%.3f s to %.3f-%.3f s" % (ml, mr, hl, hr))
    else:
        print("ruler: the right handle moved the right locator to %.3f s, the left one stays" % hr, flush=True)
    loop.expect_saved("after the moves", hl, hr)


def selection_locators(loop):
    """Locators to Selection (p) with the take chosen: the locators at its
    start and end (0 and its length), the ruler's range over it, the saved
    project holding them."""
    left, right = loop.take("selection-take")
    loop.w.choose(left, right)
    before = loop.range_columns("before-selection")
    # The range's ends within a few columns of the take's (the cursor's
    # line may stand on the right one).
    if not loop.key_until("p", "Locators to Selection (p) puts the range over the take",
                          lambda: (lambda c: c and c != before and abs(c[0] - left) <= 6 and abs(c[1] - right) <= 6)(
                              loop.range_columns("selection-range"))):
        return
    walk.shot("selection-range")
    lt, rt = loop.locators()
    if abs(lt) > MS or abs(rt - loop.first_length) > 0.002:
        job.fail("Locators to Selection set %.3f and %.3f s for the take of 0 to %.3f s" % (lt, rt, loop.first_length))
    else:
        print("keys: Locators to Selection (p) sets the locators to the take, 0.000 and %.3f s" % rt, flush=True)
    loop.expect_saved("after Locators to Selection", lt, rt)
    # Locate Selection (l): from the cursor at the take's middle to its start.
    loop.w.cursor_at((left + right) // 2)
    loop.w.choose(left, right)
    job.activate(loop.main)
    job.keys("l")
    try:
        job.wait_for("the position at the take's start", lambda: (lambda t: t is not None and abs(t) <= MS)(seconds(loop.field("time"))), 20)
        print("keys: Locate Selection (l) puts the position at the take's start", flush=True)
    except RuntimeError:
        job.fail("Locate Selection (l) left the position at %s, not at the take's start" % loop.field("time"))
    job.activate(loop.main)
    job.keys("shift+ctrl+a")


def type_locators(loop):
    """Both locators typed into the bar's fields: the fields read them, the
    ruler's range follows, the saved project holds them."""
    loop.type_into("cycleLeftTime", "0:00:00.500")
    loop.type_into("cycleRightTime", "0:00:02.500")
    lt, rt = loop.locators()
    walk.shot("locators-typed")
    if abs(lt - 0.5) > MS or abs(rt - 2.5) > MS:
        job.fail("the bar's fields read %.3f and %.3f s after 0:00:00.500 and 0:00:02.500 were typed" % (lt, rt))
        return
    want = (round(loop.column_of(0.5)), round(loop.column_of(2.5)))
    try:
        job.wait_for("the ruler's range at the typed times", lambda: (lambda c: c and abs(c[0] - want[0]) <= 3 and abs(
            c[1] - want[1]) <= 3)(loop.range_columns("typed-range")), 20)
        print("fields: 0.500 and 2.500 s typed, the ruler's range follows (columns %d-%d)" % want, flush=True)
    except RuntimeError:
        job.fail("the ruler draws the range at %s after the locators were typed, not at %s"
                 % (loop.range_columns("typed-range-now"), want))
    loop.expect_saved("after the typing", lt, rt)


def locate_keys(loop):
    """To Left Locator (KP_1) and To Right Locator (KP_2) put the position
    at the locators."""
    lt, rt = loop.locators()
    for key, want, name in (("KP_1", lt, "left"), ("KP_2", rt, "right")):
        job.activate(loop.main)
        job.keys(key)
        try:
            job.wait_for("the position at the %s locator" % name,
                         lambda: abs((seconds(loop.field("time")) or -1) - want) <= MS, 20)
        except RuntimeError:
            job.fail("%s put the position at %s, not at the %s locator (%.3f s)" % (key, loop.field("time"), name, want))
            return
    print("keys: KP_1 and KP_2 locate to the left and the right locator", flush=True)


def undo_redo(loop):
    """The locators are the transport's, no edit of the project: Undo takes
    back the last edit (the recording), Redo brings it back, and the
    locators stay as they were across both."""
    lt, rt = loop.locators()
    walk.shot("before-undo")
    if loop.key_until("ctrl+z", "Undo takes the recorded take back", lambda: loop.take("undone") is None):
        loop.key_until("shift+ctrl+z", "Redo brings the take back", lambda: loop.take("redone") is not None)
    after = loop.locators()
    if abs(after[0] - lt) > MS or abs(after[1] - rt) > MS:
        job.fail("Undo and Redo moved the locators from %.3f-%.3f s to %.3f-%.3f s" % ((lt, rt) + after))
    else:
        print("undo: Undo and Redo take the recording back and forth, the locators stay", flush=True)


def cycle_switch(loop, name):
    box = loop.places["cycle"]
    return walk.region(loop.picture(name), (box[0], box[1], box[0] + box[2], box[1] + box[3]))


def play_in_cycle(loop):
    """The cycle on, Play from the left locator: the bar's position stays
    between the locators and comes back towards the left one; Stop."""
    lt, rt = loop.locators()
    plain = cycle_switch(loop, "cycle-off")
    # The Cycle command's other key, the minus key, lights it and puts it
    # out; then the keypad's.
    if loop.key_until("minus", "the minus key lights the Cycle switch", lambda: cycle_switch(loop, "minus-on") != plain):
        loop.key_until("minus", "the minus key puts the Cycle switch out",
                       lambda: cycle_switch(loop, "minus-off") == plain)
    if not loop.key_until("KP_Divide", "the cycle key lights the Cycle switch",
                          lambda: cycle_switch(loop, "cycle-on") != plain):
        return None
    job.activate(loop.main)
    job.keys("KP_1")
    time.sleep(0.5)
    job.keys("KP_Enter")
    time.sleep(0.5)
    # Read about every 1.5 s for more than three turns: a position that
    # played on without the loop would have left the range after one.
    seen = []
    started = time.time()
    while time.time() < started + 3 * (rt - lt) + 4 and len(seen) < 12:
        t = seconds(loop.field("time"))
        if t is not None:
            seen.append((time.time() - started, t))
        if len(seen) == 3:
            walk.shot("cycling")
    job.activate(loop.main)
    job.keys("KP_0")
    time.sleep(1)
    outside = [t for _, t in seen if not lt - 0.05 <= t <= rt + 0.05]
    played = seen[-1][0] - seen[0][0] if seen else 0
    text = ", ".join("%.2f" % t for _, t in seen)
    if len(seen) < 4:
        job.fail("the position could be read only %d times while playing" % len(seen))
    elif outside:
        job.fail("playing in the cycle %.3f-%.3f s the position read %s" % (lt, rt, text))
    elif played < 2 * (rt - lt) or (max(t for _, t in seen) - min(t for _, t in seen) < 0.1 and
                                    not any(b < a - 0.05 for (_, a), (_, b) in zip(seen, seen[1:]))):
        # Playing twice the cycle's length and more, the position stayed
        # between the locators: it turned, unless it stood still. Read
        # about as far apart as the cycle is long (a loaded machine's
        # reads), the readings may lie close together, going back at a
        # turn or drifting on: only one that stands still fails.
        job.fail("playing in the cycle the position read %s in %.1f s: no turns seen" % (text, played))
    else:
        print("cycle: %.1f s played, the position stays in %.3f-%.3f s (%s)" % (played, lt, rt, text), flush=True)
    return plain


def arm_only(loop, armed, what):
    """The two tracks' record switches clicked so that the track at index
    armed alone is armed (the other armed before), the one to disarm
    first: each click waited for until its switch shows it."""
    for row in (1 - armed, armed):
        if headers.click_record_switch(loop.main, loop.w.rows, row, row == armed, what) is None:
            job.fail("%s: track %d's record switch does not show it %s" % (what, row + 1,
                                                                           "armed" if row == armed else "disarmed"))
            return False
    return True


def record_in_cycle(loop, plain):
    """Recording with the cycle on: the live edition punches in without the
    loop (the Cycle switch goes out) and the take runs past the right
    locator; Undo takes that take back, the cycle switched on again."""
    lt, rt = loop.locators()
    job.activate(loop.main)
    job.keys("KP_1")
    time.sleep(0.5)
    # Track 2 armed by its header's record switch, track 1 disarmed: the
    # new take on a row of its own.
    # Each switch waited for until it shows its new state: the record key
    # acts on what the tracks show.
    if not arm_only(loop, 1, "track 2 armed, track 1 disarmed, for the take in the cycle"):
        return
    job.activate(loop.main)
    job.keys("KP_Multiply")
    length = rt - lt
    time.sleep(length + 2.5)
    walk.shot("recording-in-cycle")
    lit = cycle_switch(loop, "recording-cycle") != plain
    commands.stop_recording(loop.main, loop.w.folder)
    commands.close_alerts(loop.main, loop.version)
    try:
        took = job.wait_for("the take on track 2", lambda: loop.take("cycle-take", row=1), 20)
    except RuntimeError:
        job.fail("recording with the cycle on left no take on track 2")
        return
    walk.shot("cycle-take")
    # The view follows the recording: zoomed to the takes again, the
    # new take begins at the left locator and ends well past the right one.
    loop.zoom_to_take()
    a, b = loop.take("cycle-take-zoomed", row=1) or (0, 0)
    first = loop.take("first-take-zoomed")
    if first:
        # The first take (0 to about 4 s) gives the columns' seconds now.
        per = (first[1] - first[0]) / loop.first_length
        starts, ends = (a - first[0]) / per, (b - first[0]) / per
    else:
        starts = ends = 0
    walk.shot("cycle-take")
    if lit:
        job.fail("recording with the cycle on left the Cycle switch lit")
    elif abs(starts - lt) > 0.1 or ends < rt + 0.5:
        job.fail("the take recorded with the cycle on %.3f-%.3f s lies at %.2f-%.2f s: it did not run on"
                 % (lt, rt, starts, ends))
    else:
        print("record: with the cycle on the take runs from %.2f s on past the right locator to %.2f s,"
              " the Cycle switch went out" % (starts, ends), flush=True)
    loop.key_until("ctrl+z", "Undo takes the take on track 2 back", lambda: loop.take("cycle-undone", row=1) is None)
    if not arm_only(loop, 0, "track 1 armed again, track 2 disarmed"):
        return
    loop.key_until("KP_Divide", "the cycle key lights the Cycle switch again",
                   lambda: cycle_switch(loop, "cycle-on-again") != plain)


def skip_inverted(loop):
    """Inverted locators (left 2 s, right 1 s) with the cycle on skip the
    region between them: played from zero, the position never reads
    between 1 and 2 s and runs about a second ahead of the time played.
    The locators typed back to 0.5 and 2.5 s after."""
    loop.type_into("cycleLeftTime", "0:00:02.000")
    loop.type_into("cycleRightTime", "0:00:01.000")
    walk.shot("inverted")
    job.activate(loop.main)
    job.keys("KP_Decimal")
    time.sleep(0.5)
    job.keys("KP_Enter")
    started = time.time()
    seen = []
    while time.time() < started + 6:
        asked = time.time()
        t = seconds(loop.field("time"))
        if t is not None:
            # The copy comes about half a second after the field is asked.
            seen.append((asked + 0.5 - started, t))
    job.activate(loop.main)
    job.keys("KP_0")
    time.sleep(1)
    text = ", ".join("%.2f after %.1f s" % (t, e) for e, t in seen)
    inside = [t for _, t in seen if 1.05 < t < 1.95]
    if len(seen) < 2 or inside or seen[-1][1] < seen[-1][0] + 0.5:
        job.fail("playing with the locators inverted (2 s, 1 s) the position read %s: no skip" % text)
    else:
        print("cycle: with the locators inverted the region 1-2 s is skipped (%s)" % text, flush=True)
    loop.type_into("cycleLeftTime", "0:00:00.500")
    loop.type_into("cycleRightTime", "0:00:02.500")


# The transport's messages for a cycle of no length, as the log has them.
EMPTY_CYCLE = scale.EMPTY_CYCLE
STRAIGHT_THROUGH = ("Cycle is on, but the left and right locators are on one position: playback runs straight "
                    "through. Set the locators apart to cycle.")


def empty_cycle(loop):
    """The cycle key with both locators of the new project at 0: the Cycle
    switch stays out (there is no cycle to play) and the transient message
    says why, once."""
    lt, rt = loop.locators()
    if abs(rt - lt) >= 0.05:
        print("NOTE: the new project's locators read %.3f and %.3f s: no cycle of no length to try" % (lt, rt))
        return
    plain = cycle_switch(loop, "empty-cycle-off")
    job.activate(loop.main)
    job.keys("KP_Divide")
    job.told_once(EMPTY_CYCLE, "the message that Cycle stays off",
                  "the cycle key with both locators at %.3f s told nothing" % lt)
    walk.shot("empty-cycle-told")
    if cycle_switch(loop, "empty-cycle-after") != plain:
        job.fail("the cycle key lit the Cycle switch with both locators at %.3f s" % lt)
    else:
        print("cycle: with both locators at %.3f s the cycle key leaves the switch out, told once" % lt, flush=True)


def locators_together(loop):
    """The cycle on, the right locator typed onto the left one, Play: the
    message says once that playback runs straight through; Stop."""
    lt, _ = loop.locators()
    loop.type_into("cycleRightTime", "0:00:%06.3f" % lt)
    job.activate(loop.main)
    job.keys("KP_1")
    time.sleep(0.5)
    job.keys("KP_Enter")
    job.told_once(STRAIGHT_THROUGH, "the message that playback runs straight through",
                  "Play with the cycle on and both locators at %.3f s told nothing" % lt)
    walk.shot("locators-together-told")
    job.activate(loop.main)
    job.keys("KP_0")
    time.sleep(1)
    print("cycle: Play with both locators at %.3f s says it runs straight through, once" % lt, flush=True)


def reopen(loop, plain):
    """Ctrl+S, Quit, the program again with the project: the locators, the
    ruler's range and the cycle switch as left."""
    lt, rt = loop.locators()
    loop.zoom_to_take()
    columns = loop.range_columns("before-quit")
    loop.expect_saved("before the quit", lt, rt, True)
    status = job.menu_quit(loop.main, job.processes[-1])
    if status != 0:
        job.fail("the program ended with %d after the save" % status)
    env = job.dummy_environment(os.path.join(job.work, "home"), "vd-walk-none")
    job.start_program(env, loop.project)
    loop.main = loop.w.main = job.wait_for("the project window again",
                                           lambda: job.project_window(loop.version + " - Walk"), job.LIMIT)
    job.activate(loop.main)
    time.sleep(1)
    walk.shot("reopened")
    got = loop.locators()
    if abs(got[0] - lt) > MS or abs(got[1] - rt) > MS:
        job.fail("the reopened project's bar reads the locators %.3f and %.3f s, not %.3f and %.3f s" % (got + (lt, rt)))
    if cycle_switch(loop, "reopened-cycle") == plain:
        job.fail("the reopened project's Cycle switch is out: it was saved on")
    loop.zoom_to_take()
    drawn = loop.range_columns("reopened-range")
    walk.shot("reopened-range")
    if not drawn or abs(drawn[0] - columns[0]) > 3 or abs(drawn[1] - columns[1]) > 3:
        job.fail("the reopened project's ruler draws the range at %s, before the quit at %s" % (drawn, columns))
    else:
        print("reopened: the locators %.3f and %.3f s, the range at columns %d-%d and the cycle on as left"
              % (got + drawn), flush=True)


def session(version):
    loop = Loop(version)
    empty_cycle(loop)
    if not drag_range(loop):
        return
    move_range(loop)
    selection_locators(loop)
    type_locators(loop)
    locate_keys(loop)
    undo_redo(loop)
    plain = play_in_cycle(loop)
    if plain is None:
        return
    record_in_cycle(loop, plain)
    skip_inverted(loop)
    reopen(loop, plain)
    locators_together(loop)


if __name__ == "__main__":
    job.run_window_test(session)
