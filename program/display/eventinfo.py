#!/usr/bin/env python3
"""A take's values typed as a recording engineer types them after a take,
in the project window's info line and the Event Info dialog, with the mute
key and a copy dragged with Option, only through X input (xdotool; the
window, the recording, the saved project's reading, Undo and Redo are
eventwalk.py's and audioedits.py's), on the screen it is given (the test
runs it at 1366 x 768).

Runs the built program on the display it is given (scripts/xvfb-run) on
the audio device layer's dummy driver with 2 inputs carrying the counter
signal: a new project, a take of about three seconds on each track; then

  track 1's take chosen, in the info line: Start 0:00:01.000 moves it one
  second later; End 0:00:02.000 ends it there; Length 0:00:01.500, then
  0:00:10.000, held to the end of its file; Offset 0:00:00.000 plays the
  file from its start, 0:00:20.000 is held to where its end plays the
  file's last frame; "abc" typed into Start is refused and told, the take
  left where it was (a word once moved the take to the project's start);
  the name "Lead vocal" names the take, no file on disk renamed; Mute's
  menu "Muted" mutes it;
  both takes chosen (Ctrl+A), track 1's later by a second: Start
  0:00:00.500 is refused and told (track 2's would start before the
  project), 0:00:02.000 moves both by as much (track 2's to
  0:00:01.000), with Ctrl+Return both to the typed 0:00:03.000;
  Ctrl+M mutes the chosen take, and again unmutes it;
  the take dragged with Option held past its end: a copy there, the take
  where it was;
  Audio / Event Info...: Volume -6 (dB), undone and redone by the keys
  with the dialog in front, "abc" refused and told, the
  level kept; Fade In and Fade Out 0:00:00.500; File Name "Lead vocal"
  renames the take's file (its samples as recorded, read by
  python3-soundfile), "Track 002_01" (the other take's file) and
  "../escape" refused, each told in the program's alert, no file touched.

Every step is checked in the saved project (Ctrl+S, read back from the
file), undone (Ctrl+Z) and redone (Shift+Ctrl+Z), checked again, and
undone to the two whole takes; after every step the take files are as
recorded, byte for byte. Every state is pictured (VD_KEEP_RUN keeps the
run's folder) for a person to judge; every wait waits for a state of the
window or the file, never for a time.
Usage: eventinfo.py PROGRAM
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
import audioedits as edits  # noqa: E402  the take files kept, the steps' Undo and Redo
import editwalk  # noqa: E402  a field's text typed whole
import toolwalk as tools  # noqa: E402  a window manager that leaves Option-drags alone

RATE = walk.RATE
shot = walk.shot
LINE = "InfoLineAudioEvent"  # the info line's template
QUOTED = "\u201c%s\u201d"


class Info(edits.Edits):
    def __init__(self, version):
        walk.NAME = "Takes"
        walk.Walk.__init__(self, version)
        self.env = job.dummy_environment(self.home, "vd-eventinfo-none")
        node, number = job.skin_template(LINE)
        self.line_width = number(node.get("size").split(",")[2])
        self.places = job.skin_places(LINE)
        self.line_y = None

    # The info line.

    def find_line(self):
        """The info line's middle row: the "Name" label's light text, the
        first met going up from the ruler above the tracks (the header
        column is empty there)."""
        picture = self.picture("info-line")
        lit = [y for y in range(self.rows[0][0] - 40, 0, -1)
               if sum(1 for x in range(8, 44) if min(picture.at(x, y)) > 150) >= 2]
        if not lit:
            raise RuntimeError("no info line above the tracks")
        bottom = lit[0]
        top = bottom
        while top - 1 in lit:
            top -= 1
        self.line_y = (top + bottom) // 2
        self.width = picture.width

    def column(self, name):
        """The middle column of the info line's field in the window: the
        name field lies at the left, the others keep their distance from
        the right end (the template is widened with the window)."""
        x, _, w, _ = self.places[name]
        if name == "name":
            return x + 30
        return self.width - self.line_width + x + w // 2

    def enter(self, name, text, key="Return"):
        """The text typed whole into the info line's field, then the key."""
        if self.line_y is None:
            self.find_line()
        editwalk.type_into_cell(self.main, self.column(name), self.line_y, text, True, key)
        self.park()

    def saved(self, what, test):
        """Once the window marks the project edited, Ctrl+S: the file read
        back, or None (failed) where it does not hold what the test wants."""
        if self.wait(what + ": the project marked edited", lambda: job.titled(self.main, self.title, True)) is None:
            return None
        got = self.save(what)
        if not test(got):
            job.fail("%s: the file holds %s" % (what, got))
            return None
        return got

    def refused(self, what, text):
        """The text told once (the program's log names what it showed), the
        project left unedited and as it was."""
        job.told_once(text, what + " told", what + ": nothing told")
        if not job.titled(self.main, self.title, False):
            job.fail(what + ": the project was edited")
        self.same(self.read(), self.stored, what)

    # The take files, read as sound.

    def sound(self):
        """name -> the digest of the samples python3-soundfile reads from
        each take file that holds sound; None without the module."""
        try:
            import soundfile
        except ImportError:
            return None
        audio = os.path.join(self.folder, "Audio")
        found = {}
        for name in sorted(os.listdir(audio)):
            path = os.path.join(audio, name)
            if name.endswith(".wav") and job.frames_of(path) > 0:
                data, rate = soundfile.read(path, dtype="int32", always_2d=True)
                found[name] = (rate, data.shape, hashlib.sha256(data.tobytes()).hexdigest())
        return found


def plain(w, take):
    """The take as recorded (track 1's, read at the start)."""
    return dict(w.base[0][0], **take)


def single(w):
    """Track 1's take edited by its fields in the info line."""
    if w.pick(0) is None:
        raise RuntimeError("track 1's take could not be chosen")
    take = w.base[0][0]
    frames = take["offset"] + take["length"]  # the recorded file's frames
    steps = [
        ("start", "0:00:01.000", "Start typed", {"start": RATE}),
        ("end", "0:00:02.000", "End typed", {"length": 2 * RATE}),
        ("length", "0:00:01.500", "Length typed", {"length": 1.5 * RATE}),
    ]
    for field, text, what, change in steps:
        run(w, field, text, what, change)
    # Typed past what the file holds: held there, each its own step.
    w.pick(0)
    w.enter("length", "0:00:01.500")
    shorter = w.saved("Length 0:00:01.500 again", lambda got: got[0][0]["length"] == 1.5 * RATE)
    w.enter("length", "0:00:10.000")
    after = w.saved("Length 0:00:10.000 held to the file's end", lambda got: got[0][0]["length"] != 1.5 * RATE)
    # Held in seconds: within a millionth of a frame of the file's end.
    if after and abs(after[0][0]["length"] - take["length"]) > 1e-6:
        job.fail("Length 0:00:10.000: the take plays %s frames, not to its file's end (%s)" %
                 (after[0][0]["length"], take["length"]))
    shot("length-held")
    undo(w, "the length held", shorter)
    w.back_to_whole("the length typed")
    run(w, "offset", "0:00:00.000", "Offset typed", {"offset": 0.0})
    w.pick(0)
    w.enter("offset", "0:00:00.000")
    earlier = w.saved("Offset 0:00:00.000 again", lambda got: got[0][0]["offset"] == 0)
    w.enter("offset", "0:00:20.000")
    after = w.saved("Offset 0:00:20.000 held", lambda got: got[0][0]["offset"] != 0)
    if after and abs(after[0][0]["offset"] + after[0][0]["length"] - frames) > 1e-6:
        job.fail("Offset 0:00:20.000: the take plays %s frames from %s, past its file's %s" %
                 (after[0][0]["length"], after[0][0]["offset"], frames))
    undo(w, "the offset held", earlier)
    w.back_to_whole("the offset typed")
    # A word names no time.
    w.pick(0)
    w.enter("start", "abc")
    w.refused("Start typed as a word", QUOTED % "abc" + " is no time: the time stays at 0:00:00.000. "
              "Type the time in digits.")
    shot("start-refused")
    # The name names the take; the files keep theirs.
    files = sorted(os.listdir(os.path.join(w.folder, "Audio")))
    w.pick(0)
    w.enter("name", "Lead vocal")
    with_name = w.saved("the name typed", lambda got: b"Lead vocal" in open(w.project, "rb").read())
    shot("named")
    if sorted(os.listdir(os.path.join(w.folder, "Audio"))) != files:
        job.fail("the take's name renamed files on disk: %s, not %s" %
                 (sorted(os.listdir(os.path.join(w.folder, "Audio"))), files))
    if with_name:
        w.same(with_name, w.base, "the project named (nothing else changed)")
    w.takes_kept("the name typed")
    w.back_to_whole("the name typed")
    # Mute's menu: its second entry.
    w.pick(0)
    job.click(w.main, w.column("muted"), w.line_y)
    time.sleep(0.5)
    job.keys("Down", "Return")
    muted = w.saved("Mute: Muted", lambda got: got[0][0]["muted"])
    shot("muted")
    if muted:
        w.step("Mute Muted", w.base, muted, lambda rows: w.whole(rows), lambda rows: not rows[0])


def undo(w, what, state):
    """Ctrl+Z once: the file holds the state again."""
    job.activate(w.main)
    job.keys("ctrl+z")
    w.saved("Undo of " + what, lambda got: got == state)


def run(w, field, text, what, change):
    """The text typed into the field: the file holds the change, the take
    drawn where it says; undone, redone, the takes whole again."""
    wanted = plain(w, change)
    w.pick(0)
    w.enter(field, text)
    after = w.saved(what, lambda got: got[0][0] == wanted and got[1] == w.base[1])
    shot(what.replace(" ", "-").lower())
    if after is None:
        return
    # Measured from the whole take's drawn ends; a shortened take's run
    # was seen up to 3 columns short of its end (the resized frame's
    # handle), so its end is taken within 5 columns (the file holds the
    # exact length, checked above).
    base = w.base[0][0]
    left = w.take[0] + (wanted["start"] - base["start"]) / w.per_column
    right = w.take[1] + (wanted["start"] + wanted["length"] - base["start"] - base["length"]) / w.per_column

    seen = []

    def drawn(rows):
        if rows[0] not in seen:
            seen.append(rows[0])
        return len(rows[0]) == 1 and walk.within(rows[0][0][0], left) and walk.within(rows[0][0][1], right, 5)

    w.step(what, w.base, after, lambda rows: w.whole(rows), drawn)
    print("%s: drawn from column %.1f to %.1f, seen %s" % (what, left, right, seen), flush=True)


def several(w):
    """Both takes chosen, track 1's a second later: a typed start moves
    both by as much; with Ctrl+Return both take it."""
    w.pick(0)
    w.enter("start", "0:00:01.000")
    later = w.saved("track 1's take a second later", lambda got: got[0][0]["start"] == RATE)
    job.activate(w.main)
    job.keys("ctrl+a")
    # Track 2's take, earlier, would go before the project's start.
    w.enter("start", "0:00:00.500")
    w.refused("Start 0:00:00.500 for both takes", "Not moved: a selected event would start before the project's "
              "start. Type a later start.")
    shot("both-refused")
    w.enter("start", "0:00:02.000")
    both = w.saved("Start typed for both takes", lambda got: got[0][0]["start"] == 2 * RATE)
    shot("both-moved")
    if both and both[1][0]["start"] != RATE:
        job.fail("Start typed for both takes: track 2's at %s frames, not moved by as much (%d)" %
                 (both[1][0]["start"], RATE))
    w.enter("start", "0:00:03.000", "ctrl+Return")
    same = w.saved("Start typed with Ctrl+Return", lambda got: got[0][0]["start"] == 3 * RATE)
    shot("both-typed")
    if same and same[1][0]["start"] != 3 * RATE:
        job.fail("Start typed with Ctrl+Return: track 2's at %s frames, not the typed 3 s" % same[1][0]["start"])
    if later and both and same:
        w.undo_redo("Start typed with Ctrl+Return", both, same, lambda rows: True, lambda rows: True)
        undo(w, "the start typed with Ctrl+Return", both)
        undo(w, "the start typed for both", later)
    w.back_to_whole("the first moved")


def mute_key(w):
    """Ctrl+M mutes the chosen take, again unmutes it."""
    w.pick(0)
    job.activate(w.main)
    job.keys("ctrl+m")
    muted = w.saved("Ctrl+M", lambda got: got[0][0]["muted"])
    w.drawn("Ctrl+M draws the take muted (no longer in the events' blue)", lambda rows: not rows[0], "muted-key")
    job.activate(w.main)
    job.keys("ctrl+m")
    unmuted = w.saved("Ctrl+M again", lambda got: not got[0][0]["muted"])
    if unmuted:
        w.same(unmuted, w.base, "the take unmuted by Ctrl+M again")
    if muted and unmuted:
        w.undo_redo("Ctrl+M again", muted, unmuted, lambda rows: not rows[0], lambda rows: w.whole(rows))
        undo(w, "Ctrl+M again", muted)
        w.back_to_whole("Ctrl+M")


def option_copy(w):
    """The take dragged with Option held past its end: a copy there."""
    tools.alt_free_window_manager()
    left, right = w.take
    w.pick(0)
    shift = (right - left) + 40
    y = w.rows[0][0] + 20
    job.run("xdotool", "keydown", "alt")
    try:
        headers.drag(w.main, ((left + right) // 2, y), ((left + right) // 2 + shift, y), "copying")
    finally:
        job.run("xdotool", "keyup", "alt")
    after = w.saved("the take copied by an Option-drag", lambda got: len(got[0]) == 2)
    shot("option-copied")
    if after is None:
        return
    first, copy = edits.by_start(after[0])
    w.same(first, w.base[0][0], "the dragged take stays where it was")
    w.near(copy["start"], shift * w.per_column, "the copy where the drag let go")
    w.same({k: v for k, v in copy.items() if k != "start"}, {k: v for k, v in first.items() if k != "start"},
           "the copy holds the take's sound")

    def two(rows):
        return len(rows[0]) == 2 and walk.within(rows[0][1][0], left + shift, 3)

    w.step("the Option-drag", w.base, after, lambda rows: w.whole(rows), two)


def event_info(w):
    """Audio / Event Info...: volume and fades typed, a word refused, the
    file renamed, a taken name and a path refused."""
    w.pick(0)
    w.audio_menu("e")
    dialog = w.wait("the Event Info dialog", lambda: job.window("Audio Event"), 30)
    if dialog is None:
        return
    places = job.skin_places("AudioEventInfoView")
    # The template lies inside the dialog's margin, as wide on the left as
    # above.
    top = w.wait("the dialog's fields drawn", lambda: dialog_top(dialog), 20) or 0

    def enter(name, text):
        x, y, width, height = places[name]
        editwalk.type_into_cell(dialog, top + x + width // 2, top + y + height // 2, text, True)

    shot("event-info")
    enter("volume", "-6")
    lowered = w.saved("Volume -6 dB", lambda got: abs(walk.db(got[0][0]["volume"]) + 6) < 0.01)
    shot("event-info-volume")
    # Undo and Redo typed with the dialog in front (they did nothing there
    # once: the project window behind had let the project's history go).
    if lowered:
        for keys, what, db in (("ctrl+z", "Ctrl+Z", 0), ("shift+ctrl+z", "Shift+Ctrl+Z", -6)):
            job.activate(dialog)
            job.keys(keys)
            w.saved(what + " in the Event Info dialog", lambda got: abs(walk.db(got[0][0]["volume"]) - db) < 0.01)
    enter("volume", "abc")
    w.refused("a word typed as the volume",
              QUOTED % "abc" + " is no level in dB: the level stays at -6.00 dB. Type a figure such as -6.")
    enter("fadeIn", "0:00:00.500")
    enter("fadeOut", "0:00:00.500")
    faded = w.saved("Fade In and Fade Out typed", lambda got: got[0][0]["fadeIn"] == 0.5 * RATE and
                    got[0][0]["fadeOut"] == 0.5 * RATE)
    shot("event-info-fades")
    if lowered and faded:
        w.same({k: v for k, v in faded[0][0].items() if not k.startswith("fade")},
               {k: v for k, v in lowered[0][0].items() if not k.startswith("fade")}, "the fades typed")
    w.takes_kept("the Event Info's values")
    # The file renamed (no undo step: the pool's); a taken name and a path
    # refused, told, no file touched.
    audio = os.path.join(w.folder, "Audio")
    before = w.sound()
    old = next(name for name in sorted(os.listdir(audio)) if name.startswith("Track 001"))
    enter("fileName", "Lead vocal")
    w.wait("the take's file renamed Lead vocal.wav", lambda: os.path.exists(os.path.join(audio, "Lead vocal.wav")))
    if os.path.exists(os.path.join(audio, old)):
        job.fail("the renamed take's old file %s is still there" % old)
    w.recorded["Lead vocal.wav"] = w.recorded.pop(old)
    w.takes_kept("the file renamed")
    now = w.sound()
    if before is None:
        print("NOTE: no python3-soundfile: the renamed take's samples checked byte for byte only", flush=True)
    elif now.get("Lead vocal.wav") != before.get(old):
        job.fail("the renamed take's samples are not as recorded")
    shot("event-info-renamed")
    other = next(name for name in sorted(os.listdir(audio)) if name.startswith("Track 002"))
    for text, told in ((other[:-4], "%s already exists!" % other),
                       ("../escape", "Could not rename the file: a file name holds no \"/\", is not \".\" or \"..\" "
                                     "and is at most 255 bytes long with its extension. The file keeps its name.")):
        alerts = job.Alerts(w.version)
        alerts.main = w.main
        enter("fileName", text)
        alert = w.wait("the alert of the File Name %s" % text, alerts.find, 20)
        job.told_once(told, "the File Name %s told" % text, "the File Name %s: nothing told" % text)
        shot("file-name-refused-%d" % len(text))
        if alert:
            job.activate(alert)
            job.keys("Return")
        w.takes_kept("the File Name " + text)
        if os.path.exists(os.path.join(w.folder, "escape.wav")):
            job.fail("a file was renamed out of the Audio folder")
    job.activate(dialog)
    job.keys("Escape")
    w.same(w.save("the Event Info closed"), faded or w.stored, "the project after the refused names")


def dialog_top(dialog):
    """The row of the dialog's content where the template begins: its
    first light label row (File Name's) less the label's place."""
    picture = headers.Picture(dialog, "dialog")
    for y in range(picture.height):
        if sum(1 for x in range(4, 60) if min(picture.at(x, y)) > 150) >= 2:
            return max(1, y - 10)
    return None


def session(version):
    w = Info(version)
    for step in (edits.prepare, single, several, mute_key, option_copy, event_info):
        began = time.monotonic()
        step(w)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)
    after = w.sound()
    if after is not None and set(after) != set(w.recorded):
        job.fail("the takes read as sound at the end: %s, not %s" % (sorted(after), sorted(w.recorded)))


if __name__ == "__main__":
    job.run_window_test(session)
