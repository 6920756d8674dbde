#!/usr/bin/env python3
"""The audio edits a recording engineer makes after a take, walked through
the project window with X input only (xdotool; the window, the recording,
the saved project's reading and Undo/Redo are eventwalk.py's), on the
screen it is given (the test runs it at 1366 x 768).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal: a new project, a take of about three seconds on each track, zoomed
so the takes fill about a third of the display; then

  the nudge keys: track 1's take chosen, Shift+Ctrl+Right twice moves it
  later by one grid step each time (the same step both times, track 2's
  take left as it was), Shift+Ctrl+Left twice brings it back to the
  project's start, and once more there changes nothing (no step is added
  to the undo history: Undo gives back the last nudge);
  a range across both tracks drawn by the range tool (key 2) from a
  quarter to a half of the takes:
    Split Range (Shift+X): each take in three parts meeting at the range's
    ends, the sound in place (offsets follow);
    Shift+Ctrl+Right: the range one second later (the project as it was),
    Split Range there cuts the takes one second later;
    Copy (Ctrl+C), the cursor after the takes, Paste (Ctrl+V): on each
    track an event of the range's length at the cursor holding the sound
    of the range (its offset);
    Duplicate (Ctrl+D): on each track a copy of the range's sound right
    after the range;
    Copy, the cursor at three quarters of the takes, Paste Time
    (Shift+Ctrl+V): each take cut at the cursor, the range's sound there,
    the rest later by the range's length;
    Edit / Range / Insert Silence: each take cut at the range's start, its
    rest later by the range's length;
    Cut (Ctrl+X): the range's stretch taken out of both takes, the time
    kept (a gap between the two parts of each);
    Crop Range (Option+Shift+X): the takes cut down to the range;
  the select tool (key 1), track 1's take chosen, Duplicate (Ctrl+D): a
  copy right after it on its track, holding the same sound;
  a fade-in (Audio / Fade In to Cursor), then Audio / Remove Fades: the
  take as before the fade.

Each step is checked in the saved project (Ctrl+S, the events' starts,
lengths, offsets and fades read from the file) and in the window (the
events drawn per row), then undone (Ctrl+Z) and redone (Shift+Ctrl+Z) and
checked again in both, and undone once more to the two whole takes for
the next step. After every step the take files on disk are as recorded,
byte for byte: an edit never touches a take. Every state is pictured
(VD_KEEP_RUN keeps the run's folder) for a person to judge; every wait
waits for a state of the window or the file, never for a time.
Usage: audioedits.py PROGRAM
"""
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the drags
import editcommands as commands  # noqa: E402  the events' reading
import eventwalk as walk  # noqa: E402  the window, the recording, the file, Undo and Redo

within = walk.within
shot = walk.shot
plain_event = commands.is_event


def is_event(pixel):
    """The events' blue, or an event under the range's shading: a grey
    blue (the shading over an empty row is a dim yellow, red above
    blue)."""
    r, g, b = pixel
    return plain_event(pixel) or (b > 110 and g > r + 10 and b > r + 5)


# The events are read through the shading of a range chosen over them.
commands.is_event = is_event


class Edits(walk.Walk):
    def __init__(self, version):
        walk.NAME = "Edits"
        super().__init__(version)
        self.env = job.dummy_environment(self.home, "vd-audioedits-none")

    def takes(self):
        """The take files of the project's audio folder that hold sound:
        name -> digest (a file made for a next take when the track was
        armed holds none)."""
        audio = os.path.join(self.folder, "Audio")
        found = {}
        for name in sorted(os.listdir(audio)):
            if name.endswith(".wav") and job.frames_of(os.path.join(audio, name)) > 0:
                with open(os.path.join(audio, name), "rb") as source:
                    found[name] = hashlib.sha256(source.read()).hexdigest()
        return found

    def takes_kept(self, what):
        """The take files as recorded, byte for byte, after the step."""
        now = self.takes()
        for name, digest in self.recorded.items():
            if name not in now:
                job.fail("%s: the take file %s is gone" % (what, name))
            elif now[name] != digest:
                job.fail("%s: the take file %s was changed on disk" % (what, name))

    def whole(self, rows):
        """Both takes whole where they were recorded, nothing else."""
        return all(len(r) == 1 and within(r[0][0], self.take[0]) and within(r[0][1], self.take[1]) for r in rows)

    def back_to_whole(self, what):
        """Undo once more after a step's Redo: both takes whole again, in
        the window and in the file."""
        self.park()
        if job.press_until(self.main, "ctrl+z", "the takes whole again after %s undone" % what,
                           lambda: self.whole(self.events("base")), 20) is None:
            job.fail("Undo after %s: the takes are not whole again" % what)
        self.same(self.save("%s undone" % what), self.base, "the project after %s undone" % what)
        self.takes_kept(what)

    def step(self, what, before, after, drawn_before, drawn_after):
        """The step's Undo and Redo (window and file), the take files
        checked, and the takes made whole again."""
        self.takes_kept(what)
        self.undo_redo(what, before, after, drawn_before, drawn_after)
        self.takes_kept("%s undone and redone" % what)
        self.back_to_whole(what)

    def key(self, key, what, test, name, park=True):
        """The key pressed in the window (the cursor parked first unless
        park is off) until the events drawn pass the test; the events then
        (None, failed, otherwise)."""
        if park:
            self.park()
        seen = []

        def look():
            seen[:] = [self.events(name)]
            return seen[0] if test(seen[0]) else None

        found = job.press_until(self.main, key, what, look, 20)
        if found is None:
            job.fail("%s (%s): %s drawn" % (what, key, seen[-1] if seen else "nothing"))
        return found

    def range_across(self, start, end):
        """The range tool (2), then nothing chosen, a drag from the column start
        on track 1 to the column end on track 2: the range shades both
        rows."""
        self.park()
        # The range tool first: it brings back the range it had when another
        # tool was picked, and Select None then empties that range.
        job.keys("2", "shift+ctrl+a")
        first, second = self.rows
        before = self.picture("before-range")
        headers.drag(self.main, (start, first[0] + 20), (end, second[0] + 20))
        inside = (start + end) // 2
        self.wait("the range drawn across both rows from column %d to %d" % (start, end), lambda: (lambda p: all(
            p.at(inside, row[0] + 20) != before.at(inside, row[0] + 20) for row in self.rows))(self.picture("range")))
        shot("range-%d-%d" % (start, end))

    def pick(self, row):
        """The select tool (1), nothing chosen, the row's first event
        clicked: it alone is chosen."""
        self.park()
        job.keys("shift+ctrl+a", "1")
        left, right = self.events("pick", row)[0]
        return self.select((left + right) // 2, row)


def by_start(track):
    return sorted(track, key=lambda e: e["start"])


def prepare(w):
    walk.record(w)
    walk.zoom(w)
    w.recorded = w.takes()
    if len(w.recorded) != walk.INPUTS:
        raise RuntimeError("the audio folder holds the takes %s, not %d" % (sorted(w.recorded), walk.INPUTS))
    # The stop saved the takes into the project (eventwalk's record read
    # them back).
    w.base = w.stored
    w.base_events = w.events("base")
    if not w.whole(w.base_events):
        raise RuntimeError("the takes are not drawn alike on both tracks: %s" % w.base_events)


def nudge(w):
    """Shift+Ctrl+Right twice, Shift+Ctrl+Left twice and once more at the
    project's start: one grid step each, none past the start."""
    if w.pick(0) is None:
        raise RuntimeError("track 1's take could not be chosen")
    take = w.base[0][0]
    starts = [take["start"]]
    states = [w.base]
    for count in (1, 2):
        was = w.events("before-nudge")[0][0][0]
        drawn = w.key("shift+ctrl+Right", "Shift+Ctrl+Right (%d) draws the take later" % count,
                      lambda rows: len(rows[0]) == 1 and rows[0][0][0] > was, "nudged-right-%d" % count)
        shot("nudged-right-%d" % count)
        after = w.save("the nudge right (%d)" % count)
        moved = after[0][0]
        starts.append(moved["start"])
        states.append(after)
        w.same(moved["length"], take["length"], "the nudged take's length")
        w.same(moved["offset"], take["offset"], "the nudged take's offset")
        w.same(after[1], w.base[1], "track 2 after the nudge of track 1's take")
        if drawn:
            w.near(moved["start"], (drawn[0][0][0] - w.take[0]) * w.per_column, "the nudged take drawn at its start")
    steps = [b - a for a, b in zip(starts, starts[1:])]
    print("nudge: right by %s frames (%s columns)" % (steps, [s / w.per_column for s in steps]), flush=True)
    # The nudge value of a seconds display is 1000 ms unless chosen
    # otherwise (this edition's window offers no choice).
    if any(abs(step - walk.RATE) > 1 for step in steps):
        job.fail("the two nudges right moved the take by %s frames, not the nudge value's second each" % steps)
    w.takes_kept("the nudges right")
    w.undo_redo("the nudge right", states[1], states[2],
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], w.take[0] + steps[0] / w.per_column),
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], w.take[0] + sum(steps) / w.per_column))
    for count in (1, 2):
        want = states[2 - count]
        w.key("shift+ctrl+Left", "Shift+Ctrl+Left (%d) draws the take earlier" % count,
              lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], w.take[0] + (starts[2 - count] - starts[0])
                                                        / w.per_column), "nudged-left-%d" % count)
        shot("nudged-left-%d" % count)
        w.same(w.save("the nudge left (%d)" % count), want, "the project after the nudge left (%d)" % count)
    # At the project's start: refused, nothing changes (the saved project
    # stays unedited), no undo step.
    job.activate(w.main)
    job.keys("shift+ctrl+Left")
    time.sleep(1)  # a refusal shows nothing to wait for
    if not job.titled(w.main, w.title, False):
        job.fail("a nudge left at the project's start edited the project")
    w.same(w.read(), w.base, "the project after a nudge left at the start")
    w.undo_redo("the nudge left", states[1], w.base,
                lambda rows: len(rows[0]) == 1 and within(rows[0][0][0], w.take[0] + steps[0] / w.per_column),
                lambda rows: w.whole(rows))
    w.takes_kept("the nudges")


def split_range(w):
    """Split Range (Shift+X) on a range across both tracks: each take in
    three parts meeting at the range's ends."""
    left, right = w.take
    start, end = left + (right - left) // 4, left + (right - left) // 2
    w.range_across(start, end)
    parts = w.key("shift+x", "Split Range cuts both takes in three",
                  lambda rows: all(len(r) == 3 for r in rows), "split-range")
    shot("split-range")
    after = w.save("Split Range")
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 3:
            job.fail("track %d holds %d events after Split Range, not 3" % (number, len(track)))
            continue
        a, b, c = by_start(track)
        take = old[0]
        w.near(b["start"], (start - left) * w.per_column + take["start"], "track %d's range start" % number)
        w.near(c["start"], (end - left) * w.per_column + take["start"], "track %d's range end" % number)
        for first, second in ((a, b), (b, c)):
            w.near(first["start"] + first["length"], second["start"], "track %d's parts meeting" % number, 0.01)
            w.near(second["offset"] - first["offset"], first["length"], "track %d's offsets in place" % number, 0.01)
        w.near(c["start"] + c["length"], take["start"] + take["length"], "track %d's end" % number, 0.01)
    w.split_length = by_start(after[0])[1]["length"] if len(after[0]) == 3 else (end - start) * w.per_column
    print("split range: parts %s" % [[round(e["length"]) for e in by_start(t)] for t in after], flush=True)
    if parts:
        w.step("Split Range", w.base, after, lambda rows: w.whole(rows), lambda rows: all(len(r) == 3 for r in rows))
    w.split = (start, end)


def nudged_range(w):
    """The range nudged later (Shift+Ctrl+Right: a range moves by the
    nudge value, the project stays as it was), then Split Range: the cuts
    lie one second later than the range was drawn."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    inside = (start + end) // 2
    later = inside + int(walk.RATE / w.per_column)
    first = w.rows[0][0] + 20
    before = w.picture("range-before-nudge")
    if job.press_until(w.main, "shift+ctrl+Right", "Shift+Ctrl+Right moves the range's shading a second later",
                       lambda: (lambda p: p.at(later, first) != before.at(later, first)
                                and p.at(start + 3, first) != before.at(start + 3, first))(w.picture("range-nudged")),
                       20) is None:
        job.fail("Shift+Ctrl+Right did not move the range")
        return
    shot("range-nudged")
    if not job.titled(w.main, w.title, False):
        job.fail("nudging the range edited the project")
    parts = w.key("shift+x", "Split Range cuts both takes in three at the nudged range",
                  lambda rows: all(len(r) == 3 for r in rows), "split-nudged-range")
    shot("split-nudged-range")
    after = w.save("Split Range of the nudged range")
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 3:
            job.fail("track %d holds %d events after Split Range of the nudged range" % (number, len(track)))
            continue
        a, b, c = by_start(track)
        take = old[0]
        w.near(b["start"], (start - left) * w.per_column + walk.RATE + take["start"],
               "track %d's nudged range start" % number)
        w.near(c["start"], (end - left) * w.per_column + walk.RATE + take["start"],
               "track %d's nudged range end" % number)
        # The same range moved: its length as Split Range cut it before.
        w.near(c["start"] - b["start"], w.split_length, "track %d's nudged range length" % number, 0.01)
    print("nudged range split: parts %s" % [[round(e["start"]) for e in by_start(t)] for t in after], flush=True)
    if parts:
        w.step("Split Range of the nudged range", w.base, after, lambda rows: w.whole(rows),
               lambda rows: all(len(r) == 3 for r in rows))


def copy_paste_range(w):
    """The range copied (Ctrl+C), the cursor after the takes, Paste
    (Ctrl+V): an event of the range on each track at the cursor."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    job.activate(w.main)
    job.keys("ctrl+c")
    at = right + 60
    job.keys("1", "shift+ctrl+a")
    w.cursor_at(at)
    job.click(w.main, 150, w.rows[0][0] + 8)  # track 1's header: the paste's first track
    w.cursor_at(at)
    pasted = w.key("ctrl+v", "Paste puts the range on both tracks at the cursor",
                   lambda rows: all(len(r) == 2 for r in rows), "range-pasted", park=False)
    shot("range-pasted")
    after = w.save("the range's paste")
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 2:
            job.fail("track %d holds %d events after the range's paste, not 2" % (number, len(track)))
            continue
        take, copy = by_start(track)
        w.same(take, old[0], "track %d's take after the paste" % number)
        w.near(copy["start"], (at - left) * w.per_column, "track %d's pasted range at the cursor" % number)
        w.near(copy["length"], (end - start) * w.per_column, "track %d's pasted range's length" % number)
        w.near(copy["offset"], old[0]["offset"] + (start - left) * w.per_column,
               "track %d's pasted range's sound (offset)" % number)
    print("range paste: %s" % [[round(e["start"]), round(e["length"]), round(e["offset"])]
                               for t in after for e in by_start(t)[1:]], flush=True)
    if pasted:
        w.step("the range's paste", w.base, after, lambda rows: w.whole(rows),
               lambda rows: all(len(r) == 2 for r in rows))


def duplicate_range(w):
    """Duplicate (Ctrl+D) of the range across both tracks: on each track a
    copy of the range's sound right after the range, the take kept."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    before = w.events("before-range-duplicate")
    copied = w.key("ctrl+d", "Duplicate puts the range's copy after it on both tracks",
                   lambda rows: rows != before and all(any(within(run[0], end, 4) for run in r) for r in rows),
                   "range-duplicated")
    shot("range-duplicated")
    after = w.save("Duplicate of the range")
    length = w.split_length
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        take = old[0]
        at = (end - left) * w.per_column + take["start"]
        copies = [e for e in track if abs(e["start"] - at) <= walk.SLACK * w.per_column
                  and abs(e["length"] - length) <= 1]
        if len(copies) != 1:
            job.fail("track %d holds no one copy of the range after it: %s" % (number, by_start(track)))
            continue
        copy = copies[0]
        w.near(copy["offset"], take["offset"] + (start - left) * w.per_column,
               "track %d's copy holds the range's sound (offset)" % number)
        w.near(copy["start"], at, "track %d's copy right after the range" % number)
    print("range duplicate: %s" % [[(round(e["start"]), round(e["length"])) for e in by_start(t)] for t in after],
          flush=True)
    if copied:
        w.step("the range's Duplicate", w.base, after, lambda rows: w.whole(rows),
               lambda rows: all(any(within(run[0], end, 4) for run in r) for r in rows))


def paste_time(w):
    """The range copied (Ctrl+C), the cursor at three quarters of the
    takes, Paste Time (Shift+Ctrl+V): on each track the take cut at the
    cursor, the range's sound there and the rest of the take later by the
    range's length."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    job.activate(w.main)
    job.keys("ctrl+c")
    at = left + (right - left) * 3 // 4
    job.keys("1", "shift+ctrl+a")
    w.cursor_at(at)
    job.click(w.main, 150, w.rows[0][0] + 8)  # track 1's header: the paste's first track
    w.cursor_at(at)
    width = end - start
    pasted = w.key("shift+ctrl+v", "Paste Time puts the range in at the cursor and the rest later on both tracks",
                   lambda rows: all(len(r) == 3 and within(r[-1][1], right + width, 4) for r in rows),
                   "time-pasted", park=False)
    shot("time-pasted")
    after = w.save("Paste Time")
    length = w.split_length
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 3:
            job.fail("track %d holds %d events after Paste Time, not 3" % (number, len(track)))
            continue
        a, b, c = by_start(track)
        take = old[0]
        cursor = (at - left) * w.per_column + take["start"]
        w.same(a["start"], take["start"], "track %d's take start after Paste Time" % number)
        w.near(a["start"] + a["length"], cursor, "track %d's take cut at the cursor" % number)
        w.near(b["start"], a["start"] + a["length"], "track %d's pasted range at the cut" % number, 0.01)
        w.near(b["length"], length, "track %d's pasted range's length" % number, 0.01)
        w.near(b["offset"], take["offset"] + (start - left) * w.per_column,
               "track %d's pasted range's sound (offset)" % number)
        w.near(c["start"], b["start"] + b["length"], "track %d's rest right after the pasted range" % number, 0.01)
        w.near(c["offset"] - a["offset"], a["length"], "track %d's rest's sound in place" % number, 0.01)
        w.near(c["start"] + c["length"], take["start"] + take["length"] + length,
               "track %d's end later by the range's length" % number, 0.01)
    print("paste time: %s" % [[round(e["start"]) for e in by_start(t)] for t in after], flush=True)
    if pasted:
        w.step("Paste Time", w.base, after, lambda rows: w.whole(rows), lambda rows: all(len(r) == 3 for r in rows))


def insert_silence(w):
    """Edit / Range / Insert Silence on the range across both tracks: each
    take cut at the range's start and its rest later by the range's
    length, a gap there."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    width = end - start
    what = "Insert Silence moves the rest of both takes later by the range"
    moved = None
    for _ in range(3):
        # The Edit menu, its Range submenu (N), Insert Silence (I); tried
        # again while the menu took no key.
        job.activate(w.main)
        job.keys("F10", "alt+e", "n", "i")
        try:
            moved = job.wait_for(what, lambda: (lambda rows: rows if all(
                len(r) == 2 and within(r[-1][1], right + width, 4) for r in rows) else None)(w.events("silence")), 10)
            break
        except RuntimeError:
            job.keys("Escape", "Escape", "Escape")
    if moved is None:
        job.fail(what)
    shot("silence-inserted")
    after = w.save("Insert Silence")
    length = w.split_length
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 2:
            job.fail("track %d holds %d events after Insert Silence, not 2" % (number, len(track)))
            continue
        a, b = by_start(track)
        take = old[0]
        w.near(a["start"] + a["length"], (start - left) * w.per_column + take["start"],
               "track %d's take cut at the range's start" % number)
        w.near(b["start"] - (a["start"] + a["length"]), length, "track %d's silence as long as the range" % number,
               0.01)
        w.near(b["offset"] - a["offset"], a["length"], "track %d's rest's sound in place" % number, 0.01)
        w.near(b["start"] + b["length"], take["start"] + take["length"] + length,
               "track %d's end later by the range's length" % number, 0.01)
    if moved:
        w.step("Insert Silence", w.base, after, lambda rows: w.whole(rows), lambda rows: all(len(r) == 2 for r in rows))


def cut_range(w):
    """Cut (Ctrl+X) on the range: the stretch taken out of both takes, the
    time kept."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    cut = w.key("ctrl+x", "Cut takes the range out of both takes",
                lambda rows: all(len(r) == 2 and r[0][1] < r[1][0] - 3 for r in rows), "range-cut")
    shot("range-cut")
    after = w.save("the range's cut")
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 2:
            job.fail("track %d holds %d events after the range's cut, not 2" % (number, len(track)))
            continue
        a, b = by_start(track)
        take = old[0]
        w.same(a["start"], take["start"], "track %d's first part's start" % number)
        w.near(a["start"] + a["length"], (start - left) * w.per_column + take["start"], "track %d's gap start" % number)
        w.near(b["start"], (end - left) * w.per_column + take["start"], "track %d's gap end" % number)
        w.near(b["offset"] - a["offset"], b["start"] - a["start"], "track %d's second part's sound in place" % number,
               0.01)
        w.near(b["start"] + b["length"], take["start"] + take["length"], "track %d's end" % number, 0.01)
    if cut:
        w.step("the range's cut", w.base, after, lambda rows: w.whole(rows),
               lambda rows: all(len(r) == 2 for r in rows))


def crop_range(w):
    """Crop Range (Option+Shift+X): both takes cut down to the range."""
    left, right = w.take
    start, end = w.split
    w.range_across(start, end)
    cropped = w.key("alt+shift+x", "Crop Range cuts both takes down to the range",
                    lambda rows: all(len(r) == 1 and within(r[0][0], start, 4) and within(r[0][1], end, 4)
                                     for r in rows), "cropped")
    shot("cropped")
    after = w.save("Crop Range")
    for number, (track, old) in enumerate(zip(after, w.base), 1):
        if len(track) != 1:
            job.fail("track %d holds %d events after Crop Range, not 1" % (number, len(track)))
            continue
        event, take = track[0], old[0]
        w.near(event["start"], (start - left) * w.per_column + take["start"], "track %d's cropped start" % number)
        w.near(event["length"], (end - start) * w.per_column, "track %d's cropped length" % number)
        w.near(event["offset"] - take["offset"], event["start"] - take["start"], "track %d's cropped sound" % number,
               0.01)
    if cropped:
        w.step("Crop Range", w.base, after, lambda rows: w.whole(rows),
               lambda rows: all(len(r) == 1 and not w.whole([r]) for r in rows))


def duplicate(w):
    """Duplicate (Ctrl+D) of track 1's take: a copy right after it."""
    if w.pick(0) is None:
        return
    left, right = w.take
    width = right - left
    copied = w.key("ctrl+d", "Duplicate puts a copy right after the take",
                   lambda rows: len(rows[0]) >= 1 and within(rows[0][-1][1], right + width, 4), "duplicated")
    shot("duplicated")
    after = w.save("Duplicate")
    if len(after[0]) != 2:
        job.fail("track 1 holds %d events after Duplicate, not 2" % len(after[0]))
    else:
        take, copy = by_start(after[0])
        w.same(take, w.base[0][0], "the duplicated take")
        w.near(copy["start"], take["start"] + take["length"], "the copy's start at the take's end", 0.01)
        for key in ("length", "offset", "volume", "fadeIn", "fadeOut"):
            w.same(copy[key], take[key], "the copy's " + key)
    w.same(after[1], w.base[1], "track 2 after Duplicate on track 1")
    if copied:
        w.step("Duplicate", w.base, after, lambda rows: w.whole(rows),
               lambda rows: within(rows[0][-1][1], right + width, 4))


def remove_fades(w):
    """A fade-in to the cursor at a third of track 1's take, then Audio /
    Remove Fades: the take as before."""
    left, right = w.take
    if w.pick(0) is None:
        return
    w.park()
    plain = commands.band(w.main, w.rows[0][:2], "unfaded", right)
    w.cursor_at(left + (right - left) // 3)
    w.audio_menu("f")
    w.park()
    if not w.wait("the fade-in drawn on the take", lambda: commands.band(w.main, w.rows[0][:2], "faded", right) != plain):
        return
    faded = w.save("the fade-in")
    if faded[0][0]["fadeIn"] <= 0:
        job.fail("the fade-in is not in the saved project")
    shot("faded-in")
    faded_band = commands.band(w.main, w.rows[0][:2], "faded-band", right)
    commands.menu_picture(w.main, "audio-menu", "a")
    w.audio_menu("r")
    w.park()
    w.wait("Remove Fades draws the take without its fade",
           lambda: commands.band(w.main, w.rows[0][:2], "unfaded-again", right) == plain)
    shot("fades-removed")
    after = w.save("Remove Fades")
    w.same(after, w.base, "the project after Remove Fades")
    w.takes_kept("Remove Fades")
    w.undo_redo("Remove Fades", faded, after,
                lambda rows: commands.band(w.main, w.rows[0][:2], "fade-back", right) == faded_band,
                lambda rows: commands.band(w.main, w.rows[0][:2], "fade-gone", right) == plain)
    w.takes_kept("Remove Fades undone and redone")


def session(version):
    w = Edits(version)
    for step in (prepare, nudge, split_range, nudged_range, copy_paste_range, duplicate_range, paste_time,
                 insert_silence, cut_range, crop_range, duplicate, remove_fades):
        began = time.monotonic()
        step(w)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
