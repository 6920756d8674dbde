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
            job.wait_for("the note that tracks 3-8 have no output", lambda: self.told(NOTE), 20)
        except RuntimeError as error:
            job.fail(str(error))
        time.sleep(0.5)
        shot("01-new-project-note")
        self.note_above_tracks("the new project")

    def note_above_tracks(self, what):
        # The note lies in the project window's info line, above the tracks
        # it names, not over them in the screen's middle; also where the
        # project opens with the program (its view built after the note
        # was due).
        try:
            place = job.wait_for("the note's window on the screen (%s)" % what, self.note_place, 20)
        except RuntimeError as error:
            job.fail(str(error))
        # The first track's row as the new project shows it (the project
        # opened again shows its mixer over the headers as it was left).
        if getattr(self, "first_row", None) is None:
            picture, rows = headers.look(self.main, "note-headers", what, None)
            self.first_row = rows[0][0]
        x, y = job.origin(self.main)
        left, top, width, height = place
        first = y + self.first_row
        print("%s: the note at %d,%d (%dx%d); the first track's row at %d" % (what, left, top, width, height, first),
              flush=True)
        if top + height > first:
            job.fail("%s: the note (%d..%d) covers the tracks (from %d)" % (what, top, top + height, first))

    def note_place(self):
        # The note is a window of the program's without a title, mapped on
        # the root (the window manager does not frame it): its place.
        listing = job.run("xwininfo", "-root", "-children").stdout
        for match in re.finditer(r"^\s+(0x[0-9a-f]+) \(has no name\): \(\"velora-dozu\".*?\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)",
                                 listing, re.M):
            wid, width, height, left, top = match.group(1), *map(int, match.groups()[1:])
            if height < 80 and width > 200 and "IsViewable" in job.run("xwininfo", "-id", wid).stdout:
                return left, top, width, height
        return None

    def take(self):
        # A take on track 1, then Lower Event Volume by 1 dB, undone, redone.
        job.activate(self.main)
        picture, rows = headers.look(self.main, "headers", "the new project", None)
        self.rows = rows
        commands.record_on_first_track(self.main, rows)
        time.sleep(3)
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
        job.activate(self.main)
        job.keys("F10", "alt+a", "Down", "o")  # Audio / Lower Event Volume by 1 dB
        time.sleep(1)
        shot("04-event-lowered")
        for label, key, wanted in (("lowered", None, -1.0), ("undone", "ctrl+z", 0.0), ("redone", "shift+ctrl+z", -1.0)):
            if key:
                job.activate(self.main)
                job.keys(key)
                time.sleep(1)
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
        w.type_into("Track", inspector.TRACK_NAME, RENAMED)
        time.sleep(1)
        shot("05-renamed")
        for label, key, wanted in (("renamed", None, RENAMED), ("undone", "ctrl+z", "Track 001"),
                                   ("redone", "shift+ctrl+z", RENAMED)):
            if key:
                w.park()
                job.activate(self.main)
                job.keys(key)
                time.sleep(1)
                shot("05-name-" + label)
            text = self.name_text()
            data = self.saved("the name " + label)
            stored = RENAMED.encode("utf-16-be") in data or RENAMED.encode() in data
            print("track 1's name %s: the field reads %r, the file %s it" % (label, text, "holds" if stored else "lacks"),
                  flush=True)
            if text != wanted:
                job.fail("track 1's name field reads %r after the name was %s, not %r" % (text, label, wanted))
            if stored != (wanted == RENAMED):
                job.fail("the saved project %s %r after the name was %s" % ("holds" if stored else "lacks", RENAMED, label))

    def name_text(self):
        """The inspector's name field, copied out as a user would copy it."""
        job.activate(self.main)
        return strips.copied_text(self.main, *self.inspector.at("Track", inspector.TRACK_NAME), clicks=2)

    def open_mixer(self, name):
        self.mixer = job.menu(self.main, "dm", "Mixer")
        time.sleep(1.5)
        job.activate(self.mixer)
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
        """Settings (F2), the output mode chosen from its menu, OK."""
        dialog = job.skin_places("VXSettingsDialog")
        job.activate(self.main)
        job.keys("F2")
        wid = job.wait_for("Settings", lambda: job.window("Settings"), 20)
        time.sleep(1)
        job.activate(wid)
        job.click_view(wid, dialog, "outputMode")
        time.sleep(1)
        shot("02-output-mode-menu-" + text.split()[0].lower())
        job.keys("Up" if text == "Multi track" else "Down", "Return")
        time.sleep(1)
        shot("02-settings-" + text.split()[0].lower())
        job.click_view(wid, dialog, "ok")
        job.wait_for("Settings closed by OK", lambda: job.window("Settings") is None, 20)
        time.sleep(1)

    def output_mode(self):
        # Multi track: each track to the output of its place, none beyond
        # the two. Stereo moves the ports to the stereo bus, which every
        # track reaches through its first send: the tracks keep their
        # outputs by place (buses without ports now) and none is silent,
        # so the note is not told; back in Multi track it is, once.
        first = self.outputs("outputs-multitrack")
        if len(first) < 3 or first[0] == first[1] or any(f != first[2] for f in first[3:]) or first[2] in first[:2]:
            job.fail("in Multi track the outputs do not read Out 1, Out 2 and Not Connected for the rest")
        self.first_outputs = first
        notes = self.told(NOTE)
        self.mode("Stereo")
        job.activate(self.mixer)
        shot("02-mixer-stereo")
        if self.outputs("outputs-stereo") != first:
            job.fail("in Stereo the tracks' outputs do not read by their places as in Multi track")
        if self.told(NOTE) != notes:
            job.fail("in Stereo the program told that tracks have no output")
        self.mode("Multi track")
        job.activate(self.mixer)
        try:
            job.wait_for("the note told again back in Multi track", lambda: self.told(NOTE) == notes + 1, 20)
        except RuntimeError as error:
            job.fail("%s (told %d times)" % (error, self.told(NOTE) - notes))
        time.sleep(1)
        shot("02-mixer-multitrack-again")
        if self.outputs("outputs-again") != first:
            job.fail("back in Multi track the tracks' outputs do not read as at first")

    def fader_undo(self):
        # Track 1's fader dragged: its box and the saved project follow.
        # The mixer's levels are no steps of the project's history: Ctrl+Z
        # then takes back the last edit (the rename) and leaves the fader,
        # Shift+Ctrl+Z gives the rename back.
        x, _ = strips.at(0, strips.FADER)
        row = self.first_handle("fader-before")
        headers.drag(self.mixer, (x + 14, row), (x + 14, row + 30))
        time.sleep(1)
        dragged = self.volume_text(0)
        shot("09-fader-dragged")
        try:
            level = float(dragged)
        except ValueError:
            job.fail("track 1's dB box reads %r after its fader was dragged" % dragged)
            return
        if not -40 < level < -1:
            job.fail("track 1's dB box reads %s after its fader was dragged 30 pixels down" % dragged)
        self.expect_stored("track 1's fader dragged", level)
        for label, key, name in (("undone", "ctrl+z", "Track 001"), ("redone", "shift+ctrl+z", RENAMED)):
            job.activate(self.main)
            job.keys(key)
            time.sleep(1)
            named = self.name_text()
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
        time.sleep(1)
        shot("10-levels")
        self.left = {"fader 1": self.volume_text(0), "fader 2": self.volume_text(1),
                     "send 3": self.box_text(2, self.place(SEND_1_LEVEL)),
               "send 4": self.box_text(3, self.place(SEND_1_LEVEL))}
        print("the levels left: %s" % self.left, flush=True)
        if self.left["fader 2"] != "-4.50":
            job.fail("track 2's dB box reads %r after %s was typed" % (self.left["fader 2"], TYPED_FADER))
        if self.left["send 3"] not in ("-12.0", "-12.0 dB"):
            job.fail("track 3's send 1 box reads %r after %s was typed" % (self.left["send 3"], TYPED_SEND))
        dragged_send = re.match(r"-?[\d.]+", self.left["send 4"])
        if not dragged_send or not -60 < float(dragged_send.group(0)) < -1:
            job.fail("track 4's send 1 box reads %r after its slider was dragged to the left" % self.left["send 4"])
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
        if self.outputs("outputs-reopened") != self.first_outputs:
            job.fail("the tracks' outputs do not read as in Multi track after the project was opened again")
        job.activate(self.main)
        w = self.inspector
        w.main = self.main
        w.show_inspector(True)
        text = self.name_text()
        if text != RENAMED:
            job.fail("track 1's name reads %r after the project was opened again" % text)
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
        self.note()
        # The mixer opened while the note shows: the note moves clear of it
        # where the screen has room (pictured).
        self.open_mixer("02-mixer-over-note")
        self.output_mode()
        self.close_mixer()
        self.take()
        self.name()
        self.open_mixer("08-mixer")
        self.scroll_to_foot("08-mixer-scrolled")
        self.fader_undo()
        self.levels()
        self.reopened()


def session(version):
    Walk(version).run()


if __name__ == "__main__":
    job.run_window_test(session)
