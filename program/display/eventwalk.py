#!/usr/bin/env python3
"""The audio events of the project window edited as a recording engineer
edits a take, only through X input (xdotool; the window helpers are
mainjob.py's, the events' reading editcommands.py's, the saved project's
reading projectfile.py's), on the screen it is given (the test runs it at
1024 x 768 and at 1600 x 1000).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal:

  a new project, both tracks armed by their key and a take of about three
  seconds recorded on each; Zoom to Selection, then Zoom Out until the
  takes fill about a third of the display;
  track 1's take clicked: it alone shows its size handles;
  dragged later by a fifth of its width;
  its start trimmed by the left size handle, its end by the right one;
  the right one dragged out past the take's end: the take stops where its
  recorded audio ends (offset and length reach the file's last frame);
  Split at Cursor (Alt+X) with the cursor clicked into the ruler in its
  middle: two events on the track, track 2's take under the cursor (not
  selected) whole;
  the left part's Fade In to Cursor and Fade Out to Cursor (Audio menu),
  the cursor clicked at a third and at two thirds of it;
  Lower Event Volume by 1 dB (Audio menu) three times;
  Copy (Ctrl+C), track 2's header clicked, the cursor after track 2's
  take, Paste (Ctrl+V): a copy on track 2 there, with its fades;
  the copy deleted (Delete);
  each of these undone (Ctrl+Z) and redone (Shift+Ctrl+Z), each step
  waited for in the window's picture and saved (Ctrl+S): the project file
  holds the events' starts, lengths, offsets, fades and volumes that the
  edit must give (in frames, from the columns the drags moved);
  Zoom In (H) widens the events until the project reaches past the
  display, Shift and the wheel up scroll the view later, down back again
  (the horizontal scroll bar's thumb follows, on and home again),
  Zoom Out (G) narrows the events again;
  the delete undone and left unsaved, Quit asks to save and saves it; the
  project opened again in a new run shows the events on both tracks and
  the file holds what Quit saved.

Fade and volume handles on the events are not offered in the live edition
(the program turns the event image's fade editing off at its start): the
fades and the volume are edited from the Audio menu, which is how this
edition's user reaches them. Every step is pictured (VD_KEEP_RUN keeps the
run's folder) for a person to judge; every wait waits for a state of the
window or the file, never for a time.
Usage: eventwalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures, drags
import editcommands as commands  # noqa: E402  the events' reading
import projectfile  # noqa: E402  the saved project's events
import toolwalk as tools  # noqa: E402  the frames between adjacent events
import transportkeys  # noqa: E402  the dummy driver's settings

INPUTS = 2
NAME = "Walk"
# The event display begins right of the track list's meters.
commands.AREA_LEFT = 192
RATE = job.RATE
SECONDS = 3  # the takes' length
LOWERED = 3  # Lower Event Volume by 1 dB, so many times
SLACK = 2.5  # columns a drag or a click may land off where it was aimed


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


# The horizontal scroll bar's thumb (the skin's scroll bar sheet).
THUMB = (0x5A, 0x61, 0x6C)


def thumb_left(picture, below):
    """The left column of the time view's horizontal scroll bar thumb: the
    first run of 8 or more thumb pixels right of the track list (and left
    of the zoom gadgets at the bar's end), on the first row below the
    tracks that has one; None without one. The project reaches as far as
    it goes: a run of wheel steps may take the thumb to the bar's far end."""
    for y in range(below, picture.height):
        run = 0
        for x in range(commands.AREA_LEFT, picture.width - 160):
            run = run + 1 if picture.at(x, y) == THUMB else 0
            if run == 8:
                return x - 7
    return None


def db(volume):
    import math
    return 20 * math.log10(volume) if volume > 0 else -200.0


class Walk:
    def __init__(self, version):
        self.version = version
        self.home = os.path.join(job.work, "home")
        transportkeys.settings(self.home, INPUTS)
        self.env = job.dummy_environment(self.home, "vd-eventwalk-none")
        self.folder = os.path.join(job.work, NAME)
        self.project = os.path.join(self.folder, NAME + ".vxpr")
        self.title = version + " - " + NAME
        self.stored = None
        headers.INPUTS = INPUTS

    # The window.

    def start(self, *args):
        self.parked = False
        self.program = job.start_program(self.env, *args)
        if args:
            self.main = job.wait_for("the project's window", lambda: next(
                (w for w in job.project_windows(self.title) if job.titled(w, self.title)), None), 120)
        else:
            self.main = job.wait_for("the main window", lambda: job.main_window_of(self.version), 120)
        job.activate(self.main)

    def picture(self, name):
        return headers.Picture(self.main, name)

    def park(self):
        """The pointer off the event display, on the header column's empty
        strip below the tracks, and the cursor back at the project's
        start: neither's line parts an event in the pictures. (A pointer
        left over the display, where a notice of the program's closed
        above it, shows the line of the tool under it after Zoom to
        Selection's Alt+S.) Only a ruler click moves the cursor here (and
        a new run may start elsewhere): parked once, it stays."""
        job.run("xdotool", "mousemove", "--window", self.main, "100", str(self.rows[-1][1] + 60))
        if self.parked:
            return
        job.activate(self.main)
        job.keys("KP_Decimal")
        self.parked = True

    def events(self, name, row=None):
        """The events drawn on each row (or on the one row) now: the runs
        of the events' blue, parted where the frame between two adjacent
        events crosses the run (the parts of a split)."""
        picture = self.picture(name)

        def on(r):
            found = []
            for run in commands.events_on(picture, r):
                left = run[0]
                cuts = [x for x in tools.borders_in(picture, r, run) if x - 1 not in tools.borders_in(picture, r, run)]
                for cut in cuts:
                    found.append((left, cut))
                    left = cut + 1
                found.append((left, run[1]))
            return found

        return on(self.rows[row]) if row is not None else [on(r) for r in self.rows]

    def wait(self, what, test, limit=20):
        """test() polled until it gives a value, which is returned; a
        failure with what otherwise (None)."""
        try:
            return job.wait_for(what, test, limit)
        except RuntimeError:
            job.fail(what)
            return None

    def drawn(self, what, test, name):
        """The cursor parked, then the events waited for until test(events
        per row) holds; the events then (or the last ones seen, failed)."""
        self.park()
        seen = []

        def look():
            seen[:] = [self.events(name)]
            return seen[0] if test(seen[0]) else None

        found = self.wait(what, look)
        return found if found is not None else seen[-1]

    def cursor_at(self, x):
        """A click into the ruler (right above the first row) at the
        column; waited for until the cursor's line stands there below the
        tracks."""
        y = self.rows[-1][1] + 30
        self.parked = False
        job.click(self.main, x, self.rows[0][0] - 10)
        self.wait("the cursor at column %d after the ruler click" % x,
                  lambda: any(min(self.picture("cursor").at(c, y)) > 170 for c in range(x - 2, x + 3)))

    def audio_menu(self, letter):
        job.activate(self.main)
        job.keys("F10", "alt+a", "Down", letter)

    def select(self, x, row):
        """A click on the event at the column of the row (its waveform
        band): it alone shows the size handles."""
        job.click(self.main, x, self.rows[row][0] + 20)
        self.park()
        event = [None]

        def handled():
            picture = self.picture("selected")
            runs = commands.events_on(picture, self.rows[row])
            hit = [r for r in runs if r[0] <= x < r[1]]
            if hit and commands.handles_on(picture, self.rows[row], hit[0]) > 10:
                event[0] = hit[0]
                return True
            return False

        self.wait("the event clicked on track %d at column %d shows its handles" % (row + 1, x), handled)
        return event[0]

    # The file.

    def save(self, what):
        """Ctrl+S, waited for until the file is written anew; its events
        per track."""
        before = os.path.getmtime(self.project) if os.path.exists(self.project) else 0
        if job.press_until(self.main, "ctrl+s", "the project saved after " + what,
                           lambda: os.path.exists(self.project) and os.path.getmtime(self.project) != before,
                           20) is None:
            job.fail("Ctrl+S after %s wrote no file" % what)
        self.stored = self.read()
        return self.stored

    def read(self):
        """The file's events per track, their starts (seconds of the
        project's time there) in frames as the rest."""
        tracks = projectfile.audio_events(self.project)
        for track in tracks:
            for event in track:
                event["start"] *= RATE
        return tracks

    def near(self, got, wanted, what, columns=SLACK):
        """A stored value against the one the window's columns give."""
        if abs(got - wanted) > columns * self.per_column:
            job.fail("%s: %.0f frames in the file, %.0f wanted (%.1f columns off)" %
                     (what, got, wanted, (got - wanted) / self.per_column))
            return False
        return True

    def same(self, got, wanted, what):
        """The file holds the events as before (a step undone, redone)."""
        if got != wanted:
            job.fail("%s: the file holds %s, not %s" % (what, got, wanted))
            return False
        return True

    # Undo and Redo.

    def undo_redo(self, what, before, after, drawn_before, drawn_after):
        """Ctrl+Z gives the window and the file as before the step,
        Shift+Ctrl+Z as after it; each key waited for in the window, each
        state saved and read (and compared with the state given, or handed
        to it where it is a function)."""
        for key, label, test, stored in (("ctrl+z", "Undo", drawn_before, before),
                                         ("shift+ctrl+z", "Redo", drawn_after, after)):
            self.park()
            if job.press_until(self.main, key, "%s of %s drawn" % (label, what),
                               lambda: test(self.events(label.lower())), 20) is None:
                job.fail("%s (%s) of %s: the window does not show it" % (label, key, what))
            shot("%s-%s" % (what.replace(" ", "-"), label.lower()))
            saved = self.save("%s of %s" % (label, what))
            if callable(stored):
                stored(saved)
            else:
                self.same(saved, stored, "after %s of %s" % (label, what))


def within(a, b, columns=SLACK):
    return abs(a - b) <= columns


def record(w):
    """A new project, both tracks armed, about three seconds recorded."""
    w.start()
    os.makedirs(w.folder)
    job.new_project(w.main, w.folder)
    job.wait_for("the project's title", lambda: job.titled(w.main, w.title), 60)
    _, w.rows = headers.look(w.main, "headers", "the new project", ["normal"] * INPUTS)
    if len(w.rows) != INPUTS:
        raise RuntimeError("no headers: %s" % w.rows)
    job.activate(w.main)
    job.keys("r")  # every track armed
    audio = os.path.join(w.folder, "Audio")
    # Each take's file grows by 3 bytes a frame (mono, 24 bits) once the
    # recording runs; armed, it is made already, holding its pre-record.
    w.wait("both tracks armed (their take files made)", lambda: len(
        [f for f in os.listdir(audio) if f.endswith(".wav")] if os.path.isdir(audio) else []) == INPUTS, 30)

    def sizes():
        return [job.frames_of(os.path.join(audio, f)) for f in sorted(os.listdir(audio)) if f.endswith(".wav")]

    armed = sizes()
    started = job.press_until(w.main, "KP_Multiply", "the recording running",
                              lambda: (lambda now: now if now != armed else None)(sizes()), 20)
    if started is None:
        raise RuntimeError("the record key started no recording")
    job.wait_for("%d seconds recorded" % SECONDS,
                 lambda: all(s - a >= 3 * RATE * SECONDS for s, a in zip(sizes(), started)), 60)
    # Stopped once the takes no longer grow: the recorder writes its blocks
    # many times a second while it runs, so a second without one tells.
    last = [sizes(), time.monotonic()]

    def still():
        now = sizes()
        if now != last[0]:
            last[:] = [now, time.monotonic()]
        return time.monotonic() - last[1] >= 1.0

    if job.press_until(w.main, "KP_0", "the recording stopped (the takes no longer grow)", still, 20) is None:
        raise RuntimeError("the stop key did not stop the recording")
    commands.close_alerts(w.main, w.version)
    job.activate(w.main)
    job.keys("r")  # disarmed: the edits alone
    events = w.drawn("a take on each track", lambda rows: all(len(r) == 1 for r in rows), "takes")
    shot("takes")
    # The stop saves the takes into the project already.
    stored = w.stored = w.read()
    if [len(t) for t in stored] != [1] * INPUTS:
        raise RuntimeError("the saved project holds %s events per track, not one take each" % [len(t) for t in stored])
    take = stored[0][0]
    print("takes: %.0f frames from %.0f (offset %.0f), drawn %s" % (take["length"], take["start"], take["offset"],
                                                                    events), flush=True)


def zoom(w):
    """Zoom to Selection, then Zoom Out until the takes fill about a third
    of the display: room after them for the copy."""
    w.park()
    job.activate(w.main)
    job.keys("ctrl+a")
    area = w.picture("area").width - commands.AREA_LEFT - 30
    if job.press_until(w.main, "alt+s", "Zoom to Selection shows the takes across the display",
                       lambda: (lambda r: r[0] and r[0][0][1] - r[0][0][0] > area * 0.7)(w.events("zoomed")),
                       20) is None:
        raise RuntimeError("Zoom to Selection (Alt+S) did not widen the takes")
    job.activate(w.main)
    job.keys("shift+ctrl+a")
    for _ in range(6):
        events = w.drawn("the takes drawn", lambda rows: all(len(r) == 1 for r in rows), "zoom")
        width = events[0][0][1] - events[0][0][0]
        if width < area * 0.45:
            break
        job.press_until(w.main, "g", "Zoom Out narrows the takes",
                        lambda: (lambda r: r[0] and r[0][0][1] - r[0][0][0] < width - 4)(w.events("zoom-out")), 20)
    w.take = w.drawn("the takes drawn", lambda rows: all(len(r) == 1 for r in rows), "zoomed-out")[0][0]
    w.per_column = w.stored[0][0]["length"] / float(w.take[1] - w.take[0])
    shot("zoomed")
    print("zoom: the take at columns %d-%d, %.1f frames a column" % (w.take + (w.per_column,)), flush=True)


def move(w):
    """Track 1's take selected by a click (it alone shows its handles),
    dragged later by a fifth of its width."""
    left, right = w.take
    if w.select((left + right) // 2, 0) is None:
        raise RuntimeError("the take could not be selected")
    other = commands.handles_on(w.picture("other-unselected"), w.rows[1], w.events("other", 1)[0])
    if other > 10:
        job.fail("the take on track 2 shows handles too, only track 1's was clicked")
    shot("selected")
    before = w.stored
    shift = (right - left) // 5
    y = w.rows[0][0] + 20
    headers.drag(w.main, ((left + right) // 2, y), ((left + right) // 2 + shift, y))
    moved = w.drawn("the take dragged %d columns later" % shift,
                    lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], left + shift), "moved")[0]
    shot("moved")
    after = w.save("the move")
    event = after[0][0]
    w.near(event["start"], shift * w.per_column, "the moved take's start")
    w.same(event["length"], before[0][0]["length"], "the moved take's length")
    w.same(after[1], before[1], "track 2 after the move of track 1's take")
    print("move: the take %d columns later, its start %.0f frames" % (moved[0][0] - left, event["start"]), flush=True)
    w.undo_redo("the move", before, after,
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], left),
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], moved[0][0]))
    w.take = moved[0]


def trim(w):
    """The left size handle dragged in by a sixth of the take, then the
    right one: start, offset and length follow, each undone and redone."""
    for edge in ("start", "end"):
        left, right = w.take
        w.select((left + right) // 2, 0)
        before = w.stored
        cut = (right - left) // 6
        y = w.rows[0][1] - 5
        if edge == "start":
            headers.drag(w.main, (left + 3, y), (left + 3 + cut, y))
            test = lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], left + cut) and within(rows[0][0][1], right)  # noqa: E731
        else:
            headers.drag(w.main, (right - 4, y), (right - 4 - cut, y))
            test = lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], left) and within(rows[0][0][1], right - cut)  # noqa: E731
        trimmed = w.drawn("the take's %s trimmed by %d columns" % (edge, cut), test, "trimmed-" + edge)[0]
        shot("trimmed-" + edge)
        after = w.save("the trim of the " + edge)
        old, new = before[0][0], after[0][0]
        if edge == "start":
            w.near(new["start"] - old["start"], cut * w.per_column, "the trimmed start")
            w.near(new["offset"] - old["offset"], new["start"] - old["start"], "the trimmed start's offset", 0.01)
            w.near(old["length"] - new["length"], new["start"] - old["start"], "the trimmed start's length", 0.01)
        else:
            w.near(new["start"], old["start"], "the start after the end's trim", 0.01)
            w.near(old["length"] - new["length"], cut * w.per_column, "the trimmed end")
        print("trim: the %s %d columns in, the take %.0f frames from %.0f" % (edge, cut, new["length"], new["start"]),
              flush=True)
        w.undo_redo("the trim of the " + edge, before, after,
                    lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], left) and within(rows[0][0][1], right),
                    lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], trimmed[0][0])
                    and within(rows[0][0][1], trimmed[0][1]))
        w.take = trimmed[0]
    beyond(w, right)


def beyond(w, end):
    """The right size handle dragged out twice as far as the end was
    trimmed in: the take stops where its recorded audio ends (the column
    end, its length before the end's trim), never running on past the
    take's last frame into silence (an end edit once took the take's
    pre-record before its start as its room after the end). Undone and
    redone."""
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    y = w.rows[0][1] - 5
    headers.drag(w.main, (right - 4, y), (right - 4 + 2 * (end - right), y))
    grown = w.drawn("the take's end dragged out, stopped at its audio's end (column %d)" % end,
                    lambda rows: len(rows[0]) == 1 and within(rows[0][0][1], end), "beyond")[0]
    shot("beyond")
    after = w.save("the end dragged past the audio")
    audio = os.path.join(w.folder, "Audio")
    files = sorted(f for f in os.listdir(audio) if f.endswith(".wav"))
    # The take's file: 24-bit mono, so a frame is 3 bytes.
    recorded = job.frames_of(os.path.join(audio, files[0])) // 3
    event = after[0][0]
    if abs(event["offset"] + event["length"] - recorded) > 0.5:
        job.fail("the take's end dragged out: offset %.0f and length %.0f frames reach %.0f, its file holds %d" %
                 (event["offset"], event["length"], event["offset"] + event["length"], recorded))
    print("beyond: the end dragged out stops at column %d, offset + length %.0f of %d frames" %
          (grown[0][1], event["offset"] + event["length"], recorded), flush=True)
    w.undo_redo("the end dragged past the audio", before, after,
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][1], right),
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][1], end))
    w.take = grown[0]


def split(w):
    """Split at Cursor (Alt+X) in the take's middle: two events meeting
    there."""
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    middle = (left + right) // 2
    w.cursor_at(middle)
    job.activate(w.main)
    job.keys("alt+x")
    parts = w.drawn("the take split in two at the cursor", lambda rows: len(rows[0]) == 2, "split")[0]
    shot("split")
    after = w.save("the split")
    if len(after[0]) != 2:
        job.fail("the saved project holds %d events on track 1 after the split" % len(after[0]))
        return
    first, second = sorted(after[0], key=lambda e: e["start"])
    old = before[0][0]
    w.near(first["start"], old["start"], "the left part's start", 0.01)
    w.near(second["start"], old["start"] + (middle - left) * w.per_column, "the split's place")
    w.near(first["start"] + first["length"], second["start"], "the left part's end against the right part's start", 0.01)
    w.near(second["start"] + second["length"], old["start"] + old["length"], "the right part's end", 0.01)
    w.near(second["offset"] - first["offset"], first["length"], "the right part's offset", 0.01)
    # Split at Cursor splits the selected events where there are any: track
    # 2's take under the cursor stays whole.
    w.same(after[1], before[1], "track 2's unselected take under the cursor after the split")
    print("split: at %.0f frames, parts of %.0f and %.0f" % (second["start"], first["length"], second["length"]),
          flush=True)
    w.undo_redo("the split", before, after, lambda rows: len(rows[0]) == 1, lambda rows: len(rows[0]) == 2)
    w.parts = parts


def fades(w):
    """The left part's Fade In to Cursor at a third of it and Fade Out to
    Cursor at two thirds: the file holds the fades' lengths the cursor
    gave, the window shows them (the part's picture changes)."""
    left, right = w.parts[0]
    for name, letter, at in (("fade-in", "f", left + (right - left) // 3),
                             ("fade-out", "a", left + (right - left) * 2 // 3)):
        w.select((left + right) // 2, 0)
        before = w.stored
        w.park()
        plain = commands.band(w.main, w.rows[0][:2], "before-" + name, right)
        w.cursor_at(at)
        w.audio_menu(letter)
        w.park()
        changed = w.wait("the %s drawn on the left part" % name,
                         lambda: commands.band(w.main, w.rows[0][:2], name, right) != plain)
        if not changed:
            continue
        shot(name)
        faded = commands.band(w.main, w.rows[0][:2], name + "-drawn", right)
        after = w.save(name)
        part = sorted(after[0], key=lambda e: e["start"])[0]
        if name == "fade-in":
            w.near(part["fadeIn"], (at - left) * w.per_column, "the fade-in's length")
        else:
            w.near(part["fadeOut"], part["length"] - (at - left) * w.per_column, "the fade-out's length")
        print("%s: %.0f frames" % (name, part["fadeIn" if name == "fade-in" else "fadeOut"]), flush=True)
        w.undo_redo(name, before, after,
                    lambda rows: commands.band(w.main, w.rows[0][:2], name + "-undone", right) == plain,
                    lambda rows: commands.band(w.main, w.rows[0][:2], name + "-redone", right) == faded)


def lower(w, row, right, times, name):
    """Lower Event Volume by 1 dB (Audio menu) the times given on the event
    chosen on the row (ending at the column right), each waited for until
    the event is drawn smaller; False where one changed nothing drawn."""
    for step in range(times):
        was = commands.band(w.main, w.rows[row][:2], "%s-%d-before" % (name, step), right)
        w.audio_menu("o")
        w.park()
        if not w.wait("track %d's event drawn quieter after Lower Event Volume by 1 dB (%d)" % (row + 1, step + 1),
                      lambda: commands.band(w.main, w.rows[row][:2], "%s-%d" % (name, step), right) != was):
            return False
    return True


def volume(w):
    """Lower Event Volume by 1 dB three times on the left part: its
    waveform drawn smaller, the file's volume 3 dB lower."""
    left, right = w.parts[0]
    w.select((left + right) // 2, 0)
    before = w.stored
    w.park()
    plain = commands.band(w.main, w.rows[0][:2], "before-volume", right)
    lower(w, 0, right, LOWERED, "volume")
    shot("volume")
    lowered = commands.band(w.main, w.rows[0][:2], "volume-drawn", right)
    after = w.save("the volume")
    part = sorted(after[0], key=lambda e: e["start"])[0]
    if abs(db(part["volume"]) + LOWERED) > 0.05:
        job.fail("the volume lowered %d times by 1 dB is %.2f dB in the file" % (LOWERED, db(part["volume"])))
    print("volume: %.2f dB" % db(part["volume"]), flush=True)
    # Each of the three is a step of its own: Undo gives back one dB.
    def one_back(saved):
        part = sorted(saved[0], key=lambda e: e["start"])[0]
        if abs(db(part["volume"]) + LOWERED - 1) > 0.05:
            job.fail("after Undo of the last 1 dB the volume is %.2f dB in the file" % db(part["volume"]))

    w.undo_redo("the volume", one_back, after,
                lambda rows: commands.band(w.main, w.rows[0][:2], "volume-undone", right) not in (lowered, plain),
                lambda rows: commands.band(w.main, w.rows[0][:2], "volume-redone", right) == lowered)


def copy_paste(w):
    """The left part copied (Ctrl+C), track 2 chosen by its header, the
    cursor after track 2's take, Paste (Ctrl+V): a copy there with its
    fades and volume."""
    left, right = w.parts[0]
    w.select((left + right) // 2, 0)
    before = w.stored
    job.activate(w.main)
    job.keys("ctrl+c")
    job.click(w.main, 150, w.rows[1][0] + 8)  # track 2's header, right of its name
    take = w.events("track-2", 1)[0]
    at = take[1] + 40
    w.cursor_at(at)
    job.press_until(w.main, "ctrl+v", "the copy on track 2", lambda: len(w.events("pasted", 1)) == 2, 20)
    copy = w.drawn("the copy drawn on track 2 at the cursor",
                   lambda rows: len(rows[1]) == 2 and within(rows[1][1][0], at), "pasted")[1]
    shot("pasted")
    after = w.save("the paste")
    if len(after[1]) != 2:
        job.fail("the saved project holds %d events on track 2 after the paste" % len(after[1]))
        return
    pasted = sorted(after[1], key=lambda e: e["start"])[1]
    source = sorted(before[0], key=lambda e: e["start"])[0]
    # Track 2's take starts at the project's start: its first column is
    # the time 0 of the ruler.
    w.near(pasted["start"], (at - take[0]) * w.per_column, "the copy's start at the cursor")
    for key in ("length", "offset", "volume", "fadeIn", "fadeOut"):
        w.same(pasted[key], source[key], "the copy's " + key)
    w.same(after[0], before[0], "track 1 after the paste onto track 2")
    print("paste: the copy on track 2 at %.0f frames" % pasted["start"], flush=True)
    w.undo_redo("the paste", before, after, lambda rows: len(rows[1]) == 1,
                lambda rows: len(rows[1]) == 2 and within(rows[1][1][0], copy[1][0]))
    w.copy = copy[1]
    w.pasted = after


def delete(w):
    """The copy selected and deleted (Delete): track 2 holds its take
    alone again."""
    left, right = w.copy
    w.select((left + right) // 2, 1)
    before = w.stored
    job.press_until(w.main, "Delete", "the copy deleted", lambda: len(w.events("deleted", 1)) == 1, 20)
    w.drawn("track 2's take alone after Delete", lambda rows: len(rows[1]) == 1, "deleted")
    shot("deleted")
    after = w.save("the delete")
    if len(after[1]) != 1:
        job.fail("the saved project holds %d events on track 2 after the delete" % len(after[1]))
    print("delete: the copy gone", flush=True)
    w.undo_redo("the delete", before, after, lambda rows: len(rows[1]) == 2, lambda rows: len(rows[1]) == 1)


def view(w):
    """Zoom In (H) widens the events, Zoom Out (G) narrows them again;
    Shift and the wheel scroll the view (the events' columns move)."""
    def width(name):
        rows = w.events(name)
        return rows[1][0][1] - rows[1][0][0] if rows[1] else None

    first = width("view-first")
    area = w.picture("view-area").width - commands.AREA_LEFT - 30
    w.park()
    if job.press_until(w.main, "h", "Zoom In widens the events",
                       lambda: (width("zoomed-in") or 0) > first * 1.1, 20) is None:
        job.fail("Zoom In (H) did not widen the events")
    shot("zoomed-in")
    # Zoomed in until track 2's take fills most of the display: the copy
    # after it then lies past the display's end, and the view scrolls.
    for _ in range(4):
        wide = width("zoomed-in-width") or 0
        if wide > area * 0.7:
            break
        job.press_until(w.main, "h", "Zoom In widens the events more",
                        lambda: (width("zoomed-in-more") or 0) > wide * 1.1, 20)
    # Shift and the wheel up scroll it later (the events move left), down
    # back again: with Shift a wheel step of distance d moves the view's
    # horizontal value by a tenth of its width times d, and up is the
    # positive distance.
    start = w.events("before-scroll", 1)[0][1]
    pointer = (commands.AREA_LEFT + 80, w.rows[-1][1] + 60)

    def take_start(name):
        """Where track 2's take ends on the display (its start may lie
        left of the display, scrolled)."""
        runs = w.events(name, 1)
        return runs[0][1] if runs else None

    job.run("xdotool", "mousemove", "--window", w.main, str(pointer[0]), str(pointer[1]))
    job.run("xdotool", "keydown", "shift", "click", "--repeat", "3", "--delay", "150", "4", "keyup", "shift")
    scrolled = w.wait("the view scrolled later by Shift and the wheel",
                      lambda: (lambda x: x is not None and x < start - 10 and x)(take_start("scrolled")))
    shot("scrolled")
    # The horizontal bar's thumb follows: a run of steps moves the thumb on,
    # and as many steps back and a few more bring it home again (or to the
    # bar's start, the three steps of the scroll above undone too).
    home = thumb_left(w.picture("thumb-home"), w.rows[-1][1])
    if home is None:
        job.fail("no thumb in the time view's horizontal scroll bar")
    job.run("xdotool", "mousemove", "--window", w.main, str(pointer[0]), str(pointer[1]))
    job.run("xdotool", "keydown", "shift", "click", "--repeat", "40", "--delay", "60", "4", "keyup", "shift")
    far = w.wait("the horizontal bar's thumb followed Shift and the wheel",
                 lambda: (lambda x: x is not None and home is not None and x > home and x)(
                     thumb_left(w.picture("thumb-far"), w.rows[-1][1])))
    shot("scrolled-far")
    job.run("xdotool", "mousemove", "--window", w.main, str(pointer[0]), str(pointer[1]))
    job.run("xdotool", "keydown", "shift", "click", "--repeat", "46", "--delay", "60", "5", "keyup", "shift")
    w.wait("the horizontal bar's thumb came back with the wheel down",
           lambda: (lambda x: x is not None and x <= home)(thumb_left(w.picture("thumb-back"), w.rows[-1][1])) or None)
    w.wait("the view scrolled back by Shift and the wheel down",
           lambda: (lambda x: x is not None and within(x, start))(take_start("scrolled-back")))
    wide = width("zoomed-in-width") or 0
    for _ in range(6):
        if (width("zoom-out-step") or 10 ** 6) <= first + 3:
            break
        now = width("zoom-out-now") or 0
        if job.press_until(w.main, "g", "Zoom Out narrows the events again",
                           lambda: (width("zoomed-back") or 10 ** 6) < now * 0.95, 20) is None:
            job.fail("Zoom Out (G) did not narrow the events")
            break
    shot("zoomed-back")
    print("view: zoomed in from %d to %d columns and out to %d; scrolled, track 2's take's end from column %d to %s;"
          " the bar's thumb from column %s to %s and back" %
          (first, wide, width("zoom-report") or 0, start, scrolled, home, far), flush=True)


def reopen(w):
    """The delete undone and left unsaved; Quit asks to save, saves it (the
    copy back on track 2); a new run opens the project: the events on both
    tracks, the file holding what Quit saved."""
    w.park()
    job.press_until(w.main, "ctrl+z", "the copy back by Undo", lambda: len(w.events("undeleted", 1)) == 2, 20)
    last = w.pasted
    job.quit_saving(w.main, w.program, w.version)
    w.same(w.read(), last, "the project saved by Quit")
    w.start(w.project)
    _, w.rows = headers.look(w.main, "reopened-headers", "the project opened again", None)
    counts = [len(t) for t in last]
    # (Parts whose frames meet unselected show as one run.)
    w.drawn("the events on both tracks again, the copy after track 2's take",
            lambda rows: rows[0] and len(rows[1]) >= 2, "reopened")
    shot("reopened")
    w.same(w.read(), last, "the project opened again")
    print("reopened: %s events per track, as saved" % counts, flush=True)


def session(version):
    w = Walk(version)
    for step in (record, zoom, move, trim, split, fades, volume, copy_paste, delete, view, reopen):
        began = time.monotonic()
        step(w)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
