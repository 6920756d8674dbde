#!/usr/bin/env python3
"""A track's pan and its send level set in the mixer window, as an engineer
sets them, and the mixdown that follows them.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input carrying the counter signal,
and drives it only through X input (xdotool; the window helpers are
mainjob.py's, the take's recording editcommands.py's, the mixdown's reading
editmixdown.py's). A track's output is a direct out of its own; its first
send carries it into the stereo mix, which the mixdown is. After every
setting the mixdown is exported and read back by libsndfile:

  a take recorded; its mixdown is the take at the centre's gain of a new
  project's pan law (Equal Power, which the project applies when it opens)
  on both sides; Devices / Mixer; "L50" typed into the strip's pan box
  (Return): the left side at cos (pi / 8), the right at sin (pi / 8) of the
  take; the pan's slider dragged past its right end
  ("R"): the left silent, the right the take itself; "Sends 1-4" chosen
  from the control strip's "Extended" box, "-6" typed into send 1's level
  box (Return, the box then reads "-6.0 dB"): the mixdown half as loud
  (-6 dB); send 1's slider dragged past its left end ("-oo dB"): the
  mixdown silent. Before the pan, the meters' hold: a first click on track
  1's meter turns it on, and the control strip's "Hold Peaks" box shows it
  ticked (it once changed with nothing showing it); a second click resets
  the meters and leaves it ticked; a click on the box turns it off.
  The boxes' pictures stay in the test's folder.
Usage: mixerlevels.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import editcommands as commands  # noqa: E402  the take's recording
import editmixdown as edits  # noqa: E402  the mixdown's reading
import mixercombo as combo  # noqa: E402  the "Extended" box and its list

INPUTS = 1
# The mixer window: the control strip (TrackMixerControlStrip) left of the
# strips; a strip is its menu strip (KPXChannelMenuStrip) over the normal
# strip (KPXChannelStripNormal), whose meter section (its view of type
# 4233) holds the pan; with an extended section that lies above both.
LEFT = 100
MENU_STRIP = 20
# Gains of a new project's pan law (Equal Power, the cosine law in single
# precision) at the centre, at L50 (a quarter of the way) and at R.
CENTRE = 0.70710677
L50 = (0.9238795, 0.38268346)
RIGHT = (0.0, 1.0)
# The control strip's "Sections" box (windowViewType), whose list's second
# row is "Expanded".
SECTIONS_BOX = (4, 380, 92, 20)
EXPANDED = 1
SEND_6DB = 10 ** (-6 / 20.0)
# A move of the pan or a level ramps in over one block at most; the
# export's first frames are left out of the comparison.
SETTLE = 4096


# The meter's ground (the skin's "#0A0B0D" behind a strip's meter, as tall
# as the fader beside it), in a column of the first strip left of its meter.
METER_GROUND_X, METER_GROUND = LEFT + 7, (10, 11, 13)


def meter_ground(picture, x=METER_GROUND_X):
    """(top, bottom) of the longest run of the meter's ground down the
    picture's column x, or None where none shows."""
    best, start = None, None
    for y in range(picture.height + 1):
        if y < picture.height and picture.at(x, y) == METER_GROUND:
            start = y if start is None else start
        elif start is not None:
            if best is None or y - start > best[1] - best[0]:
                best = (start, y)
            start = None
    return best


def meter_section_shift(picture, foot=False):
    """How far below its place in the skin (under the menu strip) the
    picture shows the first strip's meter section: its top (the pan, the
    switches) or, with foot, what the skin attaches to its bottom (the dB
    box). On a screen too low for the strips (768 pixels) their faders
    shorten, and strips still too tall show scrolled to their foot; the
    meter's ground shows where they lie. 0 where it shows none (said so)."""
    ground = meter_ground(picture)
    node, number = job.skin_template("KPXChannelMeterStrip")
    decor = next(d for d in node.iter("decor") if d.get("bgcolor") == "#0A0B0D")
    _, y, _, h = (number(v) for v in decor.get("size").split(","))
    if ground is None:
        print("NOTE: no meter ground in the mixer's picture: the skin's places taken", flush=True)
        return 0
    top = MENU_STRIP + section_top(4233)
    return ground[1] - (top + y + h) if foot else ground[0] - (top + y)


def element(template, tag, name):
    """(x, y, w, h) of the template's element of the tag and name."""
    node, number = job.skin_template(template)
    for child in node.iter(tag):
        if child.get("name") == name:
            return tuple(number(v) for v in child.get("size").split(","))
    raise RuntimeError("%s has no %s %s" % (template, tag, name))


def section_top(template_type):
    """The top of a section of the normal strip (its ChannelStripSection
    view of the type), in the strip."""
    node, number = job.skin_template("KPXChannelStripNormal")
    for view in node.iter("view"):
        if view.get("type") == str(template_type):
            return number(view.get("size").split(",")[1])
    raise RuntimeError("no section of type %d" % template_type)


class Session:
    def __init__(self, version):
        self.version = version
        self.main, self.rows, _ = commands.project_with_take(version, "Levels", INPUTS)
        self.folder = os.path.join(job.work, "Levels")
        self.alerts = job.Alerts(version)
        self.alerts.main = self.main
        self.reference = None
        self.mixer = None

    def mixdown(self):
        commands.close_alerts(self.main, self.version)
        name = job.export_mixdown(self.main, self.folder, self.alerts)
        time.sleep(0.5)
        return edits.read_mix(self.folder, name)

    def expect(self, what, left, right):
        """The next mixdown against the take at these gains on each side."""
        import numpy as np
        mix = self.mixdown()
        n = max(len(mix), len(self.reference))
        got = edits.padded(mix, n)[SETTLE:]
        take = edits.padded(self.reference, n)[SETTLE:, 0]
        expected = np.stack([take * left, take * right], axis=1)
        return edits.near(got, expected, what, slack=3)

    def picture(self, name):
        return headers.Picture(self.mixer, name)

    def strips_top(self):
        """The strips scrolled to their top, as an engineer scrolls them
        where the mixer shows them foot first (an extended section making
        them taller than a 768-pixel screen leaves): the wheel over the
        strips' row right of the strips (over the vertical bar itself each
        notch moves a range this short by one pixel). Where the strips show
        whole the wheel scrolls across, and these few strips do not move."""
        import mixerscreen as screen  # the window's content on the screen (it imports this module)
        _, _, width, height = screen.geometry(self.mixer)
        screen.wheel(self.mixer, width - 40, height // 2, 4, 5)
        time.sleep(0.5)

    def box_pixels(self, box, name):
        x, y, w, h = box
        picture = self.picture(name)
        return [picture.at(px, py) for py in range(y + 2, y + h - 2) for px in range(x + 2, x + w - 12)]

    def type_into(self, box, text, name):
        """A click into the box, the text typed, Return; fails when the box
        still shows what it did."""
        x, y, w, h = box
        before = self.box_pixels(box, name + "-before")
        job.click(self.mixer, x + w // 2 - 6, y + h // 2)
        time.sleep(0.5)
        job.run("xdotool", "type", "--delay", "120", "--", text)
        time.sleep(0.5)
        self.picture(name + "-typed")
        job.keys("Return")
        time.sleep(1)
        after = self.box_pixels(box, name)
        if sum(1 for a, b in zip(before, after) if a != b) <= 10:
            job.fail("%s: the box shows what it showed before %r was typed" % (name, text))

    def drag_past(self, slider, to_right, name):
        """The slider's handle (found in its picture) dragged past the
        slider's end."""
        x, y, w, h = slider
        picture = self.picture(name + "-before")
        row = y + h // 2
        # The handle: the lightest run across the slider's middle row.
        light = [px for px in range(x, x + w) if sum(picture.at(px, row)) > 3 * 0x40]
        start = (light[len(light) // 2] if light else x + w // 2, row)
        end = (x + w + 60 if to_right else x - 60, row)
        headers.drag(self.mixer, start, end)
        time.sleep(1)
        self.picture(name)

    def choose(self, box, row):
        """A click on the control strip's box, once its list shows a click on
        its row, and the box waited for until it reads the new choice; then
        the pointer moves on, to the control strip's ground above its first
        label. Left on the row's place it rests over the box below the
        list, whose tip shows (a window of its own, drawn in the root's
        visual: a picture of the mixer window alone reads it as a black bar
        over the strips and the "View Menu" label). With a fixed second
        between the clicks a loaded machine's list came after the row's
        click: nothing was chosen, and the mixer strips walk went on in the
        sections shown before (its click on insert 1 then fell on the
        routing section's Compressor display, whose enlarged popup opened
        over the first strips). A click on the box that opened no list in
        10 s (one the window took only to become active) is given once
        more, said so."""
        bx, by, bw, bh = box

        def box_text(name):
            picture = headers.Picture(self.mixer, name)
            return [picture.at(px, py) for py in range(by + 2, by + bh - 2) for px in range(bx + 2, bx + bw - 16)]

        before = box_text("choose-box")
        job.activate(self.mixer)
        for attempt in range(2):
            shown = job.shown_windows()
            job.click(self.mixer, bx + 36, by + bh // 2)
            # The list (every list holds four rows or more, the box's tip
            # fewer) opens below the box, or above it where the screen's
            # foot leaves too little room (a 768-pixel screen): its rows
            # are found from where it opened.
            listed = job.popup_since(shown, "the list of the box at (%d, %d)" % (bx, by),
                                     10 if attempt == 0 else 30, taller_than=4 * combo.ROW)
            if listed:
                break
            if attempt == 1:
                job.fail("the click on the box at (%d, %d) opened no list in 40 s" % (bx, by))
                return
            print("NOTE: the click on the box at (%d, %d) opened no list in 10 s; clicked once more" % (bx, by),
                  flush=True)
        time.sleep(0.3)  # drawn whole
        import mixerscreen as screen  # the window's content on the screen (it imports this module)
        ox, oy, _, _ = screen.geometry(self.mixer)
        lx, ly, lw, lh = listed[1]
        headers.Picture("root", "choose-list")
        job.click(self.mixer, lx - ox + combo.ROW_X - bx, int(ly - oy + combo.FIRST_ROW + row * combo.ROW))
        job.run("xdotool", "mousemove", "--window", self.mixer, "50", "2")
        try:
            job.wait_for("the box at (%d, %d) reading row %d of its list" % (bx, by, row),
                         lambda: sum(1 for a, b in zip(before, box_text("choose-chosen")) if a != b) > 20, 30)
        except RuntimeError as error:
            job.fail(str(error))
        time.sleep(1.5)

    def meter_hold(self):
        """A click on track 1's meter turns the hold on: the control
        strip's box shows it; the next click resets the meters, the box
        stays ticked; the box clicked turns it off."""
        box = element("TrackMixerControlStrip", "checkbox", "meterHold")
        square = (box[0], box[1], box[3], box[3])  # the tick's square at the box's left
        meter = element("KPXChannelMeterStrip", "control", "meter")
        # The meter's middle: as tall as its ground, which a low screen
        # shortens and may scroll (found in the picture).
        ground = meter_ground(self.picture("meter-place"))
        top = MENU_STRIP + section_top(4233)
        middle = (ground[0] + ground[1]) // 2 if ground else top + meter[1] + meter[3] // 2
        at = (LEFT + meter[0] + meter[2] // 2, middle)
        def tick(name):
            # The square alone: the box's title gains a focus frame once clicked.
            x, y, w, h = square
            picture = self.picture(name)
            return [picture.at(px, py) for py in range(y + 3, y + h - 3) for px in range(x + 3, x + w - 3)]

        unticked = tick("hold-before")

        def ticked(name):
            return sum(1 for a, b in zip(unticked, tick(name)) if a != b) > 10

        if ticked("hold-before-again"):
            job.fail("the Hold Peaks box changed with nothing clicked")
        for click, expect, what in ((at, True, "a first click on the meter"),
                                    (at, True, "a second click on the meter (a reset)"),
                                    ((square[0] + square[2] // 2, square[1] + square[3] // 2), False,
                                     "a click on the Hold Peaks box")):
            job.activate(self.mixer)
            job.click(self.mixer, *click)
            job.run("xdotool", "mousemove", "--window", self.mixer, "50", "2")  # no tip over the box
            name = "hold-" + what.split(" (")[0].replace(" ", "-")
            try:
                job.wait_for("the Hold Peaks box %s after %s" % ("ticked" if expect else "clear", what),
                             lambda: ticked(name) == expect, 20)
            except RuntimeError as error:
                job.fail(str(error))
        print("meter hold: on by a click on the meter, kept by the next, off by its box", flush=True)

    def run(self):
        import numpy as np
        mix = self.mixdown()
        if not np.any(mix[:, 0]) or np.abs(mix[:, 0] - mix[:, 1]).max() > 2 * edits.LSB:
            job.fail("the first mixdown is not the take alike on both sides")
        self.reference = mix / CENTRE

        self.mixer = job.menu(self.main, "dm", "Mixer")
        job.run("xdotool", "windowmove", self.mixer, "320", "60", timeout=10)
        time.sleep(1)
        job.activate(self.mixer)
        self.picture("mixer")
        self.meter_hold()

        # The pan, in the normal strip's meter section under the menu strip
        # (lower or higher on a low screen: found by the meter's ground).
        top = MENU_STRIP + section_top(4233) + meter_section_shift(self.picture("pan-place"))
        box = element("KPXChannelMeterStrip", "valuebox", "sends:slot1:panner:panX")
        slider = element("KPXChannelMeterStrip", "slider", "sends:slot1:panner:panX")
        box = (LEFT + box[0], top + box[1], box[2], box[3])
        slider = (LEFT + slider[0], top + slider[1], slider[2], slider[3])
        self.type_into(box, "L50", "pan-typed")
        self.expect("the pan typed as L50", *L50)
        job.activate(self.mixer)
        self.drag_past(slider, True, "pan-dragged")
        self.expect("the pan dragged to the right", *RIGHT)

        # Send 1's level in the extended section "Sends 1-4", above the strip.
        # "Expanded" from the "Sections" box shows the extended sections.
        self.choose(SECTIONS_BOX, EXPANDED)
        self.picture("expanded")
        self.choose(combo.BOX, combo.SENDS_1_4)
        self.strips_top()
        self.picture("sends-1-4")
        level = element("KPXChannelSendStrip14", "valuebox", "sends:slot1:volume")
        knob = element("KPXChannelSendStrip14", "slider", "sends:slot1:volume")
        level = (LEFT + level[0], level[1], level[2], level[3])
        knob = (LEFT + knob[0], knob[1], knob[2], knob[3])
        self.type_into(level, "-6", "send-typed")
        self.expect("send 1 typed as -6 dB", RIGHT[0] * SEND_6DB, RIGHT[1] * SEND_6DB)
        job.activate(self.mixer)
        self.drag_past(knob, False, "send-dragged")
        self.expect("send 1 dragged to its foot", 0.0, 0.0)

        job.activate(self.main)


def session(version):
    Session(version).run()


if __name__ == "__main__":
    job.run_window_test(session)
