#!/usr/bin/env python3
"""The mixer window's channel strips worked as an engineer works them, and
the meter bridge's faders, in the program's windows.

Runs the built program on the display it is given (scripts/xvfb-run -s
1600x1000 and -s 1366x768 in the tests) on the audio device layer's dummy
driver with 8 inputs carrying its counter signal, and drives it only
through X input (xdotool; the window helpers are mainjob.py's). A box's
text is read as
the user would copy it (a click, Ctrl+A, Ctrl+C, the clipboard read by
xclip, Escape); the channel's stored gain is read from the project file
saved by Ctrl+S:

  a new project: 8 tracks; Devices / Mixer: their 8 strips beside the
  control strip. Then on track 1's strip:
  - its fader dragged down: the handle follows, the dB box reads the new
    level and the saved project holds that gain; "-6" typed into the dB
    box (Return): the box reads "-6.00" and the handle moves up;
  - the pan dragged to the left: its box reads "L<n>", and Ctrl+S saves
    the project (the pan alone is a change);
  - its Mute switch clicked: track 1's header Mute lights; track 2's
    Solo clicked: its header's Solo lights; both clicked off again;
  - the tip over an insert that shortens a plug-in's name ("Channel
    Compressor") shows the name whole, on the screen also at the last
    strip beside its right edge;
  - insert 1's menu offers our channel processors in words, the entries
    not greyed; "Channel EQ" chosen from it: its editor opens ("Track 001:
    Ins. 1 - Channel EQ", closed by Ctrl+W) and the slot reads so; Ctrl on
    its entry in the inserts' list bypasses it (the entry grows by
    "(Bypassed)", the slot's name dims); "No Effect" chosen removes it: the slot reads as the
    empty one below it; "Channel EQ" chosen again arrives lit, not
    bypassed; bypassed once more and "Channel Compressor" chosen over it,
    that arrives lit too;
  - send 2 switched on, "Stereo" chosen as its bus from its menu, "-10"
    typed into its level (the box then reads "-10.0 dB"): Ctrl+S saves
    the project, which holds that level;
  - its output bus changed to "Out 2" from the "Output" menu: it reads as
    track 2's, and Ctrl+S saves the project (the user's output alone is a
    change; the program's routing of the tracks by position is none);
  - "Show I/O" chosen from the control strip's "Sections" box: over each
    strip its routing section with the track's "Input" menu; track 1
    monitored (Mon in the inspector beside the track list) meters its
    input; "No Bus" picked from the strip's menu: its field reads as no
    other strip's, the inspector's Input field changes and the meter goes
    dark; "In 2" picked: the field reads as track 2's, the inspector's as
    track 2's own Input, and the monitoring back with it the meter lights; "In 1"
    picked: the field, the inspector and the meter as at first;
  - the track armed in its header and recorded a few seconds: the strip's
    meter lights while the counter comes in (the bridge's is pictured);
  - "6" typed into its dB box and recorded again: its clip lamp lights and
    stays lit at -20 dB; a right-click on the meter bridge clears it there
    and in the mixer;
  On the meter bridge of the project's window: track 2's fader dragged
  down moves that track's mixer fader and its dB box with it.
  Channel EQ put in track 1's insert 1 and bypassed; saved by Ctrl+S,
  quit and started again with the project: the insert shows it dimmed
  again, and track 1's strip still reads "Out 2", as track 2's (the output the user picked is
  kept with the project; the program's routing by position gives way).
  Started once more on an interface with one output: our alert names
  track 1, its output Out 2 not there, now Out 1 (pictured).
On a screen too small for the mixer beside the headers (a laptop's
1366 x 768) the mixer goes to the screen's right edge and top, made as
tall as the screen: its faders shortened and its strips scrolled to their
foot, with "Show I/O" to their top (the routing section in sight); every place is read from the strips as drawn (the
first meter's ground), and the meter bridge's strips from their width.
On a screen narrower than the eight strips (1024 x 768: the mixer as wide
as the screen, over the project window's headers) the last strip is
reached as a user reaches it, by clicks on the horizontal bar's trough
beside its handle (the strips' offset read from their meters' ground) for
its fader and its insert's tip, and scrolled back; the project window is
brought in front to read its headers' switches.
The "gestures" part, on its own:
  - track 1's Mon clicked in its strip (beside the "Output" caption):
    its header's Mon lights with it, and goes out with it again; the same
    with its Rec and the header's Rec;
  - tracks 1 and 2 selected in their headers (a click, a Shift+click):
    track 1's fader dragged down takes track 2's with it, as many dB;
    dragged again with Alt held, track 1's moves alone (Alt suspends the
    link; the display's window manager is run without its Alt+drag for
    this); Alt released, a drag up takes track 2 along again;
  - track 3's fader: the wheel down three notches lowers it a little, up
    two raises it; a Shift drag moves it a tenth as far as a plain drag;
    Ctrl+click on its handle puts it back to 0 dB; typed into its dB box:
    "-12dB" reads "-12.00", "abc" is refused (told once) and leaves it,
    "100" stops at the top "6.02", "-inf" and "-200" read "-oo", "+3"
    "3.00"; its pan box: "R30", "L200" (the left end "L"), "C".
Every state is pictured (the pictures stay in the test's folder).
Three parts, each a CTest display test of its own, run side by side:
"controls" (the fader, the pan, the inserts, the sends and the output),
"routing" (the output, the input menu, the meters, the bridge and the
restarts) and "gestures" (linked faders, the fader's gestures, typed
levels); with no part named, the first two, the whole walk before:
  scripts/xvfb-run -s 1600x1000 python3 program/display/mixerstrips.py PROGRAM [PART]
(VD_DISPLAY_PICTURES=folder keeps the pictures.)
Usage: mixerstrips.py PROGRAM [controls|routing|gestures]
"""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures and the drags
import transportkeys  # noqa: E402  the dummy driver's settings
import editcommands as commands  # noqa: E402  the recording's stop
import mixerscreen as screen  # noqa: E402  the window's place on the screen
import mixerlevels as levels  # noqa: E402  the control strip's boxes
import trackinfowalk as inspector  # noqa: E402  the inspector's places
import mixerwindow  # noqa: E402  whether a window shows
import toolwalk  # noqa: E402  the window manager without Alt+drag

INPUTS = 8
# The mixer window in its first ("Normal") sections: the control strip
# (100 wide), then one strip of 120 per channel, each its menu strip (20
# high) over the normal strip (KPXChannelStripNormal: the EQs, the inserts
# at 198, the sends at 314, the meter section at 422).
LEFT, STRIP, MENU = 100, 120, 20
INSERTS, SENDS, METERS = MENU + 198, MENU + 314, MENU + 422
# In a strip (KPXChannelInsertStrip, KPXChannelSendStrip18,
# KPXChannelMeterStrip): (x, y) of a control's middle from the strip's left
# and the window's top.
INSERT_1 = (60, INSERTS + 30)
INSERT_LIST = (104, INSERTS + 9)
SEND_2_ON = (16, SENDS + 76)
SEND_2_BUS = (71, SENDS + 76)
SEND_2_LEVEL = (86, SENDS + 96)
OUTPUT_BUS = (60, METERS + 30)
PAN_SLIDER = (32, METERS + 46, 44, 16)
PAN_BOX = (96, METERS + 54)
def meter_strip(tag, name):
    """(x, y, w, h) of the meter section's control from the strip's left
    and the window's top, as the skin places it."""
    x, y, w, h = levels.element("KPXChannelMeterStrip", tag, name)
    return x, METERS + y, w, h


FADER = meter_strip("slider", "volume")
VOLUME_BOX = (40, METERS + 297)
METER = meter_strip("control", "meter")
# The strip's Mute and Solo switches, between the pan and the meter, and
# the clip lamp over the meter.
MUTE, SOLO = meter_strip("switch", "mute"), meter_strip("switch", "solo")
CLIP = meter_strip("bitmapdisplay", "clip")
# A track's record arm and monitoring in the row of the "Output" caption.
RECORD, MONITOR = meter_strip("switch", "recordEnable"), meter_strip("switch", "monitor")
# "Show I/O" (the control strip's "Sections" box, its fourth row) puts
# the routing section (KPXChannelExtraLogoStrip, 66 high) above the menu
# strip: the name, then the waveform section (KPXChannelWaveformStrip at
# 24) with the track's "Input" menu.
SHOW_IO, ROUTING = 3, 66
INPUT_BUS = (60, 24 + 30)
ROUTING_PLACES = (INPUT_BUS,)
# The meter bridge (MeterBridgeStrip, 200 wide each unless the window is
# too narrow) along the project window's foot: its fader 168 from a whole
# strip's left, 28 wide.
BRIDGE_STRIP, BRIDGE_FADER = 200, (168, 28)


# Where the strips stand in the window as it is drawn now (measure()): a
# screen lower than the strips shortens their meters and faders (what lies
# below them moves up by as much) and then scrolls them, cutting their top
# off; the routing section "Show I/O" puts on top moves the rest down.
# moved: how far the strip's meter lies below its place in the skin's
# normal strip; shortened: how much shorter the meter and the fader are.
# offset: how far the strips are scrolled to the left, where the window is
# narrower than they are (a 1024-pixel screen shows 7 of the 8 whole: the
# horizontal bar below them brings the last one in).
layout = {"moved": 0, "shortened": 0, "offset": 0}
# The meter's ground ("#0A0B0D") reaches 2 pixels past the meter's ends,
# and begins 6 pixels right of its strip's left edge.
GROUND = (10, 11, 13)
GROUND_LEFT = levels.METER_GROUND_X - 1 - LEFT
METER_FOOT = METER[1] + METER[3]
# The horizontal bar along the window's foot (15 high): its handle's colour.
BAR_HANDLE = (90, 97, 108)


def at(strip, place):
    y = place[1] + layout["moved"]
    if place in ROUTING_PLACES:
        y -= ROUTING
    elif place[1] > METER_FOOT:
        y -= layout["shortened"]
    return LEFT + STRIP * strip + place[0] - layout["offset"], y


def strips_offset(picture):
    """How far the strips are scrolled to the left, read from the left
    edges of their meters' ground (each strip's first ground column, the
    pixel left of it another colour, down the meter); None where no offset
    within a strip's width fits every strip in sight (the window never
    scrolls them by as much: it is at most a strip narrower than they are)."""
    top = METER[1] - 2 + layout["moved"]
    length = METER[3] + 4 - layout["shortened"]
    rows = (top + 1, top + length // 2, top + length - 2)
    fits = []
    for offset in range(STRIP):
        edges = [LEFT + STRIP * i + GROUND_LEFT - offset for i in range(INPUTS)]
        edges = [x for x in edges if LEFT < x < picture.width - screen.SCROLL_BAR]
        if edges and all(picture.at(x, y) == GROUND and picture.at(x - 1, y) != GROUND
                         for x in edges for y in rows):
            fits.append(offset)
    return fits[0] if len(fits) == 1 else None


def bar_handle(picture):
    """(left, right) of the horizontal bar's handle along the window's foot,
    or None where the strips fit the window and no bar shows."""
    y = picture.height - 8
    xs = [x for x in range(LEFT, picture.width) if picture.at(x, y) == BAR_HANDLE]
    return (xs[0], xs[-1] + 1) if len(xs) > 30 and xs[-1] - xs[0] + 1 == len(xs) else None


def span(place):
    """(top, height) of the meter's or the fader's column as drawn now."""
    return place[1] + layout["moved"], place[3] - layout["shortened"]


def measure(picture):
    """The layout read from the first strip's meter ground (its column at
    the meter's left; a quiet meter draws no level over it). False where
    no ground shows."""
    x = at(0, METER)[0] + 1
    top = length = 0
    for y in range(picture.height):
        if picture.at(x, y) == GROUND:
            if length == 0:
                top = y
            length += 1
        elif length > 20:
            break
        else:
            length = 0
    if length <= 20:
        return False
    layout["moved"] = top - (METER[1] - 2)
    layout["shortened"] = (METER[3] + 4) - length
    return True


def shown_size(wid):
    """(width, height) of the part of the window on the screen: the size of
    its picture."""
    x, y, w, h = screen.geometry(wid)
    width, height = [int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split()]
    return (min(x + w, width) - max(x, 0), min(y + h, height) - max(y, 0))


def stored_volumes(data):
    """Each "Volume"'s "AnchorValue" in a project file's bytes, in the
    file's order: the channels' faders (dB) and sends."""
    found = []
    for match in re.finditer(rb"\x07Volume\x00", data):
        anchor = data.find(b"AnchorValue\x00", match.end(), match.end() + 200)
        if anchor > 0:
            start = anchor + len(b"AnchorValue\x00") + 2
            found.append(struct.unpack(">d", data[start:start + 8])[0])
    return found


def copied_text(wid, x, y, clicks=1):
    """The text of the field at the point of the window, copied out as a
    user would copy it: clicked there (a double click for a field that a
    click only selects), Ctrl+A, Ctrl+C, the clipboard read by xclip once
    it took the copy (job.copied), Escape."""
    def copy():
        job.activate(wid)
        job.run("xdotool", "mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.2)  # the pointer is there before the button goes down
        job.run("xdotool", "click", "--repeat", str(clicks), "--delay", "80", "1")
        time.sleep(0.55)
        job.keys("ctrl+a", "ctrl+c")

    text = job.copied(copy, "the field at %d,%d" % (x, y))
    job.keys("Escape")
    time.sleep(0.3)
    return text


class Session:
    def __init__(self, version):
        self.version = version
        home = os.path.join(job.work, "home")
        transportkeys.settings(home, INPUTS)
        headers.INPUTS = INPUTS  # the track headers the inspector's walk counts
        env = job.dummy_environment(home, "vd-mixerstrips-none")
        self.program = job.start_program(env)
        self.main = job.wait_for("the main window", lambda: job.main_window_of(version))
        self.folder = os.path.join(job.work, "Strips")
        os.makedirs(self.folder)
        job.new_project(self.main, self.folder)
        job.wait_for("the project's title", lambda: job.titled(self.main, version + " - Strips"))
        self.mixer = None

    # --- Looking and reading -------------------------------------------------
    def project_file(self):
        """The project's file: its folder's name and ".vxpr" in the folder."""
        return os.path.join(self.folder, os.path.basename(self.folder) + ".vxpr")

    def picture(self, name, wid=None):
        return headers.Picture(wid or self.mixer, name)

    def shot(self, name):
        job.screen_picture(name + ".png")

    def box_text(self, strip, place, wid=None):
        """The text of a value box, copied out as a user would copy it."""
        return copied_text(wid or self.mixer, *at(strip, place))

    def type_into(self, strip, place, text):
        x, y = at(strip, place)
        job.activate(self.mixer)
        job.click(self.mixer, x, y)
        time.sleep(0.3)
        job.keys("ctrl+a")
        job.run("xdotool", "type", "--delay", "100", "--", text)
        time.sleep(0.3)
        job.keys("Return")
        time.sleep(1)

    def handle_row(self, picture, left, top, height):
        """The row of the white line across a fader's handle, None when no
        handle shows in the fader's column."""
        for y in range(top, min(top + height, picture.height)):
            if sum(1 for x in range(left, left + 28) if min(picture.at(x, y)) > 200) >= 18:
                return y
        return None

    def fader_row(self, name, strip=0):
        x, _ = at(strip, FADER)
        return self.handle_row(self.picture(name), x, *span(FADER))

    def saved_project(self, limit=20):
        """The project saved by Ctrl+S (waited for while it changes), its bytes."""
        job.activate(self.main)
        path = self.project_file()
        before = os.path.getmtime(path)
        job.keys("ctrl+s")
        try:
            job.wait_for("the project saved", lambda: os.path.getmtime(path) != before, limit)
        except RuntimeError:
            return None
        time.sleep(0.5)
        return open(path, "rb").read()

    def save_pending(self):
        """Whatever is not saved yet saved, so that the next save is the
        next change's own. With nothing to save Ctrl+S writes nothing, so
        the wait for the file is short (a save is written within a second)."""
        self.saved_project(5)

    def stored_gains(self):
        """The levels in dB the saved project holds for its channels' faders
        and sends (each "Volume"'s "AnchorValue")."""
        job.activate(self.main)
        path = self.project_file()
        before = os.path.getmtime(path)
        job.keys("ctrl+s")
        try:
            job.wait_for("the project saved", lambda: os.path.getmtime(path) != before, 20)
        except RuntimeError:
            pass  # unchanged since the last save: the file stays as it was
        time.sleep(0.5)
        return stored_volumes(open(path, "rb").read())

    def expect_stored(self, what, level):
        gains = self.stored_gains()
        if not any(abs(g - level) < 0.011 for g in gains):
            job.fail("%s: the saved project holds no gain of %.2f dB (%s)" % (what, level,
                                                                               ", ".join("%.2f" % g for g in gains)))

    def popup(self, strip, place, name):
        """The menu of a menu field opened; (x, y) of its top left on the
        screen (below the field), the screen pictured. The menu is waited
        for where it opens: a click a loaded machine's window took only to
        become active opened none, and is given once more (said so)."""
        x, y = at(strip, place)
        ox, oy, _, _ = screen.geometry(self.mixer)

        def below():
            picture = headers.Picture("root", name + "-below")
            top, bottom = oy + y + 12, min(picture.height, oy + y + 60)
            left, right = max(0, ox + x - 10), min(picture.width, ox + x + 150)
            return b"".join(picture.pixels[3 * (row * picture.width + left):3 * (row * picture.width + right)]
                            for row in range(top, bottom))

        closed = below()
        for attempt in range(2):
            job.activate(self.mixer)
            job.click(self.mixer, x, y)
            try:
                job.wait_for("the menu of %s open" % name, lambda: below() != closed, 10)
                break
            except RuntimeError:
                if attempt == 0:
                    print("NOTE: the click on %s opened no menu in 10 s; clicked once more" % name, flush=True)
        time.sleep(0.3)  # drawn whole
        self.shot(name)
        return ox + x, oy + y

    def place_mixer(self):
        """The mixer moved right of the track list's headers and the
        inspector, below the transport bar, where the screen has room for
        all of it; on a smaller screen (a laptop's) to the screen's right
        edge and top, made as tall as the screen, as a user makes room for
        its strips there. Then its layout read (measure)."""
        width, height = [int(v) for v in job.run("xdotool", "getdisplaygeometry").stdout.split()]
        _, _, w, h = screen.geometry(self.mixer)
        x, y = 470, 90
        if x + w + 4 > width or y + h + 30 > height:
            x, y = max(0, width - w - 4), 0
            # (A mixer opened again with the project keeps the height
            # given it before.)
            if h < height - 60:
                job.run("xdotool", "windowsize", self.mixer, str(w), str(height - 30), timeout=10)
                job.wait_for("the mixer made taller", lambda: screen.geometry(self.mixer)[3] > h, 10)

        def moved():
            # Asked again while the window is not there: a window the
            # program was still fitting to its new height kept its place.
            if abs(screen.geometry(self.mixer)[0] - x) <= 12:
                return True
            job.run("xdotool", "windowmove", self.mixer, str(x), str(y), timeout=10)
            time.sleep(0.5)
            return False
        job.wait_for("the mixer moved", moved, 20)
        self.remeasure()

    def remeasure(self, changing=False):
        """The mixer in front and its strips' layout read from its picture
        (waited for while a new layout is drawn; with changing, until the
        meters stand elsewhere than before)."""
        before = layout["moved"]
        last = [None]

        def drawn():
            # Read only from the mixer while it is the active window, and
            # only when two pictures in a row agree: on a loaded machine a
            # menu left open by a late key (its grab keeps the mixer from
            # becoming active) or a window still being moved and fitted
            # showed the main window's meter bridge there, whose meter
            # ground was taken for the strips'.
            active = lambda: job.run("xdotool", "getactivewindow").stdout.strip() == self.mixer
            if not active():
                job.activate(self.mixer)
                if not active():
                    job.keys("Escape")  # a menu's grab keeps it from being activated
                last[0] = None
                return False
            seen = (layout["moved"], layout["shortened"]) if measure(self.picture("layout")) else None
            agreed = seen is not None and seen == last[0]
            last[0] = seen
            return agreed and (not changing or layout["moved"] != before)
        job.wait_for("the mixer's strips drawn", drawn, 30)
        print("mixer strips: meter %+d, shortened by %d" % (layout["moved"], layout["shortened"]), flush=True)

    # --- The walk -------------------------------------------------------------
    def scroll_strips(self, last):
        """The strips scrolled as far as they go to the right (last) or back
        to the left, as a user reaches a strip the window is too narrow
        for: clicks on the horizontal bar's trough beside its handle (a
        page each), until the strips stand still; their offset read from
        the picture after each. False (a failure told) where it cannot be
        read. A window the strips fit has no bar: nothing to scroll."""
        for clicks in range(10):
            job.activate(self.mixer)
            job.run("xdotool", "mousemove", "--window", self.mixer, str(LEFT // 2), "8")
            time.sleep(0.3)
            picture = self.picture("scrolled-%s-%d" % ("last" if last else "first", clicks))
            handle = bar_handle(picture)
            if handle is None:
                layout["offset"] = 0
                return True
            offset = strips_offset(picture)
            if offset is None:
                job.fail("the strips' scroll offset cannot be read from the mixer's picture")
                return False
            moved = offset != layout["offset"]
            layout["offset"] = offset
            if (not last and offset == 0) or (clicks and not moved):
                return True
            x = handle[1] + 8 if last else handle[0] - 8
            job.click(self.mixer, x, picture.height - 8)
            time.sleep(0.5)
        job.fail("the strips did not stop scrolling %s" % ("to the right" if last else "back"))
        return False

    def faders_shown(self, picture, strips):
        """The row of each strip's fader handle where it shows whole in the
        picture (None where it does not)."""
        return [self.handle_row(picture, at(i, FADER)[0], *span(FADER))
                if LEFT <= at(i, FADER)[0] and at(i, FADER)[0] + 28 <= picture.width else None for i in strips]

    def run(self, steps):
        self.mixer = job.menu(self.main, "dm", "Mixer")
        self.place_mixer()
        self.shot("mixer")
        picture = self.picture("strips")
        handles = self.faders_shown(picture, range(INPUTS))
        if None in handles:
            # The strips the window is too narrow for brought in by its
            # horizontal bar: then every one shows its fader, and back.
            print("the strips' faders in sight: %s; the strips scrolled to the last" % handles, flush=True)
            if self.scroll_strips(True):
                self.shot("strips-scrolled")
                scrolled = self.faders_shown(self.picture("strips-scrolled"), range(INPUTS))
                handles = [a if a is not None else b for a, b in zip(handles, scrolled)]
                self.scroll_strips(False)
        if None in handles:
            job.fail("not every one of the 8 strips shows its fader: %s" % handles)
        self.first_handle = handles[0]
        for step in steps:
            began = time.time()
            getattr(self, step)()
            print("%s: %.0f s" % (step, time.time() - began), flush=True)
        if steps[-1] != "output_gone":
            job.activate(self.main)
            job.menu_quit(self.main, self.program)

    def fader(self):
        row = self.first_handle

        # 70 pixels of the whole fader's travel (a fader a low screen
        # shortened goes as far on its scale by fewer).
        x, _ = at(0, FADER)
        down = 70 * span(FADER)[1] // FADER[3]
        headers.drag(self.mixer, (x + 14, row), (x + 14, row + down))
        time.sleep(1)
        dragged = self.fader_row("fader-dragged")
        text = self.box_text(0, VOLUME_BOX)
        self.shot("fader-dragged")
        print("fader dragged: handle %s -> %s, the box reads %r" % (row, dragged, text), flush=True)
        if dragged is None or dragged <= row + down * 4 // 7:
            job.fail("the fader's handle did not follow the drag (%s, then %s)" % (row, dragged))
        try:
            level = float(text)
        except ValueError:
            job.fail("the dB box reads %r after the fader's drag" % text)
            level = None
        if level is not None:
            if not -40 < level < -3:
                job.fail("the dB box reads %s dB after the fader was dragged %d pixels down" % (text, down))
            self.expect_stored("the fader dragged", level)

        self.type_into(0, VOLUME_BOX, "-6")
        typed = self.fader_row("fader-typed")
        text = self.box_text(0, VOLUME_BOX)
        self.shot("fader-typed")
        print("-6 typed: handle %s, the box reads %r" % (typed, text), flush=True)
        if text != "-6.00":
            job.fail("the dB box reads %r after -6 was typed" % text)
        if typed is None or dragged is None or not row < typed < dragged:
            job.fail("the fader's handle is not between 0 dB and the dragged level after -6 (%s)" % typed)
        self.expect_stored("-6 typed into the dB box", -6.0)

    def pan(self):
        # The project saved before, so that the save after is the pan's own.
        self.save_pending()
        job.activate(self.mixer)
        time.sleep(0.5)
        x, y, w, h = PAN_SLIDER
        left, y = at(0, (x, y))
        headers.drag(self.mixer, (left + w // 2, y + h // 2), (left - 40, y + h // 2))
        time.sleep(1)
        text = self.box_text(0, PAN_BOX)
        self.shot("pan-dragged")
        print("pan dragged: %r" % text, flush=True)
        if not re.fullmatch(r"L\d*", text):
            job.fail("the pan box reads %r after the pan was dragged to the left" % text)
        # The pan moved alone is a change Ctrl+S saves (it once left nothing
        # to save, and Quit asked nothing).
        if self.saved_project() is None:
            job.fail("Ctrl+S saved nothing after the pan was dragged alone")

    def strip_switch(self, strip, switch, name):
        """A click on the strip's switch; the colour of its middle before
        and after (waited for while it changes)."""
        x, y, w, h = switch
        left, _ = at(strip, (x, y))
        middle = (left + 3, y + h // 2)
        job.activate(self.mixer)  # in front: the picture before is the mixer's
        before = self.picture(name + "-before").at(*middle)
        job.click(self.mixer, left + w // 2, y + h // 2)
        try:
            job.wait_for("the strip's %s switch to change" % name,
                         lambda: self.picture(name).at(*middle) != before, 20)
        except RuntimeError:
            job.fail("track %d's %s switch in the mixer did not change at its click" % (strip + 1, name))
        self.shot(name)

    def covers_headers(self):
        """Whether the mixer lies over the project window's track headers (a
        screen too narrow for both side by side: the mixer as wide as it)."""
        x, y, _, h = screen.geometry(self.main)
        mx, my, mw, mh = screen.geometry(self.mixer)
        return mx < x + headers.PROBE_X + 30 and my < y + h and my + mh > y

    def header_lit(self, index, switch):
        """The colour of track index's header switch (trackheaders' place):
        where the mixer covers the headers, the project's window brought in
        front to look at them, as a user looks behind the mixer."""
        if self.covers_headers():
            job.activate(self.main)
        picture = headers.Picture(self.main, "headers-switches")
        rows = picture.rows()
        if len(rows) <= index:
            return None
        x, y, _, _ = switch
        return picture.at(x + 3, rows[index][0] + y + 3)

    def mute_solo(self):
        # Track 1's strip muted, track 2's soloed, from the mixer: each
        # track's header switch lights with it, and both go out again.
        states = []
        for strip, switch, header, name in ((0, MUTE, headers.MUTE_SWITCH, "mute"),
                                            (1, SOLO, headers.SOLO_SWITCH, "solo")):
            before = self.header_lit(strip, header)
            self.strip_switch(strip, switch, name)
            try:
                job.wait_for("track %d's header %s lit" % (strip + 1, name),
                             lambda: self.header_lit(strip, header) != before, 20)
            except RuntimeError:
                job.fail("track %d's %s from the mixer did not light its header's switch" % (strip + 1, name))
            states.append((strip, switch, name))
        job.screen_picture("mute-solo.png")
        for strip, switch, name in reversed(states):
            self.strip_switch(strip, switch, name + "-off")
        print("mute and solo switched in the mixer and back", flush=True)

    def record_monitor(self):
        # Track 1's strip monitored, from the mixer: its header's Mon
        # lights with it (the same value) and goes out with it again; then
        # the same with its record arm and the header's Rec (arming also
        # monitors the input, so Mon is switched first, unarmed).
        monitor = (headers.RECORD_SWITCH[0] + 40,) + headers.RECORD_SWITCH[1:]
        for switch, header, name in ((MONITOR, monitor, "monitor"), (RECORD, headers.RECORD_SWITCH, "record")):
            before = self.header_lit(0, header)
            self.strip_switch(0, switch, name)
            try:
                job.wait_for("track 1's header %s lit" % name, lambda: self.header_lit(0, header) != before, 20)
            except RuntimeError:
                job.fail("track 1's %s switch in the mixer did not light its header's" % name)
            job.screen_picture(name + "-on.png")
            self.strip_switch(0, switch, name + "-off")
            try:
                job.wait_for("track 1's header %s out" % name, lambda: self.header_lit(0, header) == before, 20)
            except RuntimeError:
                job.fail("track 1's %s switch in the mixer clicked off left its header's lit" % name)
        print("record arm and monitoring switched in the mixer and back", flush=True)

    def menu_row(self, field, n):
        """(x, y) on the screen of the n-th row of the menu a field of strip 1
        pops up below itself (rows of about 25 from 27 below the field's
        middle)."""
        return field[0], field[1] + 27 + 25 * n

    def choose_row(self, field, n, name):
        x, y = self.menu_row(field, n)
        self.shot(name)
        job.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.6)
        headers.Picture("root", name + "-row")
        job.run("xdotool", "click", "1")
        time.sleep(1.5)

    def row_lit(self, picture, x, y):
        """Whether a menu row is drawn in the selection blue at the point."""
        return any(b > 150 and b > r + 60 for r, g, b in (picture.at(x - 40 + dx, y) for dx in range(0, 80, 4)))

    def slot_text_width(self, name, place):
        """How wide the lit text of a strip-1 field is (its words drawn)."""
        picture = self.picture(name)
        x, y = at(0, place)
        xs = [px for px in range(x - 54, x + 54) for py in range(y - 6, y + 6) if min(picture.at(px, py)) > 170]
        return max(xs) - min(xs) if xs else 0

    def inserts(self):
        # The slot's menu: "No Effect", then our processors in name order
        # ("Channel Compressor", "Channel EQ", "Input Filter"), each lit
        # under the pointer (not greyed). "Channel EQ" chosen.
        field = self.popup(0, INSERT_1, "insert-menu")
        x, y = self.menu_row(field, 2)
        job.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(0.6)
        if not self.row_lit(headers.Picture("root", "insert-menu-eq"), x, y):
            job.fail("the insert menu's row under the pointer is not lit (greyed entries?)")
        job.run("xdotool", "click", "1")
        time.sleep(2)
        self.editor("Track 001: Ins. 1 - Channel EQ")
        self.shot("insert-loaded")
        if self.slot_text_width("insert-loaded", INSERT_1) < 40:
            job.fail("insert 1 shows no plug-in's name after Channel EQ was chosen")
        # The inserts' list names it; Ctrl on its entry bypasses it, and the
        # list says so (a longer entry); the strip's slot dims.
        self.bypass_from_list("insert")
        # "No Effect" removes it: the slot reads "No Effect" again.
        field = self.popup(0, INSERT_1, "insert-menu-again")
        self.choose_row(field, 0, "insert-menu-none")
        self.shot("insert-removed")
        if not self.same_field(self.picture("insert-removed"), INSERT_1, (INSERT_1[0], INSERT_1[1] + 22)):
            job.fail("insert 1 does not read as the empty slot below it (No Effect) after No Effect was chosen")
        self.popup(0, INSERT_LIST, "insert-list-empty")
        job.keys("Escape")

    def bypass_from_list(self, name):
        """Ctrl on insert 1's entry in the inserts' list: the entry grows by
        "(Bypassed)" and the strip's slot dims (pictured as NAME-...)."""
        listed = self.popup(0, INSERT_LIST, name + "-list")
        entry = (listed[0] + 60, listed[1] + 26)
        before = self.lit_count(headers.Picture("root", name + "-list-picture"), entry)
        job.run("xdotool", "mousemove", str(entry[0]), str(entry[1]))
        time.sleep(0.4)
        job.run("xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl")
        time.sleep(1)
        self.popup(0, INSERT_LIST, name + "-bypassed")
        after = self.lit_count(headers.Picture("root", name + "-bypassed-picture"), entry)
        job.keys("Escape")
        print("the inserts' list entry: %d pixels lit, bypassed %d" % (before, after), flush=True)
        if after < before + 60:
            job.fail("the inserts' list does not say the insert is bypassed (%d, then %d pixels lit)" % (before, after))
        # The strip's slot says it too: its name dimmed (no longer lit).
        time.sleep(0.4)
        self.shot(name + "-bypassed-strip")
        if self.slot_text_width(name + "-bypassed-strip", INSERT_1) >= 40:
            job.fail("insert 1 looks as before after it was bypassed (its name not dimmed)")

    def load_lit(self, row, plugin, name):
        """The plug-in in the given row of insert 1's menu chosen: its editor
        opens and closes, and the slot shows its name lit, not bypassed."""
        field = self.popup(0, INSERT_1, name + "-menu")
        self.choose_row(field, row, name + "-choice")
        self.editor("Track 001: Ins. 1 - " + plugin)
        self.shot(name)
        if self.slot_text_width(name, INSERT_1) < 40:
            job.fail("insert 1 shows %s dimmed (bypassed) or not at all after it was chosen" % plugin)

    def bypass_goes(self):
        # The bypass was the plug-in's: after the bypassed EQ went ("No
        # Effect", the step before), a new Channel EQ arrives lit; bypassed
        # and replaced directly by Channel Compressor, that arrives lit too.
        # "No Effect" then leaves the slot empty for the tips.
        self.load_lit(2, "Channel EQ", "bypass-new-eq")
        self.bypass_from_list("bypass-eq")
        self.load_lit(1, "Channel Compressor", "bypass-replaced")
        field = self.popup(0, INSERT_1, "bypass-none-menu")
        self.choose_row(field, 0, "bypass-none")

    def tip_over(self, strip, place, name):
        """The pointer rested on a field of a strip: the screen pictured
        with the tip that shows; (x, y, width, height) of the tip's window
        on the screen, or None where none shows."""
        job.activate(self.mixer)
        x, y = at(strip, place)
        job.run("xdotool", "mousemove", "--window", self.mixer, str(x), str(y - 12))
        time.sleep(0.3)
        job.run("xdotool", "mousemove", "--window", self.mixer, str(x), str(y))
        tips = []
        for _ in range(10):
            time.sleep(0.4)
            tips = screen.messages()
            if tips:
                break
        # The screen as it shows with the pointer resting there (the walk's
        # pictures park the pointer first, and the tip goes).
        job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)
        job.run("xdotool", "mousemove", "--window", self.mixer, str(LEFT // 2), "8")
        time.sleep(0.5)
        return tips[0] if tips else None

    def tips(self):
        # "Channel Compressor" in track 1's insert 1 and in the last
        # strip's, next to the screen's right edge: the tip under the
        # resting pointer shows on the screen, whole (pictured:
        # tip-insert-1.png, -8.png). The strip's inserts draw the built-in
        # names whole, so the tip is the drag's help alone, as over an
        # empty insert ("No Effect"); a name the field shortens adds itself
        # whole before the help (the menu control's tests, where a field
        # is narrow enough to shorten it).
        width = int(job.run("xdotool", "getdisplaygeometry").stdout.split()[0])
        for strip in (0, INPUTS - 1):
            if strip == INPUTS - 1:
                self.scroll_strips(True)  # the last strip in sight where the window is narrower
            empty = self.tip_over(strip, (INSERT_1[0], INSERT_1[1] + 22), "tip-empty-insert-%d" % (strip + 1))
            field = self.popup(strip, INSERT_1, "tip-insert-menu-%d" % (strip + 1))
            self.choose_row(field, 1, "tip-insert-compressor-%d" % (strip + 1))
            self.editor("Track %03d: Ins. 1 - Channel Compressor" % (strip + 1))
            tip = self.tip_over(strip, INSERT_1, "tip-insert-%d" % (strip + 1))
            print("insert 1 of strip %d: its tip at %s, over an empty insert %s" % (strip + 1, tip, empty),
                  flush=True)
            if tip is None or empty is None:
                job.fail("no tip shows over strip %d's inserts (%s, empty %s)" % (strip + 1, tip, empty))
            elif tip[0] < 0 or tip[0] + tip[2] > width:
                job.fail("strip %d's insert tip (%d, %d, %d x %d) is cut (screen %d wide)" % (strip + 1, *tip, width))
            elif tip[2:] != empty[2:]:
                print("NOTE: strip %d's insert tip (%d x %d) is not the empty insert's: the field shortened"
                      " the name and its tip names it" % (strip + 1, tip[2], tip[3]), flush=True)
            field = self.popup(strip, INSERT_1, "tip-insert-menu-again-%d" % (strip + 1))
            self.choose_row(field, 0, "tip-insert-none-%d" % (strip + 1))
        self.scroll_strips(False)

    def lit_count(self, picture, entry):
        """How many light (text) pixels a menu entry shows around the point."""
        x, y = entry
        return sum(1 for px in range(x - 70, x + 200) for py in range(y - 6, y + 6)
                   if 0 <= px < picture.width and min(picture.at(px, py)) > 170)

    def same_field(self, picture, first, second, strips=(0, 0)):
        """Whether two fields of strips show the same pixels (the same words)."""
        (x1, y1), (x2, y2) = at(strips[0], first), at(strips[1], second)
        return all(picture.at(x1 + dx, y1 + dy) == picture.at(x2 + dx, y2 + dy)
                   for dx in range(-50, 50) for dy in range(-6, 6))

    def editor(self, name):
        """The editor the loaded plug-in opens (its title the track's insert
        and the plug-in's name), pictured and closed again."""
        try:
            wid = job.wait_for("the plug-in's editor", lambda: job.window(name), 15)
        except RuntimeError:
            shown = [job.title_of(w) for w in job.search("--onlyvisible", "--name", ".+")]
            job.fail("no editor %r opened after the plug-in was chosen (windows: %s)" % (name, shown))
            return
        time.sleep(1)
        self.shot("insert-editor")
        job.activate(wid)
        job.keys("ctrl+w")
        try:
            job.wait_for("the editor closed", lambda: not job.window(name), 10)
        except RuntimeError:
            job.fail("the plug-in's editor did not close on Ctrl+W")
        job.activate(self.mixer)

    def sends(self):
        # Send 2 switched on, "Stereo" (under "Outputs") chosen as its bus,
        # -10 dB typed as its level; the project saved before, so that the
        # save after is the send's own.
        self.save_pending()
        job.activate(self.mixer)
        job.click(self.mixer, *at(0, SEND_2_ON))
        time.sleep(1)
        self.shot("send-on")
        field = self.popup(0, SEND_2_BUS, "send-bus-menu")
        x, y = self.menu_row(field, 1)
        job.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(1)
        job.run("xdotool", "mousemove", str(x + 120), str(y))
        job.run("xdotool", "mousemove", str(x + 120), str(y + 50))
        time.sleep(1)
        headers.Picture("root", "send-bus-outputs")
        job.run("xdotool", "click", "1")
        time.sleep(1.5)
        self.shot("send-bus-chosen")
        self.type_into(0, SEND_2_LEVEL, "-10")
        text = self.box_text(0, SEND_2_LEVEL)
        self.shot("send-level")
        print("send 2 level: %r" % text, flush=True)
        if text not in ("-10.0", "-10.0 dB"):
            job.fail("send 2's level box reads %r after -10 was typed" % text)
        # The send's level is a change Ctrl+S saves (a send's level alone once
        # left nothing to save): stored as its gain, -10 dB.
        data = self.saved_project()
        if data is None:
            job.fail("Ctrl+S saved nothing after send 2's level was typed")
        else:
            levels = [struct.unpack(">d", data[m.end():m.end() + 8])[0]
                      for m in re.finditer(rb"Volume\x00\x00\x04", data)]
            if not any(abs(v - 10 ** (-10 / 20.0)) < 1e-4 for v in levels):
                job.fail("the saved project holds no send level of -10 dB (%s)" % levels)

    def output(self):
        # "Out 2" from the "Output" menu ("No Bus", "Out 1", "Out 2", ...).
        # The project saved before, so that the save after is the output's own.
        self.save_pending()
        before = self.slot_text_width("output-before", OUTPUT_BUS)
        field = self.popup(0, OUTPUT_BUS, "output-menu")
        self.choose_row(field, 2, "output-menu-out2")
        self.shot("output-changed")
        if not self.same_field(self.picture("output-changed"), OUTPUT_BUS, OUTPUT_BUS, (0, 1)):
            job.fail("track 1's output does not read as track 2's (Out 2) after Out 2 was chosen (%d wide before)"
                     % before)
        # The output picked alone is a change Ctrl+S saves (it once left
        # nothing to save, and Quit asked nothing).
        if self.saved_project() is None:
            job.fail("Ctrl+S saved nothing after track 1's output was changed alone")

    def sections(self, row):
        """A row of the control strip's "Sections" box chosen."""
        s = levels.Session.__new__(levels.Session)
        s.mixer = self.mixer
        s.choose(levels.SECTIONS_BOX, row)
        self.remeasure(changing=True)

    def input_field(self, picture, strip):
        """The pixels of a strip's Input menu field (its words)."""
        x, y = at(strip, INPUT_BUS)
        return inspector.region(picture, (x - 50, y - 7, x + 50, y + 7))

    def meter_lit(self, picture):
        """How many of track 1's meter pixels are in a meter's colours
        below the routing section."""
        x, top = at(0, METER)
        return inspector.lit_pixels(picture, (x, top, x + METER[2], picture.height - 60))

    def inputs(self):
        # Track 1's own Input menu, in the routing section "Show I/O" puts
        # over its strip, walked as the inspector's: No Bus picked, the
        # strip's field, the inspector's and the meter of the monitored
        # track all say so; then In 2, read as track 2's strip reads; then
        # In 1 again, all as at first.
        self.sections(SHOW_IO)
        # What Show I/O puts on top comes into view, on a laptop's screen
        # too (a mixer left below the bar there showed its strips' foot
        # first and kept the routing section out of sight above them).
        if at(0, INPUT_BUS)[1] - 10 < 0:
            job.fail("Show I/O chosen: the routing section above the strips is out of sight (meter %+d)"
                     % layout["moved"])
        w = inspector.Inspector.__new__(inspector.Inspector)
        w.version, w.main = self.version, self.main
        job.activate(self.main)
        w.show_inspector(True)
        picture = w.picture("inspector-track")
        top = w.content(picture, "Track")
        field = (8, top + 48, 152, top + 64)
        first = inspector.region(picture, field)
        job.activate(self.mixer)
        # The size of the mixer's pictures the fields are held against: a
        # field's pixels are compared only between pictures of one size.
        # (Show I/O just chosen, the mixer on a laptop's screen was still
        # fitted to its new content: a picture 15 pixels narrower than the
        # next ones gave the reference, and track 1's field reading In 2
        # matched it in none.) The first picture counts once two in a row
        # and the window itself agree on its size.
        sizes = {"held": None, "last": None}

        def settled(p):
            size = (p.width, p.height)
            if sizes["held"] is not None:
                return size == sizes["held"]
            last, sizes["last"] = sizes["last"], size
            if size != last or size != shown_size(self.mixer):
                return False
            sizes["held"] = size
            return True

        def until(name, what, test):
            found = []

            def look():
                # The mixer's strips are read only while the mixer is in
                # front: an activation a loaded machine had not made yet
                # pictured the project window in the mixer's place, and the
                # strips' Input fields were taken from its pixels.
                if job.run("xdotool", "getactivewindow").stdout.strip() != self.mixer:
                    job.activate(self.mixer)
                    return False
                p = self.picture(name)
                if settled(p) and test(p):
                    found.append(p)
                return bool(found)
            try:
                job.wait_for(what, look, 20)
            except RuntimeError as error:
                job.fail("%s (the mixer's pictures held at %s, the window now %s)"
                         % (error, sizes["held"], shown_size(self.mixer)))
                return self.picture(name)
            return found[0]

        def monitor():
            """Track 1's Mon switched in the inspector."""
            job.activate(self.main)
            w.click("Track", inspector.SWITCHES["mon"])
            job.activate(self.mixer)

        strips = until("io", "the strips' Input menus (In 1, In 2)",
                       lambda p: self.input_field(p, 0) != self.input_field(p, 1))
        self.shot("io-sections")
        in1 = self.input_field(strips, 0)
        monitor()
        until("io-monitored", "track 1's meter lit by In 1 (monitored)", lambda p: self.meter_lit(p) > 200)

        # No Bus: the first row of the menu.
        menu = self.popup(0, INPUT_BUS, "input-menu")
        self.choose_row(menu, 0, "input-menu-none")
        none = until("input-none", "track 1's Input field reading No Bus",
                     lambda p: all(self.input_field(p, 0) != self.input_field(p, i) for i in range(1, INPUTS)))
        until("input-none-dark", "track 1's meter dark without an input", lambda p: self.meter_lit(p) < 50)
        job.activate(self.main)
        w.until("inspector-none", "the inspector's Input field reading No Bus",
                lambda p: inspector.region(p, field) != first)
        self.shot("input-none")

        # In 2: the menu's third row; the field reads as track 2's.
        menu = self.popup(0, INPUT_BUS, "input-menu-2")
        self.choose_row(menu, 2, "input-menu-in2")
        until("input-2", "track 1's Input field reading In 2 (as track 2's)",
              lambda p: self.input_field(p, 0) == self.input_field(p, 1))
        job.activate(self.main)
        picked = w.until("inspector-in2", "the inspector's Input field naming another input",
                         lambda p: inspector.region(p, field) not in (first, inspector.region(none, field)))
        # Track 2's own Input field in the inspector names In 2 alike.
        second = w.choose_track(1)
        if inspector.region(second, field) != inspector.region(picked, field):
            job.fail("the inspector's Input of track 1 does not read In 2 (as track 2's) after In 2 was picked in "
                     "its strip")
        w.choose_track(0)
        # No Bus took the monitoring with it, not the user: it comes back
        # with the input picked in the strip, as with the inspector's.
        job.activate(self.mixer)
        until("input-2-monitored", "track 1's meter lit by In 2, monitored again by itself",
              lambda p: self.meter_lit(p) > 200)
        self.shot("input-in2")

        # Back to In 1: the field, the inspector and the meter as at first.
        menu = self.popup(0, INPUT_BUS, "input-menu-1")
        self.choose_row(menu, 1, "input-menu-in1")
        until("input-1", "track 1's Input field reading In 1 again", lambda p: self.input_field(p, 0) == in1)
        job.activate(self.main)
        w.until("inspector-in1", "the inspector's Input field reading In 1 again",
                lambda p: inspector.region(p, field) == first)
        job.activate(self.mixer)
        until("input-1-monitored", "track 1's meter lit by In 1 again", lambda p: self.meter_lit(p) > 200)
        self.shot("input-in1")
        job.activate(self.main)
        w.click("Track", inspector.SWITCHES["mon"])
        job.keys("F10", "alt+p", "Down", "w")  # the inspector hidden again
        headers.PROBE_X = 174
        job.activate(self.mixer)
        self.sections(0)
        print("input: No Bus, In 2 and In 1 picked in track 1's strip, its field, the inspector and its meter agree",
              flush=True)

    def restarted(self, alerts=None):
        """Quit, and the program started again with the project."""
        job.activate(self.main)
        if job.menu_quit(self.main, self.program) != 0:
            job.fail("the program ended with %d" % self.program.returncode)
        home = os.path.join(job.work, "home")
        if alerts:
            # The interface with one output from now on (the dummy driver's
            # settings as the program keeps them).
            path = os.path.join(home, ".config", "Velora Dozu 1", "Defaults.xml")
            text = open(path).read()
            fewer = re.sub(r'(name="Outputs" value=")2"', r'\g<1>1"', text)
            if fewer == text:
                job.fail("the dummy driver's settings name no 2 outputs")
            open(path, "w").write(fewer)
        env = job.dummy_environment(home, "vd-mixerstrips-none")
        self.program = job.start_program(env, self.project_file())
        title = self.version + " - Strips"
        self.main = job.wait_for("the project's window again", lambda: next(
            (w for w in job.project_windows(title) if job.titled(w, title)), None), 60)
        if alerts:
            alerts.main = self.main
            job.dismiss_alert(alerts, "the alert naming the track whose output is gone", "output-gone.png")
        time.sleep(2)

    def output_gone(self):
        # Out 2 gone: the program tells which track went back to which
        # output, once, and track 1 plays to its place's output again.
        self.restarted(job.Alerts(self.version))
        job.activate(self.main)
        time.sleep(2)
        if job.Alerts(self.version).find():
            job.fail("an alert is still up after the output's was answered")

    def reopened(self):
        # Ctrl+S, Quit, the program started again with the project: track
        # 1's output is the one picked (Out 2), not its place's (Out 1), and
        # its insert 1, Channel EQ bypassed before, shows it dimmed again.
        self.load_lit(2, "Channel EQ", "reopen-insert")
        self.bypass_from_list("reopen-insert")
        self.save_pending()
        self.restarted()
        self.mixer = job.menu(self.main, "dm", "Mixer")
        self.place_mixer()
        self.shot("reopened-mixer")
        if not self.same_field(self.picture("reopened-strips"), OUTPUT_BUS, OUTPUT_BUS, (0, 1)):
            job.fail("track 1's output does not read Out 2 (as track 2's) after the project was opened again")
        if self.same_field(self.picture("reopened-strips"), OUTPUT_BUS, OUTPUT_BUS, (0, 2)):
            job.fail("track 1's output reads as track 3's after the project was opened again")
        if self.slot_text_width("reopened-insert", INSERT_1) >= 40:
            job.fail("track 1's insert 1 shows lit after the project was opened again: its bypass lost")
        if self.same_field(self.picture("reopened-insert"), INSERT_1, (INSERT_1[0], INSERT_1[1] + 22)):
            job.fail("track 1's insert 1 reads as the empty one below it after the project was opened again")

    def record_track_1(self):
        """Track 1 armed in its header and recording; False (a failure
        told) where the project's window shows no headers."""
        job.activate(self.main)
        rows = headers.Picture(self.main, "headers").rows()
        if not rows:
            job.fail("the project's window shows no track headers")
            return False
        # Armed already (an earlier take's), its switch is not clicked
        # off again: with no track armed every track records.
        switch = self.header_lit(0, headers.RECORD_SWITCH)
        if switch and switch[0] > 150 and switch[1] < 100:
            job.activate(self.main)
            job.keys("KP_Multiply")
        else:
            commands.record_on_first_track(self.main, rows)
        return True

    def meters(self):
        # Track 1 armed in its header and recorded: its strip's meter and the
        # bridge's light with the counter coming in.
        quiet = self.picture("meters-quiet")
        mx, my = at(0, METER)
        lit_quiet = quiet.lit(mx, my, METER[2], span(METER)[1])
        if not self.record_track_1():
            return
        time.sleep(1.5)
        job.activate(self.mixer)
        time.sleep(1.5)
        loud = self.picture("meters-recording")
        self.shot("meters-recording")
        lit_loud = loud.lit(mx, my, METER[2], span(METER)[1])
        commands.stop_recording(self.main, self.folder)
        print("track 1's meter: %d pixels lit before, %d while recording" % (lit_quiet, lit_loud), flush=True)
        if lit_loud < lit_quiet + 200:
            job.fail("track 1's meter did not light while the counter was recorded (%d, then %d)"
                     % (lit_quiet, lit_loud))

    def red(self, picture, x, y, w, h):
        """How many pixels of the rectangle show a lit clip lamp's red."""
        return sum(1 for yy in range(y, y + h) for xx in range(x, x + w)
                   if picture.at(xx, yy)[0] > 200 and max(picture.at(xx, yy)[1:]) < 110)

    def clip_lit(self, name):
        x, y = at(0, CLIP)
        return self.red(self.picture(name), x, y, CLIP[2], CLIP[3]) > CLIP[2] * CLIP[3] // 2

    def bridge_red(self, name):
        """The red pixels along the meter bridge's first strip (the project
        window's lower half)."""
        picture = headers.Picture(self.main, name)
        top = self.bridge_top(picture)
        return self.red(picture, 0, top, self.bridge_pitch(picture), picture.height - top)

    def bridge_top(self, picture):
        """A row between the track headers (their record switches red
        when armed) and the meter bridge below them."""
        rows = picture.rows()
        return max(picture.height // 2, rows[-1][1] + 10 if rows else 0)

    def bridge_pitch(self, picture):
        """How wide the bridge's strips are: 200 each, narrower where the
        window is too narrow for them all."""
        return min(BRIDGE_STRIP, picture.width // INPUTS)

    def bridge_fader(self, picture, strip):
        """(left, row of the handle's line) of a bridge strip's fader, found
        in the strip's right part; None where none shows."""
        pitch = self.bridge_pitch(picture)
        top = self.bridge_top(picture)
        for left in range(pitch * (strip + 1) - BRIDGE_FADER[1], pitch * strip + pitch // 2, -1):
            row = self.handle_row(picture, left, top, picture.height - top)
            if row is not None:
                return left, row
        return None

    def clip(self):
        # Track 1 at +6 dB records the counter (near full scale): its
        # strip's clip lamp lights and stays lit when the fader comes down
        # to -20 dB; a right-click on the meter bridge clears it there and
        # in the mixer.
        if self.clip_lit("clip-before"):
            job.fail("track 1's clip lamp is lit before any level passed 0 dB")
        self.type_into(0, VOLUME_BOX, "6")
        if not self.record_track_1():
            return
        job.activate(self.mixer)
        try:
            job.wait_for("track 1's clip lamp to light", lambda: self.clip_lit("clip-recording"), 30)
        except RuntimeError:
            job.fail("track 1's clip lamp did not light at +6 dB over the counter")
        self.shot("clip-recording")
        commands.stop_recording(self.main, self.folder)
        self.type_into(0, VOLUME_BOX, "-20")
        time.sleep(1.5)  # the meter fallen back
        if not self.clip_lit("clip-held"):
            job.fail("track 1's clip lamp went out when the fader came down")
        self.shot("clip-held")
        job.activate(self.main)
        time.sleep(0.5)
        lit = self.bridge_red("bridge-clip")
        picture = headers.Picture(self.main, "bridge-clip")
        job.run("xdotool", "mousemove", "--window", self.main, str(self.bridge_pitch(picture) // 2),
                str(picture.height - 40))
        time.sleep(0.2)
        job.run("xdotool", "click", "3")
        try:
            job.wait_for("the bridge's clip lamp to go out", lambda: self.bridge_red("bridge-reset") < lit // 2 + 1, 20)
        except RuntimeError:
            job.fail("a right-click on the meter bridge left track 1's clip lamp lit there (%d red pixels)" % lit)
        self.shot("bridge-reset")
        job.activate(self.mixer)
        try:
            job.wait_for("track 1's clip lamp out", lambda: not self.clip_lit("clip-reset"), 20)
        except RuntimeError:
            job.fail("a right-click on the meter bridge left track 1's clip lamp in the mixer lit")
        print("clip lamp: lit at +6 dB, held at -20 dB, cleared by the bridge (%d red pixels there before)" % lit,
              flush=True)
        if lit == 0:
            job.fail("the meter bridge showed no clip lamp for track 1")
        self.type_into(0, VOLUME_BOX, "0")

    def bridge(self):
        # Track 2's fader on the meter bridge dragged down: the mixer's
        # fader of track 2 follows, and its dB box.
        job.activate(self.main)
        job.run("xdotool", "windowminimize", self.mixer, timeout=10)
        time.sleep(1)
        picture = headers.Picture(self.main, "bridge")
        found = self.bridge_fader(picture, 1)
        if found is None:
            job.fail("the meter bridge shows no fader for track 2")
            return
        left, row = found
        headers.drag(self.main, (left + 14, row), (left + 14, row + 60))
        time.sleep(1)
        top = self.bridge_top(picture)
        moved = self.handle_row(headers.Picture(self.main, "bridge-dragged"), left, top, picture.height - top)
        self.shot("bridge-dragged")
        job.activate(self.mixer)
        job.wait_for("the mixer shown again", lambda: mixerwindow.mapped(self.mixer), 30)
        text = self.box_text(1, VOLUME_BOX)
        if not text:
            # Nothing copied: the click, Ctrl+A or Ctrl+C was not taken on a
            # loaded machine (a box always holds its level); copied once more.
            print("NOTE: nothing copied from track 2's dB box; copied once more", flush=True)
            text = self.box_text(1, VOLUME_BOX)
        self.shot("bridge-in-mixer")
        print("bridge fader of track 2: %s -> %s, the mixer's box reads %r" % (row, moved, text), flush=True)
        if moved is None or moved < row + 30:
            job.fail("the bridge's fader did not follow the drag (%s, then %s)" % (row, moved))
        try:
            if not float(text) < -3:
                job.fail("track 2's dB box in the mixer reads %r after its bridge fader was dragged down" % text)
        except ValueError:
            job.fail("track 2's dB box in the mixer reads %r" % text)


    # --- Linked channels and the fader's gestures ----------------------------
    def level(self, strip, what):
        """The strip's dB box read as a figure (None, failed, where it reads
        none)."""
        text = self.box_text(strip, VOLUME_BOX)
        try:
            return float(text)
        except ValueError:
            job.fail("%s: track %d's dB box reads %r" % (what, strip + 1, text))
            return None

    def drag_fader(self, strip, pixels, held=()):
        """The strip's fader handle dragged by pixels of the whole fader's
        travel (down where positive), the keys held through the drag."""
        x, _ = at(strip, FADER)
        row = self.fader_row("fader-%d" % strip, strip)
        if row is None:
            job.fail("track %d's fader shows no handle" % (strip + 1))
            return
        move = pixels * span(FADER)[1] // FADER[3]
        job.activate(self.mixer)
        for key in held:
            job.run("xdotool", "keydown", key)
        time.sleep(0.3)  # the key is down before the button
        headers.drag(self.mixer, (x + 14, row), (x + 14, row + move))
        for key in reversed(held):
            job.run("xdotool", "keyup", key)
        time.sleep(0.8)

    def select_tracks(self, first, last):
        """Tracks first..last selected: a click on the first's header, a
        Shift+click on the last's; the mixer raised again to be seen."""
        job.activate(self.main)
        _, rows = headers.look(self.main, "select-headers", "the headers", None)
        job.click(self.main, 150, rows[first][0] + 8)
        time.sleep(0.5)
        if last != first:
            job.run("xdotool", "keydown", "shift")
            time.sleep(0.2)
            job.click(self.main, 150, rows[last][0] + 8)
            time.sleep(0.2)
            job.run("xdotool", "keyup", "shift")
        wanted = ["selected" if first <= i <= last else "normal" for i in range(INPUTS)]
        headers.look(self.main, "selected-%d-%d" % (first, last), "tracks %d to %d selected" % (first + 1, last + 1),
                     wanted)
        job.run("xdotool", "windowraise", self.mixer, timeout=10)
        time.sleep(0.5)

    def links(self):
        # Tracks 1 and 2 selected in their headers: the program links the
        # selected channels, so track 1's fader dragged down takes track
        # 2's with it by as many dB. With Alt held the link is suspended:
        # track 1's fader moves alone; released, the link is back.
        self.select_tracks(0, 1)
        self.drag_fader(0, 40)
        first, second = self.level(0, "linked"), self.level(1, "linked")
        self.shot("linked")
        print("linked drag: track 1 %s dB, track 2 %s dB" % (first, second), flush=True)
        if first is None or second is None:
            return
        if not first < -1 or abs(second - first) > 0.011:
            job.fail("track 1's fader dragged with tracks 1 and 2 selected: track 1 at %.2f dB, track 2 at %.2f dB "
                     "(linked, both move alike)" % (first, second))
        self.drag_fader(0, 30, held=("alt",))
        alone, still = self.level(0, "Alt held"), self.level(1, "Alt held")
        self.shot("link-suspended")
        print("Alt held: track 1 %s dB, track 2 %s dB" % (alone, still), flush=True)
        if alone is None or still is None:
            return
        if not alone < first - 1:
            job.fail("track 1's fader dragged with Alt held did not move (%.2f dB, then %.2f dB)" % (first, alone))
        if abs(still - second) > 0.011:
            job.fail("track 1's fader dragged with Alt held moved track 2's too (%.2f dB, then %.2f dB): "
                     "Alt suspends the link" % (second, still))
        self.drag_fader(0, -20)
        back, follows = self.level(0, "Alt released"), self.level(1, "Alt released")
        print("Alt released: track 1 %s dB, track 2 %s dB" % (back, follows), flush=True)
        if None not in (back, follows) and not (back > alone and abs((follows - still) - (back - alone)) < 0.3):
            job.fail("Alt released, track 1's fader dragged up from %.2f to %.2f dB took track 2 from %.2f to %.2f dB "
                     "(the link is back, by as many dB)" % (alone, back, still, follows))
        self.select_tracks(2, 2)

    def wheel(self, strip, button, notches, held=()):
        x, _ = at(strip, FADER)
        top, height = span(FADER)
        job.activate(self.mixer)
        job.run("xdotool", "mousemove", "--window", self.mixer, str(x + 14), str(top + height // 2))
        time.sleep(0.2)
        for key in held:
            job.run("xdotool", "keydown", key)
        job.run("xdotool", "click", "--repeat", str(notches), "--delay", "150", button)
        for key in reversed(held):
            job.run("xdotool", "keyup", key)
        time.sleep(0.8)

    def gestures(self):
        # On track 3's fader (selected alone, nothing linked): the wheel,
        # a Shift drag a tenth as fast as a plain one, Ctrl+click back to
        # 0 dB; then levels typed: in words of dB, past the top, minus
        # infinity, and a word that is no level.
        strip = 2
        self.wheel(strip, "5", 3)
        down = self.level(strip, "the wheel turned down")
        self.wheel(strip, "4", 2)
        up = self.level(strip, "the wheel turned up")
        print("wheel: 3 down %s dB, 2 up %s dB" % (down, up), flush=True)
        if None not in (down, up) and not (-3 < down < 0 and down < up < 0):
            job.fail("the wheel over track 3's fader: 3 notches down gave %.2f dB, 2 up %.2f dB" % (down, up))
        start = self.level(strip, "before the drag")
        self.drag_fader(strip, 50)
        coarse = self.level(strip, "dragged")
        self.drag_fader(strip, 50, held=("shift",))
        fine = self.level(strip, "dragged with Shift")
        print("drag: %s -> %s dB, with Shift -> %s dB" % (start, coarse, fine), flush=True)
        if None not in (start, coarse, fine):
            if not (0 < coarse - fine < (start - coarse) / 2):
                job.fail("track 3's fader dragged 50 pixels: %.2f to %.2f dB; as far with Shift: to %.2f dB "
                         "(Shift moves it a tenth as fast)" % (start, coarse, fine))
        x, _ = at(strip, FADER)
        row = self.fader_row("reset", strip)
        job.activate(self.mixer)
        job.run("xdotool", "mousemove", "--window", self.mixer, str(x + 14), str(row))
        time.sleep(0.2)
        job.run("xdotool", "keydown", "ctrl")
        job.run("xdotool", "click", "1")
        job.run("xdotool", "keyup", "ctrl")
        time.sleep(0.8)
        text = self.box_text(strip, VOLUME_BOX)
        self.shot("fader-reset")
        if text != "0.00":
            job.fail("Ctrl+click on track 3's fader handle: the dB box reads %r, not 0.00" % text)
        for typed, wanted in (("-12dB", "-12.00"), ("abc", "-12.00"), ("100", "6.02"), ("-inf", "-oo"),
                              ("+3", "3.00"), ("-200", "-oo")):
            self.type_into(strip, VOLUME_BOX, typed)
            text = self.box_text(strip, VOLUME_BOX)
            print("%r typed: the box reads %r" % (typed, text), flush=True)
            if text != wanted:
                job.fail("%r typed into track 3's dB box: it reads %r, not %r" % (typed, text, wanted))
        self.shot("levels-typed")
        job.told_once("\u201cabc\u201d is no level in dB: the fader stays at -12.00 dB. Type a figure such as -6.",
                      "the word typed into the dB box", "the refusal of a word typed into the dB box")
        for typed, wanted in (("R30", "R30"), ("L200", "L"), ("C", "C")):
            self.type_into(strip, PAN_BOX, typed)
            text = self.box_text(strip, PAN_BOX)
            print("%r typed into the pan box: it reads %r" % (typed, text), flush=True)
            if text != wanted:
                job.fail("%r typed into track 3's pan box: it reads %r, not %r" % (typed, text, wanted))
        self.save_pending()  # Quit then asks nothing


# The walk in two halves, each a test of its own (CTest runs them side by
# side); by hand with no half named, the whole walk.
HALVES = {
    "controls": ("fader", "pan", "mute_solo", "inserts", "bypass_goes", "tips", "sends", "output"),
    "routing": ("output", "inputs", "meters", "clip", "bridge", "reopened", "output_gone"),
    "gestures": ("record_monitor", "links", "gestures"),
}
HALF = sys.argv[2] if len(sys.argv) > 2 else None


def session(version):
    if HALF is None:
        steps = HALVES["controls"] + HALVES["routing"][1:]
    elif HALF in HALVES:
        steps = HALVES[HALF]
    else:
        job.fail("no half %r of the walk (%s)" % (HALF, ", ".join(HALVES)))
        return
    if "links" in steps:
        # Alt held with the button down suspends the link: the window
        # manager must leave Alt+drag to the program.
        toolwalk.alt_free_window_manager()
    Session(version).run(steps)


if __name__ == "__main__":
    job.run_window_test(session)
