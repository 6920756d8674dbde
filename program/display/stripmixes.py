#!/usr/bin/env python3
"""Four takes mixed in the mixer window as an engineer mixes them, every
state of the mix heard in its mixdown and held to the sample against a
model made from the take files, the events and the strips' settings.

Runs the built program on the display it is given (scripts/xvfb-run; the
tests run it at 1600 x 1000 and at 1024 x 768) on the audio device layer's
dummy driver with 4 inputs carrying the counter signal, and drives it only
through X input (xdotool; the recording and the model are mixedits.py's,
the mixer's places and boxes mixerstrips.py's):

  a take on each of the 4 tracks, recorded at once (every counter near
  full scale: their sum clips, as the model does);
  Devices / Mixer; "-6" typed into track 1's dB box and "-12" into the
  other three's (each Return): each track heard at its level, the sum no
  longer clipped; the saved project holds each level as typed;
  track 4 muted: tracks 1 to 3 heard; track 2's Solo: track 2 alone (the
  others muted by the solo); track 3's Solo as well: tracks 2 and 3; the
  lit Mute of track 1 (muted by the solos) clicked: track 1 soloed beside
  them; the Mute of track 3 (soloed) clicked: its solo released, tracks 1
  and 2; track 2's solo off: track 1 alone; track 1's solo off, the last:
  the own mutes back, tracks 1 to 3 as at first, bit for bit; track 4's
  Mute off: all four;
  "R" typed into track 4's pan box: track 4 on the right side alone, at
  the pan law's full gain; "C": back in the centre, bit for bit;
  "L50" typed into track 4's pan box, then each pan law chosen in
  Settings ("-4.5 dB", "-6 dB", "-3 dB", "Equal Power"): every track at
  the law's gains at once (the engine's formulas in single precision);
  "C" again: the mix as before, bit for bit;
  "-6" typed into track 2's send 1 level (the send into the stereo
  mix), track 3's send 1 switched off and on, track 2's typed "0": each
  heard, the last as before, bit for bit;
  Channel EQ (flat as it comes) chosen for track 1's insert 1: the mix
  as before, no frame later; bypassed (Ctrl on its entry in the inserts'
  list): the mix without it, bit for bit; "No Effect": the same;
  track 1's fader moved by the wheel (two notches down): heard at the level
  the saved project holds; the inspector shown, "-9" typed into track
  1's volume in its Channel section: heard at -9 dB (the sum below full
  scale).

Every mixdown is File / Export Audio Mixdown with its dialog's defaults
after Ctrl+S; a state met again mixes down as it did, bit for bit. The
mixer's levels, pans, mutes and solos are no steps of the project's
history: none is undone here.
Usage: stripmixes.py PROGRAM
"""
import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import eventwalk as walk  # noqa: E402  the recording
import mixedits  # noqa: E402  the model and the hearing
import mixerstrips as strips  # noqa: E402  the mixer's places and boxes
import editmixdown as mixes  # noqa: E402  the mixdown's reading
import trackinfowalk as inspector  # noqa: E402  the inspector's sections

INPUTS = 4
CENTRE = mixes.CENTRE
LEVELS = (-6.0, -12.0, -12.0, -12.0)  # typed into the dB boxes


# Send 1 in the strip's Sends section (mixerstrips.py's send 2 one row
# pair above): its switch (its square, from the strip's left and the
# window's top) and its level box.
SEND_1_ON = (10, strips.SENDS + 26, 12, 12)
SEND_1_LEVEL = (strips.SEND_2_LEVEL[0], strips.SEND_2_LEVEL[1] - 44)


def law_gains(law, p):
    """(left, right) of a mono signal at pan position p (0 left, 0.5 the
    centre, 1 right) under the law as the engine computes them, in single
    precision: 0 "-6 dB" (linear), 1 "-3 dB" (linear to the centre's
    -3 dB), 3 "-4.5 dB" (alike), 4 "Equal Power" (the cosine law)."""
    import numpy as np
    f = np.float32
    p = f(p)
    centre = f(0.4999) <= p <= f(0.5001)
    if law == 0:
        return (0.5, 0.5) if centre else (float(f(1) - p), float(p))
    if law in (1, 3):
        a, b, c = ((f(0.58578646), f(1.4142135), f(0.41421354)) if law == 1 else
                   (f(0.8107929), f(1.1892071), f(0.18920708)))
        if centre:
            return (0.70710677, 0.70710677) if law == 1 else (0.59460354, 0.59460354)
        if p < f(0.5):
            return float(f(1) - a * p), float(b * p)
        return float(b * (f(1) - p)), float(a * p + c)
    angle = f(float(p) * math.pi * 0.5)
    return float(np.cos(angle)), float(np.sin(angle))


def gain(level):
    return 10 ** (level / 20.0)


class StripMixes(mixedits.Mixes):
    def __init__(self, version):
        walk.INPUTS = INPUTS
        mixedits.Mixes.__init__(self, version, "Strips", "vd-stripmixes-none")
        self.levels = [0.0] * INPUTS  # each fader's level, dB
        self.sides = [law_gains(4, 0.5)] * INPUTS  # each pan's gains, left and right
        self.audible_now = set(range(1, INPUTS + 1))  # the tracks heard, numbers from 1
        self.sends = [1.0] * INPUTS  # each track's first send (into the stereo mix), as a gain
        self.insert = None  # what sounds in track 1's insert 1 (a bypassed one: None)
        self.strips = None

    def state(self, tracks):
        return repr((tracks, self.levels, self.sides, sorted(self.audible_now), self.sends, self.insert))

    def model(self, tracks):
        """Each audible track's events as mixedits.py's model gives them
        (at the centre's gain), at its fader's level and its pan's gains;
        the sum held to full scale."""
        import numpy as np
        parts = []
        for number in range(len(tracks)):
            if not self.audible(number):
                continue
            alone = [t if i == number else [] for i, t in enumerate(tracks)]
            part = mixedits.Mixes.model(self, alone)[:, 0] / CENTRE * gain(self.levels[number]) * self.sends[number]
            left, right = self.sides[number]
            parts.append(np.stack([part * left, part * right], axis=1))
        n = max([len(p) for p in parts] + [0])
        mix = np.zeros((n, 2))
        for part in parts:
            mix[:len(part)] += part
        return np.clip(mix, -1.0, 1.0 - mixes.LSB)

    # The mixer.

    def open_mixer(self):
        s = self.strips = strips.Session.__new__(strips.Session)
        s.version, s.main, s.folder = self.version, self.main, self.folder
        s.mixer = job.menu(self.main, "dm", "Mixer")
        s.place_mixer()
        s.shot("mixer")

    def stored_levels(self):
        """The faders' levels in dB the project file holds, track by track:
        the first "Volume" of each channel (its fader; its sends follow)."""
        return strips.stored_volumes(open(self.project, "rb").read())

    def save(self, what):
        """Ctrl+S, the faders' levels read from the file, the mixdown held
        to the model."""
        stored = walk.Walk.save(self, what)
        self.levels = self.stored_levels()[:INPUTS]
        self.hear(what, stored)
        return stored

    def heard_after(self, what):
        """Ctrl+S once the window marks the project edited, the mixdown
        held to the model."""
        if self.saved(what, lambda got: True) is None:
            raise RuntimeError(what + ": nothing to save")

    def typed_levels(self):
        for track, level in enumerate(LEVELS):
            self.strips.type_into(track, strips.VOLUME_BOX, "%g" % level)
            text = self.strips.box_text(track, strips.VOLUME_BOX)
            if text != "%.2f" % level:
                job.fail("track %d's dB box reads %r after %g was typed" % (track + 1, text, level))
        self.strips.shot("levels-typed")
        self.heard_after("the levels typed")
        for track, level in enumerate(LEVELS):
            if self.levels[track] != level:  # as typed, no single-precision tail
                job.fail("the saved project holds %r dB for track %d's fader, %g typed" %
                         (self.levels[track], track + 1, level))

    def switch(self, track, which, what, heard):
        """A click on the track's strip's Mute or Solo; then the tracks heard
        (numbers from 1) are the ones given."""
        place = strips.SOLO if which == "solo" else strips.MUTE
        self.strips.strip_switch(track - 1, place, "%s-%d-%d" % (which, track, self.checks))
        self.audible_now = set(heard)
        self.heard_after(what)

    def audible(self, track):
        return track + 1 in self.audible_now

    def solos(self):
        """Mutes and solos as the solo manager takes them: a track's own
        mute kept through the solos; a click on a solo-muted track's Mute
        solos it as well; a click on a soloed track's Mute releases its
        solo; the last solo released gives the own mutes back."""
        self.switch(4, "mute", "track 4 muted", (1, 2, 3))
        own_mute = self.state(self.stored)
        self.switch(2, "solo", "track 2 soloed", (2,))
        self.switch(3, "solo", "track 3 soloed beside it", (2, 3))
        self.strips.shot("two-solos")
        self.switch(1, "mute", "the Mute of track 1 (solo-muted) clicked", (1, 2, 3))
        self.strips.shot("mute-solos")
        self.switch(3, "mute", "the Mute of track 3 (soloed) clicked", (1, 2))
        self.switch(2, "solo", "track 2's solo off", (1,))
        self.switch(1, "solo", "track 1's solo off: the own mutes back", (1, 2, 3))
        self.strips.shot("solos-off")
        if self.state(self.stored) != own_mute:
            job.fail("the mix after the solos is not as before them")
        self.switch(4, "mute", "track 4 unmuted", (1, 2, 3, 4))

    def pans(self):
        self.strips.type_into(3, strips.PAN_BOX, "R")
        self.strips.shot("pan-right")
        self.sides[3] = law_gains(4, 1.0)
        self.heard_after("track 4 panned right")
        self.strips.type_into(3, strips.PAN_BOX, "C")
        self.sides[3] = law_gains(4, 0.5)
        self.heard_after("track 4 panned to the centre")

    def pan_laws(self):
        """Track 4 panned "L50" (a quarter of the way), then the project's
        pan law chosen in Settings: every track heard at the law's gains
        at once, the centred ones at its centre gain; back to Equal Power
        and the centre, the mix as before, bit for bit."""
        before = self.state(self.stored)
        self.strips.type_into(3, strips.PAN_BOX, "L50")
        self.sides[3] = law_gains(4, 0.25)
        self.heard_after("track 4 panned L50")
        for downs, name, law in ((2, "-4.5 dB", 3), (1, "-6 dB", 0), (3, "-3 dB", 1), (5, "Equal Power", 4)):
            job.choose_pan_law(self.main, downs, name)
            self.sides = [law_gains(law, 0.5)] * INPUTS
            self.sides[3] = law_gains(law, 0.25)
            self.heard_after("the pan law " + name)
        self.strips.type_into(3, strips.PAN_BOX, "C")
        self.sides[3] = law_gains(4, 0.5)
        self.heard_after("track 4 panned to the centre again")
        if self.state(self.stored) != before:
            job.fail("the mix after the pan laws is not as before them")

    def first_sends(self):
        """The first send carries each track into the stereo mix: "-6"
        typed into track 2's level, track 3's switched off and on again,
        track 2's typed back to "0": each heard, the last as before, bit for
        bit."""
        before = self.state(self.stored)
        self.strips.type_into(1, SEND_1_LEVEL, "-6")
        text = self.strips.box_text(1, SEND_1_LEVEL)
        if text != "-6.0":
            job.fail("track 2's send 1 level reads %r after -6 was typed" % text)
        self.sends[1] = gain(-6)
        self.heard_after("track 2's send 1 at -6 dB")
        self.strips.strip_switch(2, SEND_1_ON, "send-1-off")
        self.sends[2] = 0.0
        self.heard_after("track 3's send 1 off")
        self.strips.strip_switch(2, SEND_1_ON, "send-1-on")
        self.sends[2] = 1.0
        self.heard_after("track 3's send 1 on again")
        self.strips.type_into(1, SEND_1_LEVEL, "0")
        self.sends[1] = 1.0
        self.heard_after("track 2's send 1 at 0 dB again")
        if self.state(self.stored) != before:
            job.fail("the mix after the sends is not as before them")

    def inserts(self):
        """Channel EQ (flat as it comes) chosen for track 1's insert 1: the
        mix as the model's, no frame later; bypassed by Ctrl on its entry
        in the inserts' list: the mix without it, bit for bit; "No Effect":
        the same."""
        self.strips.load_lit(2, "Channel EQ", "eq-loaded")
        self.insert = "Channel EQ"
        self.heard_after("Channel EQ in track 1's insert 1")
        self.strips.bypass_from_list("eq")
        self.insert = None
        self.heard_after("the Channel EQ bypassed")
        field = self.strips.popup(0, strips.INSERT_1, "eq-none-menu")
        self.strips.choose_row(field, 0, "eq-none")
        self.strips.shot("eq-removed")
        self.heard_after("the Channel EQ removed")

    def wheel(self):
        x, y = strips.at(0, strips.FADER)
        top, height = strips.span(strips.FADER)
        before = self.levels[0]
        job.activate(self.strips.mixer)
        job.run("xdotool", "mousemove", "--window", self.strips.mixer, str(x + 14), str(top + height // 2))
        time.sleep(0.3)
        for _ in range(2):
            job.run("xdotool", "click", "5")
            time.sleep(0.3)
        time.sleep(1)
        text = self.strips.box_text(0, strips.VOLUME_BOX)
        self.strips.shot("wheel")
        self.heard_after("track 1's fader wheeled down")
        print("wheel: the box reads %r, the file holds %.5f dB" % (text, self.levels[0]), flush=True)
        if not self.levels[0] < before:
            job.fail("the wheel down over track 1's fader left %.5f dB in the file (%.5f before)" %
                     (self.levels[0], before))
        if abs(float(text) - self.levels[0]) > 0.006:
            job.fail("the dB box reads %r, the file holds %.5f dB" % (text, self.levels[0]))


    def inspector_volume(self):
        """The inspector shown beside the track list (Project / Show/Hide
        Inspector), track 1 chosen, "-9" typed into its Channel section's
        volume: heard at -9 dB, the saved project holding it. Last: the
        track list then lies further right for the event readings."""
        look = inspector.Inspector.__new__(inspector.Inspector)
        look.version, look.main = self.version, self.main
        inspector.INPUTS = INPUTS
        look.show_inspector(True)
        look.open_section("Channel")
        look.type_into("Channel", inspector.VOLUME, "-9")
        inspector.shot("inspector-volume")
        self.heard_after("-9 typed into the inspector's volume of track 1")
        if self.levels[0] != -9.0:
            job.fail("the saved project holds %r dB for track 1's fader after -9 was typed in the inspector" %
                     self.levels[0])


def session(version):
    w = StripMixes(version)
    walk.record(w)
    w.files = w.read_takes()
    w.hear("the takes recorded", w.stored)
    w.open_mixer()
    for step in (w.typed_levels, w.solos, w.pans, w.pan_laws, w.first_sends, w.inserts, w.wheel, w.inspector_volume):
        began = time.monotonic()
        step()
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)
    print("%d mixdowns against the model, %d frames a step off in all" % (w.checks, w.ones), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
