#!/usr/bin/env python3
"""The track inspector beside the track list walked on a 1366 x 768 screen
(and on a 1600 x 1000 one) as a recording engineer sets up a track, only through X input (xdotool; the
window helpers are mainjob.py's, the header pictures trackheaders.py's).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal:

  Project / Show/Hide Inspector with no track chosen: the column stays
  empty (no sections) until a track is;
  track 1's header clicked: its sections Track, Inserts, Sends and Channel,
  the Track section alone open;
  the Track section: a name typed renames the track (its mixer strip's
  label changes), Ctrl+Z and Shift+Ctrl+Z undo and redo it, a blank name
  changes nothing; the colour field's palette, a colour clicked colours
  the track's header, undone and redone; the output's menu, Stereo chosen
  by the keys, the track's strip then meters two channels; the input's
  menu (pictured) offers No Bus, In 1 and In 2 (after Ctrl+S: a pick is a
  change to save): No Bus picked, the monitored track's strip meters
  nothing (and Mon goes off), In 2 picked the field reads it, as it does
  after reopening, and the monitoring comes back with it (Mon lit, the
  strip metering In 2); Rec, Mon, Mute
  and Solo each light the same switch of the header and go off again;
  the Inserts section: the first slot's list, Channel Compressor chosen,
  its editor window opens (pictured): a level typed into its Threshold
  field is taken by Return, a text it cannot read is refused, Escape
  leaves the typing, and "r" typed there arms no track; the editor closes
  with Ctrl+W;
  the Sends section: the second send switched on, the first send's level
  typed;
  the Channel section: the volume typed moves the strip's fader, a click
  in the EQ adds a band;
  Ctrl+S after the Track section saves the new name; Quit after the
  other sections asks to save (the mixer's changes are changes too); the
  project opened again in a new run: the name, the colour, the fader,
  the insert, the sends and the EQ are back;
  the selection: track 2 clicked shows its own sections, tracks 1 and 2
  selected show track 1's, Ctrl+click taking track 1 out shows track 2's,
  none selected empties the column; track 2 removed while shown
  (Shift+Delete) leaves track 1 shown, Ctrl+Z brings it back (shown when
  clicked), removed again by Shift+Ctrl+Z while shown it is named no more;
  track 1 removed while shown (none above it) empties the column;
  the marker track (Project / Show Marker Track): its inspector's Add
  Marker names the marker in the step field at once, Ctrl+Z empties it
  again, Shift+Ctrl+Z names it again;
  the signature track (Project / Show Signature Track): its inspector's
  name renames its header, a blank one does not, undone and redone;
  Quit asks to save the changes since, and saves them.

Each section is pictured (kept in the run's folder,
VD_KEEP_RUN) for a person to judge: labels in words, nothing clipped.
Every wait waits for a state of the window, never for a time.
Usage: trackinfowalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures, drags
import editwalk as walk  # noqa: E402  the inspector's headings
import transportkeys  # noqa: E402  the dummy driver's settings
from metadatawalk import field_holds  # noqa: E402  a field's text read back by its selection

INPUTS = 2
NAME = "Inspect"
# The inspector's column (skin define "inspector.w") moves the track list
# right by its width.
INSPECTOR = 160
# The sections' controls, in a section's content (the skin's
# InspectorStandard, InspectorInserts, InspectorSends, InspectorChannel):
# the point clicked in each.
TRACK_NAME = (60, 15)
TRACK_COLOR = (144, 15)
INPUT = (80, 56)
OUTPUT = (80, 96)
SWITCHES = {"rec": (23, 121), "mon": (61, 121), "mute": (99, 121), "solo": (137, 121)}
INSERT_1 = (80, 14)
SEND_1_LEVEL = (115, 34)
SEND_2_ON = (16, 60)
VOLUME = (115, 32)
EQ = (60, 101)
# The header's switches (trackheaders.py's, right of the inspector).
HEADER_SWITCHES = {"rec": headers.RECORD_SWITCH, "mon": (11 + 1 + 40, 18, 38, 15), "mute": headers.MUTE_SWITCH,
                   "solo": headers.SOLO_SWITCH}
SECTIONS = ["Track", "Inserts", "Sends", "Channel"]
# The compressor editor's Threshold field in its window's content: below the
# header (60 pixels) in the first row of the generic editor (30 high), its
# value column right of the titles and sliders.
THRESHOLD_FIELD = (319, 73)


def shot(name):
    job.run("import", "-window", "root", os.path.join(job.work, name + ".png"), timeout=30)


def region(picture, box):
    return walk.region(picture, box)


def lit_pixels(picture, box):
    """How many pixels of the box are in a meter's colours (green to red),
    not the grey of its scale and background."""
    data = region(picture, box)
    return sum(1 for i in range(0, len(data), 3) if max(data[i:i + 3]) - min(data[i:i + 3]) > 80)


def strip(picture):
    """Track 1's mixer strip below the project view: its meters and fader,
    its name label (regions of the picture). The strip spans the meter
    bridge below its index band down to 4 px above the window's foot."""
    h = picture.height
    return {"meters": (10, h - 236, 160, h - 45), "fader": (160, h - 236, 200, h - 45),
            "label": (10, h - 37, 190, h - 17)}


def headings(picture):
    return walk.headings(picture)


class Inspector:
    """The walk's state: the main window, its program, the rows."""

    def __init__(self, version):
        self.version = version
        self.home = os.path.join(job.work, "home")
        transportkeys.settings(self.home, INPUTS)
        self.env = job.dummy_environment(self.home, "vd-inspector-none")
        self.folder = os.path.join(job.work, NAME)
        self.project = os.path.join(self.folder, NAME + ".vxpr")
        headers.INPUTS = INPUTS

    def start(self, *args):
        self.program = job.start_program(self.env, *args)
        self.main = job.wait_for("the main window", lambda: job.main_window_of(self.version))

    def picture(self, name):
        self.park()
        return headers.Picture(self.main, name)

    def park(self):
        """The pointer away from the controls (a tooltip covers none)."""
        job.run("xdotool", "mousemove", "--window", self.main, "700", "450")

    def until(self, name, what, test, limit=20):
        """The window pictured until test(picture) holds; the picture."""
        found = []

        def look():
            picture = self.picture(name)
            if test(picture):
                found.append(picture)
                return True
            return False
        try:
            job.wait_for(what, look, limit)
        except RuntimeError as error:
            job.fail(str(error))
            return self.picture(name)
        return found[0]

    def show_inspector(self, with_track):
        # The track list moves right by the inspector's width. A menu key
        # a loaded machine lost leaves the menu open and the inspector
        # hidden: the menu is closed and the item chosen once more (as
        # job.menu does), said so.
        for attempt in range(3):
            job.activate(self.main)
            job.keys("F10", "alt+p", "Down", "w")  # Show/Hide Inspector
            headers.PROBE_X = 174 + INSPECTOR
            try:
                job.wait_for("the track list beside the inspector", lambda: len(
                    self.picture("inspector-shown").rows()) >= INPUTS, 20)
                break
            except RuntimeError:
                if attempt == 2:
                    raise
                print("NOTE: Show/Hide Inspector showed no inspector in 20 s; chosen once more", flush=True)
                job.keys("Escape", "Escape")
        if with_track:
            self.choose_track(0)

    def rows(self, name="rows"):
        picture, rows = headers.look(self.main, name, "the headers beside the inspector", None)
        self.track_rows = rows
        return rows

    def choose_track(self, index):
        rows = self.rows()
        job.click(self.main, INSPECTOR + 150, rows[index][0] + 8)
        return self.until("inspector-track", "the inspector's four sections",
                          lambda p: len(headings(p)) == 4)

    def content(self, picture, section):
        """The top of the section's content (below its heading)."""
        marks = headings(picture)
        return marks[SECTIONS.index(section)][1] + 1

    def open_section(self, section):
        """The section opened (a click on its heading unless it is open)
        and at rest: the sections move as they open and close (the one
        opening grows while the one it closes shrinks), so its picture is
        the first of two in a row that show the headings and the
        section's content alike. A loaded machine's picture once caught
        the Channel section half grown, its EQ cut off, and took it for
        the section's content."""
        picture = self.picture("before-" + section.lower())
        marks = headings(picture)
        index = SECTIONS.index(section)
        if not (index + 1 < len(marks) and marks[index + 1][0] - marks[index][1] > 20):
            job.click(self.main, 40, (marks[index][0] + marks[index][1]) // 2)

        def opened(p):
            m = headings(p)
            following = m[index + 1][0] if index + 1 < len(m) else p.height
            return len(m) == 4 and following - m[index][1] > 40

        last = []

        def at_rest(p):
            if not opened(p):
                last.clear()
                return False
            top = headings(p)[index][1] + 1
            look = (headings(p), region(p, (4, top, 156, top + 92)))
            still = bool(last) and last[0] == look
            last[:] = [look]
            return still
        picture = self.until("inspector-" + section.lower(), "the %s section open and at rest" % section, at_rest)
        shot("inspector-" + section.lower())
        return picture

    def at(self, section, place, picture=None):
        picture = picture or self.picture("place")
        return place[0], self.content(picture, section) + place[1]

    def click(self, section, place, picture=None):
        x, y = self.at(section, place, picture)
        job.click(self.main, x, y)

    def type_into(self, section, place, text):
        """A double click into the field, its text replaced and Return."""
        x, y = self.at(section, place)
        job.run("xdotool", "mousemove", "--window", self.main, str(x), str(y))
        time.sleep(0.2)
        job.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(0.4)
        job.keys("ctrl+a")
        if text:
            job.run("xdotool", "type", "--delay", "40", "--", text)
        else:
            job.keys("BackSpace")
        job.keys("Return")
        time.sleep(0.3)

    def undo_redo(self, what, box, before, after):
        """Ctrl+Z brings the box's pixels back, Shift+Ctrl+Z the change."""
        self.park()
        job.wait_active(self.main, "Ctrl+Z on " + what)
        job.keys("ctrl+z")
        self.until("undone", what + " undone", lambda p: region(p, box) == before)
        job.keys("shift+ctrl+z")
        self.until("redone", what + " redone", lambda p: region(p, box) == after)


def header_stripe(picture, rows, index):
    """The colour stripe at the left of the track's header."""
    return picture.at(INSPECTOR + 4, rows[index][0] + 15)


def switch_lit(picture, rows, index, switch):
    x, y, w, h = HEADER_SWITCHES[switch]
    r, g, b = picture.at(INSPECTOR + x + 3, rows[index][0] + y + 3)
    return max(r, g, b) - min(r, g, b) > 60


def empty_column(w):
    """No track chosen: the column has no sections (as it shows none)."""
    w.show_inspector(with_track=False)
    picture = w.picture("inspector-empty")
    shot("inspector-empty")
    if headings(picture):
        job.fail("the inspector shows sections with no track chosen: %s" % headings(picture))


def track_section(w):
    picture = w.choose_track(0)
    shot("inspector-track-section")
    marks = headings(picture)
    if not (marks[1][0] - marks[0][1] > 100 and all(marks[i + 1][0] - marks[i][1] < 5 for i in (1, 2))):
        job.fail("the first track's inspector does not open its Track section alone: %s" % marks)
    rows = w.track_rows
    label = strip(picture)["label"]
    plain = region(picture, label)

    # The name: the strip's label follows, undone and redone.
    w.type_into("Track", TRACK_NAME, "Lead Vox")
    named = w.until("named", "the strip's label renamed from the inspector", lambda p: region(p, label) != plain)
    shot("inspector-named")
    w.undo_redo("the rename", label, plain, region(named, label))
    # A blank name names nothing.
    w.type_into("Track", TRACK_NAME, "")
    time.sleep(1)
    if region(w.picture("blank-name"), label) != region(named, label):
        job.fail("a blank name typed into the inspector renamed the track")

    # The colour: the palette, its second swatch (the set's first colour).
    grey = header_stripe(picture, rows, 0)
    w.click("Track", TRACK_COLOR)
    time.sleep(1)
    shot("inspector-palette")
    x, y = w.at("Track", TRACK_COLOR)
    job.click(w.main, x + 43, y)
    coloured = w.until("coloured", "the header coloured from the inspector",
                       lambda p: header_stripe(p, rows, 0) != grey)
    stripe = (INSPECTOR + 2, rows[0][0] + 5, INSPECTOR + 7, rows[0][0] + 25)
    w.undo_redo("the colour", stripe, region(picture, stripe), region(coloured, stripe))

    # The output: its menu, Stereo chosen by the keys; the strip meters
    # two channels.
    meters = strip(picture)["meters"]
    mono = region(w.picture("mono"), meters)
    w.click("Track", OUTPUT)
    time.sleep(1)
    shot("inspector-output-menu")
    job.keys("Down", "Down", "Return")  # from the track's Out 1
    w.until("stereo", "the strip metering the output chosen in the inspector", lambda p: region(p, meters) != mono)

    # The switches light the header's.
    for switch in ("rec", "mon", "mute", "solo"):
        w.click("Track", SWITCHES[switch])
        w.until("switch-" + switch, "the header's %s switch lit from the inspector" % switch,
                lambda p: switch_lit(p, rows, 0, switch))
        if switch == "solo":
            shot("inspector-switches")
        w.click("Track", SWITCHES[switch])
        w.until("switch-" + switch + "-off", "the header's %s switch off again" % switch,
                lambda p: not switch_lit(p, rows, 0, switch))
    print("track section: name, colour, output and switches reach the header and the strip", flush=True)


def input_field(w):
    """The Input field's menu offers the inputs of the track's shape (No
    Bus, In 1, In 2 for the mono track); a pick routes the track: the
    monitored track's strip meters nothing on No Bus (Mon goes off with
    the input) and, In 2 picked, monitors again by itself and meters In 2,
    the field naming it (kept for the run after reopening)."""
    picture = w.picture("before-input")
    top = w.content(picture, "Track")
    field = (8, top + 48, 152, top + 64)
    meters = strip(picture)["meters"]
    first = region(picture, field)
    w.click("Track", SWITCHES["mon"])
    lit = region(w.until("input-1-monitored", "the strip metering the track's input",
                         lambda p: region(p, meters) != region(picture, meters)), meters)
    w.click("Track", INPUT)
    time.sleep(1)
    shot("inspector-input-menu")
    job.keys("Up", "Return")  # from the track's In 1
    none = w.until("input-none", "the Input field reading No Bus", lambda p: region(p, field) != first)
    w.until("input-none-dark", "the strip's meters dark without an input", lambda p: region(p, meters) != lit)
    w.click("Track", INPUT)
    time.sleep(1)
    job.keys("Down", "Down", "Return")  # from No Bus, past In 1
    picked = w.until("input-2", "the Input field naming In 2",
                     lambda p: region(p, field) not in (first, region(none, field)))
    w.input_named = region(picked, field)
    # No Bus took the monitoring with it, not the user: it comes back with
    # the input picked, Mon lit again in the header. Lit, not the picture
    # of In 1's: a meter's bars and holds differ a little from one look to
    # the next.
    w.until("input-2-monitored", "the strip metering the input picked in the inspector, monitored again",
            lambda p: lit_pixels(p, meters) > 1000 and switch_lit(p, w.track_rows, 0, "mon"))
    shot("inspector-input-picked")
    w.click("Track", SWITCHES["mon"])
    w.until("input-2-unmonitored", "the header's Mon switch off again",
            lambda p: not switch_lit(p, w.track_rows, 0, "mon"))
    print("input: the menu's entries route the track, its strip meters the input picked, "
          "the monitoring No Bus took back on", flush=True)


def inserts_section(w):
    picture = w.open_section("Inserts")
    x, y = w.at("Inserts", INSERT_1, picture)
    slot = (8, y - 8, 152, y + 8)
    empty = region(picture, slot)
    w.click("Inserts", INSERT_1, picture)
    time.sleep(1)
    shot("inspector-insert-menu")
    job.keys("Down", "Return")  # from No Effect
    editor = walk.window_starting("Lead Vox: Ins. 1", 20)
    time.sleep(1)
    shot("inspector-insert-editor")
    editor_typed(w, editor)
    job.activate(editor)
    job.keys("ctrl+w")
    job.wait_for("the insert's editor closed",
                 lambda: not job.search("--onlyvisible", "--name", "^Lead Vox: Ins. 1"), 20)
    w.until("insert", "the slot showing its insert", lambda p: region(p, slot) != empty)


def editor_typed(w, editor):
    """The compressor's generic editor: a level typed into its Threshold
    field and taken by Return, a text it cannot read refused (the field
    holds the level still), Escape leaving the typing; "r", "m" and "s"
    typed there arm, mute and solo no track (the key commands hear
    nothing while the field edits)."""
    def edit():
        job.activate(editor)
        job.click(editor, *THRESHOLD_FIELD)
        time.sleep(0.5)

    def holds(text, what):
        edit()
        job.wait_for("the Threshold field holding %r (%s)" % (text, what),
                     lambda: field_holds(text), 20)
        job.keys("Escape")

    def typed(text, end, name):
        edit()
        job.keys("ctrl+a")
        job.run("xdotool", "type", "--delay", "50", "--", text)  # "--": a leading minus is no option
        time.sleep(0.5)
        shot("editor-" + name)
        job.keys(end)
        time.sleep(0.5)

    holds("-20.0", "as the plug-in set it")
    typed("-30", "Return", "threshold-typed")
    holds("-30.0", "typed and taken by Return")
    typed("rms", "Return", "threshold-refused")
    holds("-30.0", "a text the plug-in cannot read refused")
    typed("-9", "Escape", "threshold-escaped")
    holds("-30.0", "Escape left the typing")
    picture = w.picture("editor-typed-switches")
    for switch in ("rec", "mute", "solo"):
        if switch_lit(picture, w.track_rows, 0, switch):
            job.fail("a letter typed into the editor's field lit the track's %s switch" % switch)
    print("editor: a level typed and taken, a bad text refused, Escape kept the level, "
          "no key command heard", flush=True)


def sends_section(w):
    picture = w.open_section("Sends")
    top = w.content(picture, "Sends")
    sends = (4, top, 156, top + 92)
    before = region(picture, sends)
    w.click("Sends", SEND_2_ON, picture)
    switched = w.until("send-2-on", "the second send switched on", lambda p: region(p, sends) != before)
    w.type_into("Sends", SEND_1_LEVEL, "-10")
    w.until("send-1-level", "the first send's level typed", lambda p: region(p, sends) != region(switched, sends))
    shot("inspector-sends-set")


def channel_section(w):
    picture = w.open_section("Channel")
    fader = strip(picture)["fader"]
    before = region(picture, fader)
    w.type_into("Channel", VOLUME, "-6")
    w.until("volume", "the strip's fader following the volume typed", lambda p: region(p, fader) != before)
    top = w.content(picture, "Channel")
    eq = (20, top + 66, 140, top + 136)
    flat = region(w.picture("eq-flat"), eq)
    w.click("Channel", EQ, picture)
    w.until("eq-band", "a band added in the EQ", lambda p: region(p, eq) != flat)
    shot("inspector-channel-set")


def sections_of(w):
    """Each section's picture, opened in turn (the pixels of its content)."""
    out = {}
    for section in SECTIONS[1:]:
        picture = w.open_section(section)
        top = w.content(picture, section)
        out[section] = region(picture, (4, top, 156, top + 92))
    return out


def saved(w):
    """Ctrl+S writes the track's new name into the project."""
    job.activate(w.main)
    job.keys("ctrl+s")
    job.wait_for("the project saved with the track's new name", lambda: os.path.exists(w.project) and
                 b"Lead Vox" in open(w.project, "rb").read(), 30)


def reopened(w, kept):
    """Quit asks to save the mixer's changes made since Ctrl+S (they are
    changes too) and saves them; opened again, what the walk set is back."""
    job.quit_saving(w.main, w.program, w.version)
    w.start(w.project)
    job.wait_for("the project's title", lambda: job.titled(w.main, w.version + " - " + NAME))
    w.show_inspector(with_track=True)
    picture = w.picture("reopened")
    shot("inspector-reopened")
    top = w.content(picture, "Track")
    if region(picture, (8, top + 48, 152, top + 64)) != w.input_named:
        job.fail("the input picked in the inspector is not back after opening the project again")
    rows = w.track_rows
    if header_stripe(picture, rows, 0) != kept["stripe"]:
        job.fail("the track's colour is not back after opening the project again")
    for name in ("label", "fader"):
        if region(picture, strip(picture)[name]) != kept[name]:
            job.fail("the strip's %s is not as saved after opening the project again" % name)
    again = sections_of(w)
    for section, pixels in kept["sections"].items():
        if again[section] != pixels:
            job.fail("the %s section is not as saved after opening the project again" % section)
    print("reopened: the name, colour, volume, insert, sends and EQ are back", flush=True)


def selections(w):
    """The inspector follows the track list's selection: track 2 clicked
    shows its own sections; tracks 1 and 2 selected (Shift+click) show the
    first of them; Ctrl+click takes track 1 out (track 2 shows), then track
    2 (none selected: the column empties); track 2
    removed while shown (Remove Selected Tracks, Shift+Delete) leaves the
    track above it shown, never the removed one; Ctrl+Z brings it back and
    it shows again when clicked; removed again by Shift+Ctrl+Z while shown,
    the column names it no more; track 1 removed while shown (none above
    it) empties the column."""
    picture = w.open_section("Track")
    top = w.content(picture, "Track")
    name = (8, top + 8, 128, top + 22)
    first = region(picture, name)
    rows = w.rows("selection-rows")

    def showing(what, pixels, count=INPUTS):
        def look(p):
            return len(p.rows()) == count and len(headings(p)) == 4 and region(p, name) == pixels
        return w.until("inspector-" + what, "the inspector showing %s" % what, look)

    def click_track(index, modifier=None):
        x, y = INSPECTOR + 150, rows[index][0] + 8
        if not modifier:
            job.click(w.main, x, y)
            return
        job.run("xdotool", "mousemove", "--window", w.main, str(x), str(y))
        time.sleep(0.2)
        job.run("xdotool", "keydown", modifier, "click", "1", "keyup", modifier)

    click_track(1)
    second = region(w.until("inspector-second", "the second track's sections", lambda p: len(
        headings(p)) == 4 and region(p, name) != first), name)
    shot("inspector-second")
    click_track(0, modifier="shift")
    headers.look(w.main, "both-selected", "both tracks selected", ["selected"] * INPUTS)
    showing("the first of the selected tracks", first)
    shot("inspector-several")

    # Ctrl+click takes a track out of the selection: track 1's leaves track
    # 2 shown, track 2's then leaves none and the column empty.
    click_track(0, modifier="ctrl")
    showing("the second track, the one still selected", second)
    click_track(1, modifier="ctrl")
    w.until("inspector-none", "the inspector empty with no track selected", lambda p: not headings(p))
    shot("inspector-none")

    def press(key, what, count):
        """The key pressed in the main window, once it is active, until the
        track list holds count rows. A key a loaded machine lost is pressed
        once more, and only while the rows show it was not taken: the row
        count, never the inspector, decides (a second Shift+Delete or
        Ctrl+Z taken would remove or bring back a second track). The
        inspector is checked after it by the caller. A loaded machine's
        window manager once took over 10 s to make the window active, and
        the one Shift+Delete then sent reached no window of ours."""
        job.press_until(w.main, key, what, lambda: len(w.picture("rows-after-" + key.replace("+", "-")).rows()) == count)

    # Removed while shown: the track above it is shown.
    click_track(1)
    showing("the second track", second)
    press("shift+Delete", "the second track removed", INPUTS - 1)
    showing("the first track after the second was removed", first, INPUTS - 1)
    shot("inspector-removed")

    def undone(what, index, pixels):
        """Ctrl+Z brings the removed track back; the track clicked shows."""
        press("ctrl+z", "the removed track back", INPUTS)
        click_track(index)
        showing(what, pixels)
    undone("the second track back", 1, second)
    shot("inspector-restored")
    # Removed again through the history while shown.
    press("shift+ctrl+z", "the second track removed again", INPUTS - 1)
    w.until("removal-redone", "the second track removed again, not in the inspector", lambda p: len(
        p.rows()) == INPUTS - 1 and region(p, name) != second)
    shot("inspector-redone")
    undone("the first track again", 0, first)
    # The first track removed while shown: no track above it to choose, so
    # the column empties (the one below is not shown for it).
    press("shift+Delete", "the first track removed", INPUTS - 1)
    w.until("first-removed", "the column empty after the first track was removed", lambda p: len(
        p.rows()) == INPUTS - 1 and not headings(p))
    shot("inspector-first-removed")
    undone("the first track back", 0, first)
    print("selections: one, several, none, removed while shown, undone and redone", flush=True)


def marker_track(w):
    first = w.rows("before-marker-row")[0][0]
    # Show Marker Track. Its row comes in above the audio tracks' (their
    # probe line meets its buttons: the audio rows move down); the key is
    # pressed once more only while the rows have not moved.
    if job.press_until(w.main, "k", "the marker track's row",
                       lambda: w.rows("marker-row")[0][0] > first + 20, 20) is None:
        job.fail("Show Marker Track (k) showed no marker track's row")
    job.click(w.main, INSPECTOR + 80, first + 8)
    picture = w.until("marker-inspector", "the marker track's inspector", lambda p: len(headings(p)) == 1)
    shot("inspector-marker")
    top = headings(picture)[0][1] + 1
    step = (8, top + 139, 140, top + 153)
    empty = region(picture, step)
    job.click(w.main, 117, top + 37)  # Add Marker
    added = w.until("marker-added", "the step field naming the new marker", lambda p: region(p, step) != empty)
    shot("inspector-marker-added")
    # One Ctrl+Z, never pressed again: a second one taken would undo the
    # step before (the track brought back); the window is waited for until
    # it is active so that the key reaches it.
    job.wait_active(w.main, "Ctrl+Z on the marker added")
    job.keys("ctrl+z")
    w.until("marker-undone", "the step field empty again after Undo", lambda p: region(p, step) == empty)
    job.keys("shift+ctrl+z")
    w.until("marker-redone", "the step field naming the marker again", lambda p: region(p, step) == region(added, step))


def signature_track(w):
    """The signature track (Project / Show Signature Track): its inspector
    holds its name alone; a name typed there renames its header, a blank
    one changes nothing, and the rename undoes and redoes."""
    job.activate(w.main)
    # The menu opens on its first item: the seventh is Show Signature Track.
    job.keys("F10", "alt+p", *(["Down"] * 6), "Return")
    # Its row comes in at the top (its header's free area is the list's
    # colour on the probe line, the marker track's is its buttons).
    rows = job.wait_for("the signature track's row", lambda: (lambda r: r if len(r) == INPUTS + 1 else None)(
        w.picture("signature-row").rows()), 20)
    job.click(w.main, INSPECTOR + 150, rows[0][0] + 8)
    w.until("signature-inspector", "the signature track's inspector", lambda p: len(headings(p)) == 1)
    shot("inspector-signature")
    label = (INSPECTOR + 10, rows[0][0] + 2, INSPECTOR + 120, rows[0][0] + 16)
    plain = region(w.picture("signature-plain"), label)
    w.type_into("Track", TRACK_NAME, "Meter")
    named = w.until("signature-named", "the signature track's header renamed from the inspector",
                    lambda p: region(p, label) != plain)
    w.type_into("Track", TRACK_NAME, "  ")
    time.sleep(1)
    if region(w.picture("signature-blank"), label) != region(named, label):
        job.fail("a blank name typed into the inspector renamed the signature track")
    w.undo_redo("the signature track's rename", label, plain, region(named, label))


def session(version):
    w = Inspector(version)
    w.start()
    os.makedirs(w.folder)
    job.new_project(w.main, w.folder)
    job.wait_for("the project's title", lambda: job.titled(w.main, version + " - " + NAME))
    headers.look(w.main, "headers", "the new project", ["normal"] * INPUTS)

    empty_column(w)
    track_section(w)
    saved(w)
    input_field(w)
    inserts_section(w)
    sends_section(w)
    channel_section(w)
    picture = w.picture("before-save")
    kept = {"stripe": header_stripe(picture, w.track_rows, 0), "label": region(picture, strip(picture)["label"]),
            "fader": region(picture, strip(picture)["fader"]), "sections": sections_of(w)}
    reopened(w, kept)
    selections(w)
    marker_track(w)
    signature_track(w)
    job.quit_saving(w.main, w.program, version)


if __name__ == "__main__":
    job.run_window_test(session)
