#!/usr/bin/env python3
"""A new project's output mode, Undo and Redo, and the mixer's levels kept,
walked as a recording engineer sets up a session, only through X input
(xdotool; the window helpers are mainjob.py's, the mixer strip's places
and boxes mixerstrips.py's, the inspector's trackinfowalk.py's, the saved
events' projectfile.py's), on the screen it is given (the test runs it at
1600 x 1000 and at 1024 x 768).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 8 inputs carrying the counter
signal and 2 outputs:

  a new project (8 tracks, "Multi track"): the program's note that tracks
  3-8 have no output shows (its text read from the program's log) on the
  info line, above the tracks (its window's place; so again where the
  project opens with the program);
  Devices / Mixer opened while the note shows (it moves clear of the
  mixer where the screen has room: pictured): track 1's output reads
  "Out 1", track 2's "Out 2", tracks 3-8 alike and as neither (Not
  Connected); Settings (F2), Output Mode "Stereo", OK: the ports go to
  the stereo bus, which every track reaches by its first send; the
  tracks' outputs read by their places as before and no note is told;
  Settings, "Multi track", OK: the note is told once more, every output
  as at first; the mixer closed (Ctrl+W);
  a take recorded on track 1; Lower Event Volume by 1 dB (Audio menu)
  on it, saved: the file holds it 1 dB lower; Ctrl+Z, saved: as before;
  Shift+Ctrl+Z, saved: 1 dB lower again;
  track 1 renamed "Lead Vox" in the inspector: its name field reads it
  and the saved project holds it; Ctrl+Z: the field reads "Track 001"
  and the file lacks the name, Shift+Ctrl+Z: "Lead Vox" again;
  the mixer again: track 1's fader dragged down: its dB box reads the
  level, the saved project holds it; the mixer's levels are no steps of
  the project's history: Ctrl+Z in the project window takes back the
  rename and leaves the fader as dragged, Shift+Ctrl+Z names the track
  again;
  track 2's dB box typed "-4.5"; track 3's send 1 level typed "-12",
  track 4's send 1 slider dragged to the left: each box reads its level
  and the saved project holds each (the faders' levels in dB, the sends'
  as gains);
  Quit, the settings hold the output mode "MultiTrackMode"; the program
  started again with the project: the mixer's boxes read every level as
  left, the outputs read as in Multi track, the inspector names track 1
  "Lead Vox".

A box's text is read as the user would copy it (a click, Ctrl+A, Ctrl+C,
the clipboard read by xclip, Escape); an output field is compared with
the other strips' fields (the same words, the same pixels). The screen
is pictured at every step (VD_DISPLAY_PICTURES=folder keeps the
pictures) for a person to judge. Usage: outputredo.py PROGRAM
"""
import math
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures and the drags
import transportkeys  # noqa: E402  the dummy driver's settings
import editcommands as commands  # noqa: E402  the takes drawn, the stop
import projectfile  # noqa: E402  the saved project's events
import mixerstrips as strips  # noqa: E402  the mixer strip's places, its boxes
import mixerscreen as screen  # noqa: E402  the window's place on the screen
import trackinfowalk as inspector  # noqa: E402  the inspector's places

INPUTS = 8
NAME = "Modes"
NOTE = "Tracks 3\u20138 have no output in Multi track mode: choose Stereo or more outputs"
RENAMED = "Lead Vox"
TYPED_FADER = "-4.5"
TYPED_SEND = "-12"
# Send 1 of a strip (KPXChannelSendStrip18 in the normal strip): its level
# box and the middle of its slider, from the strip's left and the window's
# top.
SEND_1_LEVEL = (86, strips.SENDS + 52)
SEND_1_SLIDER = (31, strips.SENDS + 52)
# The first strip's "dB" label right of its volume box: the columns read
# for its text (nothing else of the strip below the pan shows there).
DB_LABEL = (strips.LEFT + 94, strips.LEFT + 110)
# Below this height of the window's content the strips are cut short and
# scroll (a vertical bar at the window's right edge); from it on they fit.
STRIPS_FIT = 720


def shot(name):
    job.screen_picture(name + ".png")


def shown(value):
    """A value read for a failure's line: pictures of output fields by how
    many there are and which are alike, other values as they are."""
    if isinstance(value, list) and value and isinstance(value[0], tuple):
        names = {}
        return "%d output fields, alike as %s" % (len(value), [names.setdefault(v, len(names)) for v in value])
    return repr(value)


def level_in(text, low, high):
    """Whether a box's text (a level, a unit after it or none) reads a level
    between low and high dB."""
    level = re.match(r"-?\d+(\.\d+)?", text or "")
    return bool(level) and low < float(level.group(0)) < high


def db(gain):
    return 20 * math.log10(gain) if gain > 0 else -200.0


class Walk(strips.Session):
    """The mixer strip session of mixerstrips.py on a project of its own,
    with the inspector's and the events' readers beside it."""

    def __init__(self, version):
        self.version = version
        self.home = os.path.join(job.work, "home")
        transportkeys.settings(self.home, INPUTS)
        headers.INPUTS = INPUTS
        self.env = job.dummy_environment(self.home, "vd-outputredo-none")
        self.folder = os.path.join(job.work, NAME)
        os.makedirs(self.folder)
        self.title = version + " - " + NAME
        self.mixer = None
        self.program = job.start_program(self.env)
        self.main = job.wait_for("the main window", lambda: job.main_window_of(version))
        job.new_project(self.main, self.folder)
        job.wait_for("the project's title", lambda: job.titled(self.main, self.title))
        self.shift = 0
        self.height = 0
        self.volume_y = strips.VOLUME_BOX[1]

    # --- Reading -------------------------------------------------------------
    def told(self, text):
        """How many times the program's log says it showed the text."""
        return job.told(text)

    def saved(self, what):
        """Ctrl+S in the project window, waited for until the file is new;
        its bytes (the file as it was when nothing was left to save)."""
        data = self.saved_project()
        if data is None:
            print("NOTE: Ctrl+S after %s wrote nothing (nothing to save)" % what, flush=True)
            data = open(self.project_file(), "rb").read()
        return data

    def event_volume(self, what):
        """Track 1's take's volume in dB as the project saved now holds it."""
        self.saved(what)
        tracks = projectfile.audio_events(self.project_file())
        if not tracks or not tracks[0]:
            job.fail("the saved project holds no take on track 1 (%s)" % what)
            return None
        return db(tracks[0][0]["volume"])

    def send_gains(self, data):
        """The sends' levels the saved project holds, in dB."""
        return [db(struct.unpack(">d", data[m.end():m.end() + 8])[0]) for m in re.finditer(rb"Volume\x00\x00\x04", data)]

    def place(self, place):
        """A control's place in a strip as the window shows it now: up by
        as much as the strips are scrolled."""
        return place[0], place[1] - self.shift

    def volume_box(self):
        return strips.VOLUME_BOX[0], self.volume_y

    # --- Waiting for a state ------------------------------------------------------
    def until(self, what, read, good, limit=30, still=False):
        """read() repeated until good(value) holds (with still, also until it
        reads as the read before: a drag's last motion applied), never read
        once after a fixed pause (a loaded machine draws, copies and applies
        late); the value. Past the limit the wait fails saying what it
        waited for and the last value read; that value is answered."""
        last = []

        def look():
            before = last[:]
            last[:] = [read()]
            return good(last[0]) and (not still or before == last)
        try:
            job.wait_for(what, look, limit)
        except RuntimeError as error:
            job.fail("%s; the last read: %s" % (error, shown(last[0]) if last else "none"))
        return last[0] if last else None

    def changed(self, what, act, limit=20):
        """act() (keys or a click in the project window) until the mark of
        unsaved changes before the project window's title turns (shown
        where the project was saved, gone where an undo or redo took it
        back to what was saved): the edit, its undo or redo has then
        reached the project. Every key the program gets reaches the project
        window or the question over it; a key the window manager lost while
        it moved the focus under load (no turn in the limit) is given once
        more, said so; a second miss fails saying what was waited for."""
        marked = job.titled(self.main, self.title, edited=True)
        for attempt in range(2):
            act()
            try:
                job.wait_for("the mark of unsaved changes before the project window's title %s after %s" %
                             ("gone" if marked else "shown", what),
                             lambda: job.titled(self.main, self.title, edited=not marked), limit)
                return True
            except RuntimeError as error:
                if attempt:
                    job.fail("%s (the title reads %r)" % (error, job.title_of(self.main)))
                    return False
                print("NOTE: %s turned no mark in %g s; given once more" % (what, limit), flush=True)
        return False

    def volume_text(self, strip):
        return self.box_text(strip, self.volume_box())

    def outputs(self, name):
        """The output fields of the strips in sight, as pixels (each the
        field's middle 80 columns)."""
        picture = self.picture(name)
        found = []
        for strip in range(INPUTS):
            x, y = strips.at(strip, self.place(strips.OUTPUT_BUS))
            if x + 40 > picture.width:
                break
            found.append(tuple(picture.at(x + dx, y + dy) for dx in range(-40, 40) for dy in range(-6, 6)))
        return found

    # --- The steps -------------------------------------------------------------
    def note(self):
        # The new project's note: tracks 3-8 have no output with 2 outputs
        # in Multi track mode.
        try:
            job.wait_for("the note that tracks 3-8 have no output", lambda: self.told(NOTE), 60)
        except RuntimeError as error:
            job.fail(str(error))
        # Its place looked for first: it shows for a few seconds only.
        self.note_above_tracks("the new project", lambda: shot("01-new-project-note"))

    def note_above_tracks(self, what, shown=lambda: None):
        # The note lies in the project window's info line, above the tracks
        # it names, not over them in the screen's middle; also where the
        # project opens with the program (its view built after the note
        # was due). Its place is read once the note is at rest (two looks
        # in a row find it there): the toolkit maps the note's window where
        # it was made (centred, or at the screen's corner) and moves it to
        # the info line right after, and a loaded machine's X server showed
        # it there for a look. Where the first track's row is known (the
        # project opened again), the wait is for the note at rest above
        # it; a note that stays over the tracks fails the wait.
        first = None
        if getattr(self, "first_row", None) is not None:
            first = job.origin(self.main)[1] + self.first_row
        seen = []

        def look():
            place = self.note_place()
            if place and (not seen or seen[-1] != place):
                seen.append(place)
            return place
        place = self.until("the note's window at rest on the screen%s (%s)" %
                           (" above the tracks" if first is not None else "", what), look,
                           lambda place: place is not None and (first is None or place[1] + place[3] <= first),
                           60, still=True)
        if len(seen) > 1:
            print("NOTE: %s: the note's window was seen at %s before it rested" %
                  (what, ", ".join("%d,%d" % p[:2] for p in seen[:-1])), flush=True)
        shown()
        if place is None:
            return
        # The first track's row as the new project shows it (the project
        # opened again shows its mixer over the headers as it was left).
        if first is None:
            picture, rows = headers.look(self.main, "note-headers", what, None)
            self.first_row = rows[0][0]
            first = job.origin(self.main)[1] + self.first_row
        left, top, width, height = place
        print("%s: the note at %d,%d (%dx%d); the first track's row at %d" % (what, left, top, width, height, first),
              flush=True)
        if top + height > first:
            job.fail("%s: the note (%d..%d) covers the tracks (from %d)" % (what, top, top + height, first))

    def note_place(self):
        # The note is a window of the program's without a title (the
        # project window's own, framed by nothing): its place.
        shown = screen.notes()
        return shown[0][1] if shown else None

    def take(self):
        # A take on track 1, then Lower Event Volume by 1 dB, undone, redone.
        job.activate(self.main)
        picture, rows = headers.look(self.main, "headers", "the new project", None)
        self.rows = rows
        commands.record_on_first_track(self.main, rows)
        audio = os.path.join(self.folder, "Audio")
        job.wait_for("track 1's take to hold sound after the record key", lambda: job.takes_sounding(audio), 60)
        time.sleep(3)  # a take of about 3 s
        shot("03-recording")
        commands.stop_recording(self.main, self.folder)
        commands.close_alerts(self.main, self.version)
        x, y, w, h = headers.RECORD_SWITCH
        job.click(self.main, x + w // 2, rows[0][0] + y + h // 2)  # disarmed
        picture = commands.wait_picture(self.main, "take", "no take drawn on track 1",
                                        lambda p: len(commands.events_on(p, rows[0])) == 1)
        left, right = commands.events_on(picture, rows[0])[0][:2]
        job.activate(self.main)
        job.keys("KP_Decimal")
        job.click(self.main, (left + right) // 2, rows[0][0] + 20)
        time.sleep(0.5)
        plain = self.event_volume("the take")
        given = []

        def lower():
            job.activate(self.main)
            if given:
                job.keys("Escape", "Escape")  # a menu a lost key left open closed
            given.append(True)
            job.keys("F10", "alt+a", "Down", "o")  # Audio / Lower Event Volume by 1 dB
        self.changed("Audio / Lower Event Volume by 1 dB", lower)
        shot("04-event-lowered")
        for label, key, wanted in (("lowered", None, -1.0), ("undone", "ctrl+z", 0.0), ("redone", "shift+ctrl+z", -1.0)):
            if key:
                self.changed(key + " on the take's volume", lambda: self.press(key))
                shot("04-event-" + label)
            got = self.event_volume("the volume " + label)
            print("the take's volume %s: %s dB (at first %s)" % (label, got, plain), flush=True)
            if got is None or abs(got - wanted) > 0.05:
                job.fail("the take's volume %s is %s dB in the saved project, not %.1f" % (label, got, wanted))

    def name(self):
        # Track 1 renamed in the inspector, undone and redone: the field and
        # the saved project say so.
        w = inspector.Inspector.__new__(inspector.Inspector)
        w.version, w.main = self.version, self.main
        self.inspector = w
        job.activate(self.main)
        w.show_inspector(True)
        self.changed("track 1 renamed in the inspector", lambda: w.type_into("Track", inspector.TRACK_NAME, RENAMED))
        shot("05-renamed")
        for label, key, wanted in (("renamed", None, RENAMED), ("undone", "ctrl+z", "Track 001"),
                                   ("redone", "shift+ctrl+z", RENAMED)):
            if key:
                w.park()
                self.changed(key + " on track 1's name", lambda: self.press(key))
                shot("05-name-" + label)
            text = self.until("track 1's name field to read %r after the name was %s" % (wanted, label),
                              self.name_text, lambda text: text == wanted, 20)
            data = self.saved("the name " + label)
            stored = RENAMED.encode("utf-16-be") in data or RENAMED.encode() in data
            print("track 1's name %s: the field reads %r, the file %s it" % (label, text, "holds" if stored else "lacks"),
                  flush=True)
            if text != wanted:
                job.fail("track 1's name field reads %r after the name was %s, not %r" % (text, label, wanted))
            if stored != (wanted == RENAMED):
                job.fail("the saved project %s %r after the name was %s" % ("holds" if stored else "lacks", RENAMED, label))

    def press(self, key):
        """The key in the project window, once it is the active one."""
        job.wait_active(self.main, key)
        job.keys(key)

    def name_text(self):
        """The inspector's name field, copied out as a user would copy it."""
        job.activate(self.main)
        return strips.copied_text(self.main, *self.inspector.at("Track", inspector.TRACK_NAME), clicks=2)

    def open_mixer(self, name):
        self.mixer = job.menu(self.main, "dm", "Mixer")
        job.activate(self.mixer)
        # The window placed and drawn: its place and size as in the look
        # before, and the first strip's fader handle shown where the strips
        # fit (cut short, they may show it only once scrolled, below).
        last = []

        def settled():
            now = screen.geometry(self.mixer)
            still = bool(last) and last[0] == now
            last[:] = [now]
            return still and (now[3] < STRIPS_FIT or self.first_handle("mixer-drawn") is not None)
        self.until("the mixer window placed and its first fader drawn", lambda: last[0] if settled() else None,
                   lambda got: got is not None)
        # The meter section is attached at the strip's foot: shortened to
        # fit the screen, its boxes move up by as much.
        x, y, width, height = screen.geometry(self.mixer)
        print("the mixer at %d, %d, %d x %d" % (x, y, width, height), flush=True)
        self.height, self.shift, self.width = height, 0, width
        # Strips cut short open scrolled to their faders: scrolled to their
        # top first, so that every control is at its place in the strip.
        self.scrolled(4, "top")
        shot(name)

    def first_handle(self, name):
        x, _ = strips.at(0, strips.FADER)
        picture = self.picture(name)
        return self.handle_row(picture, x, 0, picture.height)

    def scrolled(self, button, name):
        """The strips cut short scrolled by the wheel over their vertical bar
        (up, button 4, to their top; down, 5, to their end) until the first
        fader's handle stays; its row then. Strips that fit have no bar
        and are left alone."""
        row = self.first_handle("handle-" + name)
        if self.height >= STRIPS_FIT:
            return row
        for _ in range(10):
            screen.wheel(self.mixer, self.width - screen.SCROLL_BAR // 2, self.height // 2, button, 10)
            now = self.first_handle("handle-" + name)
            if now == row:
                break
            row = now
        return row

    def db_label_row(self, picture):
        """The middle row of the first strip's "dB" label: the lowest run of
        light rows in its columns."""
        rows = [y for y in range(picture.height) if any(min(picture.at(x, y)) > 160 for x in range(*DB_LABEL))]
        if not rows:
            return None
        end = rows[-1]
        start = end
        while start - 1 in rows:
            start -= 1
        return (start + end) // 2

    def scroll_to_foot(self, name):
        """The strips scrolled to their end, as a user reaches the dB boxes
        of strips cut short (the mixer opened below the transport bar, as
        low as the room there): every control above the fader moved up by
        as much as the first fader's handle did, the dB box found beside its
        "dB" label. Strips that fit move nothing."""
        top = self.scrolled(4, "top")
        end = self.scrolled(5, "end")
        if top is None or end is None:
            job.fail("the first strip's fader shows no handle (%s, then %s after the wheel)" % (top, end))
            return
        self.shift = top - end
        label = self.db_label_row(self.picture(name + "-label"))
        if label is None:
            job.fail("no \"dB\" label beside the first strip's volume box")
        else:
            self.volume_y = label
        print("the strips scrolled by %d, the dB boxes at %s" % (self.shift, label), flush=True)
        shot(name)

    def mode(self, text):
        """Settings (F2), the output mode chosen from its menu, OK; each step
        waited for where it shows: the dialog active, the menu open (the
        screen below the field changed), the field showing another mode
        (its text as long as the mode's name), the dialog gone."""
        dialog = job.skin_places("VXSettingsDialog")
        wid = job.press_until(self.main, "F2", "the Settings window", lambda: job.window("Settings"), 30)
        if wid is None:
            raise RuntimeError("F2 in the project window opened no Settings window")
        job.wait_active(wid, "the output mode's menu")
        fx, fy, fw, fh = dialog["outputMode"]
        ox, oy, _, _ = screen.geometry(wid)

        def field():
            """How far the field's text reaches (its last light column): the
            mode's name, whatever border the focus or the pointer gives the
            field."""
            job.run("xdotool", "mousemove", "--window", wid, "5", "5")  # the pointer off the field
            picture = headers.Picture("root", "mode-field")
            columns = [x for x in range(ox + fx + 4, ox + fx + fw - 20)
                       if any(min(picture.at(x, y)) > 150 for y in range(oy + fy + 4, oy + fy + fh - 4))]
            return columns[-1] - ox - fx if columns else None

        def below():
            # Where the menu opens: below the field's left part (the port
            # lists beside it stay as they are while it opens).
            picture = headers.Picture("root", "mode-below")
            return inspector.region(picture, (ox + fx, oy + fy + fh + 2, ox + fx + 100, oy + fy + fh + 40))

        closed, before = self.until("the Settings window drawn (its output mode field and the dialog below it still)",
                                    lambda: (below(), field()), lambda looks: looks[1] is not None and
                                    looks == (below(), field()))
        chosen = False
        for attempt in range(2):
            job.activate(wid)
            job.click_view(wid, dialog, "outputMode")
            try:
                job.wait_for("the output mode's menu open", lambda: below() != closed, 10)
            except RuntimeError:
                print("NOTE: the click on the output mode opened no menu in 10 s; clicked once more", flush=True)
                continue
            shot("02-output-mode-menu-" + text.split()[0].lower())
            job.keys("Up" if text == "Multi track" else "Down", "Return")
            try:
                job.wait_for("the field showing %s once the menu closed" % text,
                             lambda: field() not in (before, None), 10)
                chosen = True
                break
            except RuntimeError:
                print("NOTE: the output mode's menu took no choice in 10 s (the field's text ends at column %s, as"
                      " before)" % field(), flush=True)
        if not chosen:
            job.fail("the output mode %r could not be chosen in Settings (its field never changed)" % text)
        shot("02-settings-" + text.split()[0].lower())
        for attempt in range(2):
            job.activate(wid)
            job.click_view(wid, dialog, "ok")
            try:
                job.wait_for("Settings closed by OK", lambda: job.window("Settings") is None, 30)
                break
            except RuntimeError:
                if attempt:
                    raise
                print("NOTE: Settings still open 30 s after its OK was clicked; clicked once more", flush=True)

    def outputs_as(self, name, what, wanted):
        """The output fields waited for until they read as wanted (the mixer
        refreshes its strips after a change of the output mode)."""
        return self.until("the tracks' outputs %s" % what, lambda: self.outputs(name), wanted)

    def output_mode(self):
        # Multi track: each track to the output of its place, none beyond
        # the two. Stereo moves the ports to the stereo bus, which every
        # track reaches through its first send: the tracks keep their
        # outputs by place (buses without ports now) and none is silent,
        # so the note is not told; back in Multi track it is, once.
        first = self.outputs_as("outputs-multitrack", "in Multi track to read Out 1, Out 2 and Not Connected for the rest",
                                lambda f: len(f) >= 3 and f[0] != f[1] and all(o == f[2] for o in f[3:]) and
                                f[2] not in f[:2])
        self.first_outputs = first
        notes = self.told(NOTE)
        self.mode("Stereo")
        job.activate(self.mixer)
        self.outputs_as("outputs-stereo", "in Stereo to read by their places as in Multi track", lambda f: f == first)
        shot("02-mixer-stereo")
        if self.told(NOTE) != notes:
            job.fail("in Stereo the program told that tracks have no output")
        self.mode("Multi track")
        job.activate(self.mixer)
        try:
            job.wait_for("the note told again back in Multi track", lambda: self.told(NOTE) == notes + 1, 60)
        except RuntimeError as error:
            job.fail("%s (told %d times)" % (error, self.told(NOTE) - notes))
        self.outputs_as("outputs-again", "back in Multi track to read as at first", lambda f: f == first)
        shot("02-mixer-multitrack-again")

    def fader_undo(self):
        # Track 1's fader dragged: its box and the saved project follow.
        # The mixer's levels are no steps of the project's history: Ctrl+Z
        # then takes back the last edit (the rename) and leaves the fader,
        # Shift+Ctrl+Z gives the rename back.
        x, _ = strips.at(0, strips.FADER)
        row = self.until("track 1's fader handle shown", lambda: self.first_handle("fader-before"),
                         lambda row: row is not None)
        if row is None:
            return
        headers.drag(self.mixer, (x + 14, row), (x + 14, row + 30))
        dragged = self.until("track 1's dB box to read a level after its fader was dragged 30 pixels down",
                             lambda: self.volume_text(0), lambda text: level_in(text, -40, -1), still=True)
        shot("09-fader-dragged")
        if not level_in(dragged, -40, -1):
            return  # failed above, with the box's text
        level = float(dragged)
        self.expect_stored("track 1's fader dragged", level)
        for label, key, name in (("undone", "ctrl+z", "Track 001"), ("redone", "shift+ctrl+z", RENAMED)):
            self.changed(key + " past the fader's move", lambda: self.press(key))
            named = self.until("track 1's name to read %r after %s past the fader's move" % (name, key),
                               self.name_text, lambda text: text == name, 20)
            job.activate(self.mixer)
            text = self.volume_text(0)
            shot("09-after-fader-" + label)
            print("after the fader's move %s: the box reads %r, track 1's name %r" % (label, text, named), flush=True)
            if text != dragged:
                job.fail("track 1's dB box reads %r after %s, not %r as dragged" % (text, key, dragged))
            if named != name:
                job.fail("track 1's name reads %r after %s past the fader's move, not %r" % (named, key, name))

    def levels(self):
        # Track 2's fader typed, track 3's send 1 typed, track 4's send 1
        # dragged: the boxes read them, the saved project holds them.
        self.type_into(1, self.volume_box(), TYPED_FADER)
        self.type_into(2, self.place(SEND_1_LEVEL), TYPED_SEND)
        x, y = strips.at(3, self.place(SEND_1_SLIDER))
        headers.drag(self.mixer, (x + 18, y), (x - 4, y))
        # Each box waited for until it reads its level (typed, or the drag's
        # last motion applied).
        send_4 = self.until("track 4's send 1 box to read a level after its slider was dragged to the left",
                            lambda: self.box_text(3, self.place(SEND_1_LEVEL)), lambda text: level_in(text, -60, -1),
                            still=True)
        fader_2 = self.until("track 2's dB box to read -4.50 after %s was typed" % TYPED_FADER,
                             lambda: self.volume_text(1), lambda text: text == "-4.50", 20)
        send_3 = self.until("track 3's send 1 box to read -12.0 after %s was typed" % TYPED_SEND,
                            lambda: self.box_text(2, self.place(SEND_1_LEVEL)),
                            lambda text: text in ("-12.0", "-12.0 dB"), 20)
        shot("10-levels")
        self.left = {"fader 1": self.volume_text(0), "fader 2": fader_2, "send 3": send_3, "send 4": send_4}
        print("the levels left: %s" % self.left, flush=True)
        dragged_send = re.match(r"-?[\d.]+", send_4) if level_in(send_4, -60, -1) else None
        data = self.saved("the levels")
        sends = self.send_gains(data)
        self.expect_stored("track 2's fader typed", -4.5)
        for what, level in (("track 3's send typed", -12.0),
                            ("track 4's send dragged", float(dragged_send.group(0)) if dragged_send else None)):
            if level is not None and not any(abs(s - level) < 0.06 for s in sends):
                job.fail("%s: the saved project holds no send level of %.1f dB (%s)"
                         % (what, level, ", ".join("%.1f" % s for s in sends)))

    def reopened(self):
        # Quit and the program started again with the project: everything
        # as left.
        job.activate(self.main)
        if job.menu_quit(self.main, self.program) != 0:
            job.fail("the program ended with %d" % self.program.returncode)
        settings = open(os.path.join(self.home, ".config", "Velora Dozu 1", "Defaults.xml"), errors="replace").read()
        if "MultiTrackMode" not in settings:
            job.fail("the settings do not hold the output mode Multi track")
        self.program = job.start_program(self.env, self.project_file())
        self.main = job.wait_for("the project's window again", lambda: job.project_window(self.title), job.LIMIT)
        self.note_above_tracks("the project opened with the program")
        time.sleep(2)
        shot("11-reopened")
        self.open_mixer("12-reopened-mixer")
        self.scroll_to_foot("12-reopened-mixer-scrolled")
        now = {"fader 1": self.volume_text(0), "fader 2": self.volume_text(1),
               "send 3": self.box_text(2, self.place(SEND_1_LEVEL)),
               "send 4": self.box_text(3, self.place(SEND_1_LEVEL))}
        print("the levels reopened: %s" % now, flush=True)
        for what, text in self.left.items():
            if now[what] != text:
                job.fail("%s reads %r after the project was opened again, not %r as left" % (what, now[what], text))
        self.outputs_as("outputs-reopened", "to read as in Multi track after the project was opened again",
                        lambda f: f == self.first_outputs)
        job.activate(self.main)
        w = self.inspector
        w.main = self.main
        w.show_inspector(True)
        self.until("track 1's name to read %r after the project was opened again" % RENAMED, self.name_text,
                   lambda text: text == RENAMED, 20)
        shot("13-reopened-inspector")
        job.activate(self.main)
        job.menu_quit(self.main, self.program)

    def close_mixer(self):
        job.activate(self.mixer)
        job.keys("ctrl+w")
        try:
            job.wait_for("the mixer closed by Ctrl+W", lambda: job.window("Mixer") is None, 10)
        except RuntimeError as error:
            job.fail(str(error))
        self.mixer = None

    def run(self, steps=None):
        job.step("the new project's note")
        self.note()
        # The mixer opened while the note shows: the note moves clear of it
        # where the screen has room (pictured).
        job.step("the mixer opened over the note")
        self.open_mixer("02-mixer-over-note")
        job.step("the output mode, Stereo and back")
        self.output_mode()
        self.close_mixer()
        job.step("a take, its volume lowered, undone and redone")
        self.take()
        job.step("track 1 renamed, undone and redone")
        self.name()
        job.step("the mixer again, the fader past the history")
        self.open_mixer("08-mixer")
        self.scroll_to_foot("08-mixer-scrolled")
        self.fader_undo()
        job.step("the levels typed and dragged")
        self.levels()
        job.step("quit and the project opened again")
        self.reopened()
        job.step("the end")


def session(version):
    Walk(version).run()


# The run's own bound: below the test's time-out (900 s), so that a run
# that goes on too long says where it stood.
LIMIT = 840

if __name__ == "__main__":
    job.run_window_test(session, LIMIT)
