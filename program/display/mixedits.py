#!/usr/bin/env python3
"""Two takes edited as a recording engineer edits them, every state of the
project heard in its mixdown and held to the sample against a model made
from the take files and the events the saved project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool): the steps are eventwalk.py's (a take on each track, track 1's
take dragged later, its start and end trimmed by the size handles and its
end dragged out past its audio, Split at Cursor, the left part's Fade In
and Fade Out to Cursor, Lower Event Volume by 1 dB three times, the part
copied and pasted on track 2 at the cursor, the copy deleted), then

  the left part muted (Ctrl+M);
  the right part duplicated (Ctrl+D): a copy right after it;
  the right part's start typed into the info line (one second after the
  left part's end, a whole second of the project);
  Close Gaps (Crossfade) with every event chosen on track 1's parts: each part's end laid over the
  next one's start, crossfaded there;
  each undone (Ctrl+Z) and redone (Shift+Ctrl+Z).

Every save of a step (Ctrl+S) is followed by File / Export Audio Mixdown
with its dialog's defaults. Its samples (python3-soundfile) are held
against the model: each event's take from its offset placed at its start
(seconds of the project rounded to the nearest frame), at the centre of a
new project's pan law times its volume, its fades linear over their
lengths (a rise from its start, a fall to its end), two events of a track
that overlap where the earlier fades out and the later fades in summed
there (a crossfade), otherwise the later one plays over the earlier, a
muted event silent, the sum held to full scale. A frame more than two
steps of the 24-bit file away is a difference; the frames one or two steps
away (single against double precision) are counted and told. A state of
the project met again (Undo, Redo) mixes down as it did, bit for bit.

The counter climbs one step of the 24-bit file a frame, so a take a frame
off its place shows at the counter's wraps (every 65536 frames), where it
is far from the model. (A take's place is its start less its offset,
fractions of a frame both after a drag or a split, rounded once: the two
rounded each on its own once put the right part of a split a frame from
the left one, and an Undo mixed down a frame apart.)

After each mixdown the strips' meters below the project are dark: nothing
is armed or monitored and the transport stands at Stop (what the render
metered once lit them for seconds after every mixdown).
Usage: mixedits.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import editcommands as commands  # noqa: E402  the events' reading
import eventwalk as walk  # noqa: E402  the recording and the first edits
import eventinfo as info  # noqa: E402  the info line (and audioedits.py's Undo, Redo)
import editmixdown as mixes  # noqa: E402  the mixdown's reading
import trackinfowalk as inspector  # noqa: E402  the strips below the project, their meters

RATE = job.RATE
CENTRE = mixes.CENTRE
LSB = mixes.LSB
# The mix rounds in single precision, the model in double: up to two steps
# of the 24-bit file apart.
ROUNDING = 2.001
QUIETER = 8  # dB track 2's take is lowered by before the edits
STRIP = 200  # the strips' pitch below the project


class Mixes(info.Info):
    def __init__(self, version, name="Mixes", server="vd-mixedits-none"):
        info.Info.__init__(self, version)
        walk.NAME = name
        self.folder = os.path.join(job.work, name)
        self.project = os.path.join(self.folder, name + ".vxpr")
        self.title = version + " - " + name
        self.env = job.dummy_environment(self.home, server)
        self.alerts = job.Alerts(version)
        self.heard = {}  # the project's state -> its mixdown
        self.files = None  # each track's take, as recorded
        self.borrowed = lambda track, event: track  # the track whose take an event plays
        self.order = []  # the states heard, in turn
        self.checks = 0
        self.ones = 0

    def save(self, what):
        stored = walk.Walk.save(self, what)
        if self.files is None and stored is not None:
            self.files = self.read_takes()
        self.hear(what, stored)
        return stored

    def read_takes(self):
        """Each track's take file (the one that holds sound, named after the
        track), mono float64 as libsndfile reads it."""
        import soundfile
        audio = os.path.join(self.folder, "Audio")
        takes = []
        for track in range(walk.INPUTS):
            names = sorted(f for f in os.listdir(audio) if f.endswith(".wav") and "%03d" % (track + 1) in f
                           and job.frames_of(os.path.join(audio, f)) > 0)
            if not names:
                raise RuntimeError("no take file of track %d in %s" % (track + 1, sorted(os.listdir(audio))))
            data, rate = soundfile.read(os.path.join(audio, names[0]), dtype="float64")
            if rate != RATE:
                raise RuntimeError("the take %s is at %d Hz" % (names[0], rate))
            takes.append(data)
        return takes

    # The mixdown.

    def mixdown(self):
        commands.close_alerts(self.main, self.version)
        self.alerts.main = self.main
        name = job.export_mixdown(self.main, self.folder, self.alerts)
        self.at_rest("the mixdown %d" % (self.checks + 1))
        mix = mixes.read_mix(self.folder, name)
        os.remove(os.path.join(self.folder, name))
        return mix

    def back(self, what, before):
        """Ctrl+Z once more after a step's Redo: the project as before it."""
        self.park()
        job.activate(self.main)
        job.keys("ctrl+z")
        if self.saved(what + " undone", lambda got: got == before) is None:
            raise RuntimeError(what + " could not be undone")

    def at_rest(self, what):
        """Every strip's meter below the project dark after a mixdown, the
        transport at Stop and no track armed or monitored: what the render
        metered ran ahead of the device and was never heard (left in the
        meters, it lit them for seconds after each mixdown)."""
        picture = self.picture("at-rest")
        left, top, right, bottom = inspector.strip(picture)["meters"]
        lit = [inspector.lit_pixels(picture, (left + STRIP * t, top, right + STRIP * t, bottom))
               for t in range(walk.INPUTS)]
        if any(lit):
            walk.shot("lit-after-%d" % (self.checks + 1))
            job.fail("after %s the strips' meters are lit at rest: %s pixels" % (what, lit))

    def model(self, tracks):
        """The mix the events must give: see the walk's description."""
        import numpy as np
        ends = [round(e["start"] + e["length"]) for t in tracks for e in t if not e["muted"]]
        mix = np.zeros((max(ends + [0]), 2))
        for number, track in enumerate(tracks):
            events = [self.placed(number, e) for e in track]
            # Who plays where: the later event over an earlier one it
            # overlaps, unless the two are crossfaded there.
            for i, event in enumerate(events):
                if event["muted"] or not event["volume"] > 0:
                    continue
                gain = np.ones(event["end"] - event["start"])
                frames = np.arange(gain.size, dtype=np.float64)
                if event["fadeIn"] > 0:
                    rise = frames < event["fadeIn"]
                    gain[rise] = frames[rise] / event["fadeIn"]
                if event["fadeOut"] > 0:
                    fall_at = gain.size - event["fadeOut"]
                    fall = frames >= fall_at
                    gain[fall] *= 1 - (frames[fall] - fall_at) / event["fadeOut"]
                for later in events[i + 1:]:
                    a, b = max(event["start"], later["start"]), min(event["end"], later["end"])
                    if a >= b or later["muted"]:
                        continue
                    crossfaded = (later["start"] > event["start"] and event["fadeOut"] >= b - a - 1
                                  and later["fadeIn"] >= b - a - 1 and b == event["end"])
                    if not crossfaded:
                        gain[a - event["start"]:b - event["start"]] = 0
                take = self.files[event["take"]]
                first = event["offset"]
                sound = np.zeros(gain.size)
                have = take[max(first, 0):max(first + gain.size, 0)]
                sound[max(-first, 0):max(-first, 0) + have.size] = have
                mix[event["start"]:event["end"], 0] += sound * gain * event["volume"] * CENTRE
        mix[:, 1] = mix[:, 0]
        # The 24-bit file holds full scale at most.
        return np.clip(mix, -1.0, 1.0 - LSB)

    def placed(self, track, event):
        """An event in whole frames of the project: its start rounded to the
        nearest frame, its end alike, its material from its offset."""
        start = int(round(event["start"]))
        # Its take's frame at a frame of the project: the take's start in
        # the project (its start less its offset) rounded once.
        origin = int(round(event["start"] - event["offset"]))
        return dict(event, start=start, end=int(round(event["start"] + event["length"])),
                    offset=start - origin, fadeIn=int(round(event["fadeIn"])),
                    fadeOut=int(round(event["fadeOut"])), take=self.borrowed(track, event))

    def state(self, tracks):
        """What names a state of the project heard: its events."""
        return repr(tracks)

    def hear(self, what, tracks):
        """The mixdown of the state saved, against the model and against
        the mixdown this state had before."""
        import numpy as np
        mix = self.mixdown()
        key = self.state(tracks)
        self.checks += 1
        wanted = self.model(tracks)
        if key in self.heard:
            if not mixes.same(mix, self.heard[key]):
                n = max(len(mix), len(self.heard[key]))
                error = np.abs(mixes.padded(mix, n) - mixes.padded(self.heard[key], n)).max(axis=1)
                frames = np.flatnonzero(error > 0)
                job.fail("%s: the project as before mixes down otherwise: %d frames differ, from %d to %d, at most "
                         "%d steps" % (what, frames.size, frames[0], frames[-1], int(np.ceil(error.max() / LSB))))
        else:
            self.heard[key] = mix
        self.order.append(key)
        n = max(len(mix), len(wanted))
        error = np.abs(mixes.padded(mix, n) - mixes.padded(wanted, n)).max(axis=1) / LSB
        off = np.flatnonzero(error > ROUNDING)
        ones = int(np.count_nonzero((error > 0.001) & (error <= ROUNDING)))
        self.ones += ones
        if off.size or key in self.heard and not mixes.same(mix, self.heard[key]):
            import soundfile
            soundfile.write(os.path.join(job.work, "differs-%d.wav" % self.checks), mix, RATE, subtype="PCM_24")
        print("mixdown after %s: %d frames, %d one or two steps off the model, %d further" % (what, len(mix), ones, off.size),
              flush=True)
        if off.size:
            where = int(off[0])
            job.fail("%s: the mixdown is not the model's at %d frames, from %d to %d, at most %.0f steps (frame %d: "
                     "%.7f, the model %.7f)" % (what, off.size, off[0], off[-1], error.max(), where,
                                                mixes.padded(mix, n)[where, 0], mixes.padded(wanted, n)[where, 0]))
            job.run("cp", self.project, os.path.join(job.work, "differs-%d.vxpr" % self.checks))
            soundfile_path = os.path.join(job.work, "model-%d.npy" % self.checks)
            np.save(soundfile_path, wanted)

    # The steps after eventwalk.py's.

    def row_events(self, name):
        return self.events(name, 0)


def quieter(w):
    """Track 2's take lowered by Lower Event Volume by 1 dB, 8 times: the
    two counters (each near full scale) then sum below it."""
    left, right = w.events("quieter", 1)[0]
    w.select((left + right) // 2, 1)
    walk.lower(w, 1, right, QUIETER, "quieter")
    lowered = w.saved("track 2's take lowered by %d dB" % QUIETER,
                      lambda got: abs(walk.db(got[1][0]["volume"]) + QUIETER) < 0.05)
    if lowered is None:
        raise RuntimeError("track 2's take could not be lowered")
    w.base = lowered


def paste_borrows(w):
    """The copy on track 2 plays track 1's take: the copied part is the
    only event of track 2 with fades (the take recorded there has none)."""
    w.borrowed = lambda track, event: 0 if track == 1 and (event["fadeIn"] or event["fadeOut"]) else track


def split_parts(w):
    """The split's parts meet, and the right one's take follows on from
    the left one's: no frame lost or repeated at the cut, the mixdown
    after the split the one before it, bit for bit (the split's mixdown,
    then its Undo's, then its Redo's)."""
    split, whole = w.order[-3], w.order[-2]
    if not mixes.same(w.heard[split], w.heard[whole]):
        job.fail("the split take does not mix down as it did whole")
    left, right = by_start(w.stored[0])[:2]
    if abs(left["start"] + left["length"] - right["start"]) > 1e-3 or \
            abs(left["offset"] + left["length"] - right["offset"]) > 1e-3:
        job.fail("the split's parts: the left one ends at %r (its take at %r), the right one starts at %r (its take "
                 "at %r)" % (left["start"] + left["length"], left["offset"] + left["length"], right["start"],
                             right["offset"]))


def mute(w):
    """The left part muted by Ctrl+M: silent in the mixdown."""
    left, right = w.row_events("mute")[0]
    w.select((left + right) // 2, 0)
    before = w.stored
    job.activate(w.main)
    job.keys("ctrl+m")
    after = w.saved("Ctrl+M on the left part", lambda got: by_start(got[0])[0]["muted"])
    if after:
        w.undo_redo("the mute", before, after, lambda rows: True, lambda rows: True)
    # Unmuted again for what follows.
    job.activate(w.main)
    job.keys("ctrl+z")
    w.saved("the mute undone", lambda got: got == before)


def by_start(track):
    return sorted(track, key=lambda e: e["start"])


def duplicate(w):
    """The right part chosen, Duplicate (Ctrl+D): a copy right after it,
    its sound again there."""
    parts = w.row_events("duplicate")
    left, right = parts[-1]
    w.select((left + right) // 2, 0)
    before = w.stored
    job.activate(w.main)
    job.keys("ctrl+d")
    after = w.saved("Duplicate of the right part", lambda got: len(got[0]) == len(before[0]) + 1)
    if not after:
        return
    old = by_start(before[0])[-1]
    copy = by_start(after[0])[-1]
    if abs(copy["start"] - (old["start"] + old["length"])) > 1e-6 or copy["offset"] != old["offset"]:
        job.fail("Duplicate: the copy at %s frames from %s, not right after the part (%s) from %s" %
                 (copy["start"], copy["offset"], old["start"] + old["length"], old["offset"]))
    w.undo_redo("the duplicate", before, after, lambda rows: True, lambda rows: True)
    job.activate(w.main)
    job.keys("ctrl+z")
    w.saved("the duplicate undone", lambda got: got == before)


def typed_start(w):
    """The right part's start typed into the info line: a whole second
    after the left part's end; it lies there to the frame."""
    parts = w.row_events("typed")
    left, right = parts[-1]
    w.select((left + right) // 2, 0)
    before = w.stored
    first = by_start(before[0])[0]
    second = int((first["start"] + first["length"]) // RATE) + 1
    text = "0:00:%02d.000" % second
    w.enter("start", text)
    after = w.saved("Start %s typed for the right part" % text,
                    lambda got: by_start(got[0])[-1]["start"] == second * RATE)
    if after:
        w.undo_redo("the typed start", before, after, lambda rows: True, lambda rows: True)
    w.moved = after


def crossfade(w):
    """Both parts on track 1 chosen, Close Gaps (Crossfade): each part's
    end reaches over the next one's start, the two crossfaded there."""
    before = w.stored
    w.park()
    job.activate(w.main)
    # Every event chosen: track 2's take alone has no gap to close.
    job.keys("ctrl+a")
    w.audio_menu("l")
    after = w.saved("Close Gaps (Crossfade)", lambda got: by_start(got[0])[0]["fadeOut"] > 0)
    if after:
        a, b = by_start(after[0])[:2]
        print("crossfade: the left part ends at %.1f, the right one starts at %.1f; fades %.1f and %.1f" %
              (a["start"] + a["length"], b["start"], a["fadeOut"], b["fadeIn"]), flush=True)
        w.undo_redo("the crossfade", before, after, lambda rows: True, lambda rows: True)


def session(version):
    w = Mixes(version)
    steps = (walk.record, walk.zoom, walk.move, walk.trim, walk.split, split_parts, walk.fades, walk.volume, walk.copy_paste,
             walk.delete, mute, duplicate, typed_start, crossfade)
    run_steps(w, steps, {walk.copy_paste: paste_borrows})


def run_steps(w, steps, before=None):
    """Runs a mix walk's steps in their order, each timed; the recording's
    takes are read and heard once it is done, and the mix made quieter for
    the steps after it. before: a step's own preparation, run ahead of it."""
    for step in steps:
        began = time.monotonic()
        if before and step in before:
            before[step](w)
        step(w)
        if step is walk.record:
            w.files = w.read_takes()
            w.hear("the takes recorded", w.stored)
            quieter(w)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)
    print("%d mixdowns against the model, %d frames a step off in all" % (w.checks, w.ones), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
