#!/usr/bin/env python3
"""A take edited after its recording, as an engineer does it, in the window.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input carrying the counter signal,
and drives it only through X input (xdotool; the window helpers are
mainjob.py's, the take's recording editcommands.py's). After every edit the
mixdown is exported through the File menu and read back by libsndfile
(python3-soundfile), and held against what that edit must give, computed
here from the mixdown before it:

  a take recorded; its mixdown is the take at the centre's gain of a new
  project's pan law (Equal Power, as -3 dB there) on both sides; its start trimmed by the left
  size handle, its end by the right one (the sound before and after is
  gone, the rest in place and unchanged); Fade In to Cursor and Fade Out
  to Cursor from the Audio menu with the cursor clicked into the ruler
  (a linear rise from the event's start to the cursor, a linear fall
  from the cursor to its end); Split at Cursor and the right part dragged
  later, then Close Gaps (Crossfade) on both parts (the right part starts
  the default 30 ms earlier, the two crossfaded linearly there). Each of
  these is undone (the mixdown as before the edit, bit for bit) and redone
  (the mixdown as after the edit, bit for bit), each key pressed with the
  project's window active and its step waited for in the window's picture
  before the mixdown is exported. Last the project is saved
  (Ctrl+S), quit and opened again from its file: both parts are on the
  track again and the mixdown is the crossfaded one (the right part of a
  crossfade was once left out of its track when the file was read).
Usage: editmixdown.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the header pictures
import editcommands as commands  # noqa: E402  the take's recording, the events' reading

INPUTS = 1
# The event display begins right of the track list's meters.
commands.AREA_LEFT = 192
CENTRE = 0.70710677  # each side at the centre: a new project's Equal Power, as -3 dB
CROSSFADE = 0.03  # the default crossfade length (no preset stored), seconds
RATE = job.RATE
LSB = 1.0 / 8388608  # one step of the 24-bit mixdown


def time_reference(path):
    """Where the mixdown begins in the project, in frames: its iXML's
    broadcast-wave time reference."""
    import xml.etree.ElementTree as ElementTree
    ixml = job.wave_chunks(path).get(b"iXML")
    bext = ElementTree.fromstring(ixml.decode("utf-8")).find("BEXT") if ixml else None
    if bext is None:
        raise RuntimeError("%s carries no time reference" % path)
    return (int(bext.findtext("BWF_TIME_REFERENCE_HIGH")) << 32) + int(bext.findtext("BWF_TIME_REFERENCE_LOW"))


def read_mix(folder, name):
    """The mixdown as libsndfile reads it, placed in the project from its
    start (frames x 2, float64, silence before the file's time reference);
    checked to be stereo 24-bit at the project's rate."""
    import numpy as np
    import soundfile
    path = os.path.join(folder, name)
    info = soundfile.info(path)
    if (info.channels, info.samplerate, info.subtype) != (2, RATE, "PCM_24"):
        job.fail("%s is %d channels at %d Hz, %s" % (name, info.channels, info.samplerate, info.subtype))
    data, _ = soundfile.read(path, dtype="float64", always_2d=True)
    start = time_reference(path)
    return np.concatenate([np.zeros((start, 2)), data])


def padded(a, n):
    import numpy as np
    out = np.zeros((n, 2))
    out[:min(n, len(a))] = a[:n]
    return out


def same(a, b):
    """Bit for bit, the shorter one read on in silence (a mixdown ends at
    the project's end, which an edit may move)."""
    import numpy as np
    n = max(len(a), len(b))
    return bool(np.array_equal(padded(a, n), padded(b, n)))


def sounding(mix):
    """The first and the end frame of the mixdown's sound (the counter is
    never 0, so silence is only where no event plays)."""
    import numpy as np
    loud = np.flatnonzero(np.abs(mix[:, 0]) > 0)
    return (int(loud[0]), int(loud[-1]) + 1) if loud.size else (0, 0)


def near(got, expected, what, slack=2):
    """The mixdown against the expected signal: within slack steps of the
    24-bit file (the mix rounds once; a fade's gain is a float)."""
    import numpy as np
    n = max(len(got), len(expected))
    error = np.abs(padded(got, n) - padded(expected, n))
    worst = int(np.ceil(error.max() / LSB)) if n else 0
    if worst > slack:
        where = int(np.argmax(error.max(axis=1)))
        job.fail("%s: %d steps off at frame %d (got %.6f, expected %.6f)" %
                 (what, worst, where, padded(got, n)[where, 0], padded(expected, n)[where, 0]))
        return False
    return True


class Session:
    def __init__(self, version):
        self.version = version
        self.main, self.rows, picture = commands.project_with_take(version, "Edits", INPUTS)
        self.folder = os.path.join(job.work, "Edits")
        self.alerts = job.Alerts(version)
        self.alerts.main = self.main
        self.row = self.rows[0]
        self.events = commands.events_on(picture, self.row)
        self.width = picture.width

    def mixdown(self):
        commands.close_alerts(self.main, self.version)
        name = job.export_mixdown(self.main, self.folder, self.alerts)
        time.sleep(0.5)
        return read_mix(self.folder, name)

    def park(self):
        """The cursor back at the project's start (Return to Zero), where its
        line parts no event in the pictures."""
        self.keys("KP_Decimal")

    def look(self, name, count=1):
        self.park()
        picture = commands.wait_picture(self.main, name, "%s: not %d event(s) on the track" % (name, count),
                                        lambda p: len(commands.events_on(p, self.row)) == count)
        self.events = commands.events_on(picture, self.row)
        return self.events

    def calibrate(self, mix):
        """The columns of the project's frames from the events drawn now
        against the mixdown's sound (a drag near the display's edge scrolls
        it)."""
        self.start, self.end = sounding(mix)
        self.left, self.right = self.events[0][0], self.events[-1][1]
        self.per_pixel = (self.end - self.start) / float(self.right - self.left)

    def x_of(self, frame):
        """The window's column of a frame of the project (the take's picture
        against its sound in the first mixdown)."""
        return int(round(self.left + (frame - self.start) / self.per_pixel))

    def keys(self, *names):
        job.activate(self.main)
        job.keys(*names)
        time.sleep(1)

    def cursor_at(self, frame):
        """A click into the ruler (right above the first row) at the frame's
        column; the cursor then stands where the click was."""
        job.click(self.main, self.x_of(frame), self.row[0] - 10)
        time.sleep(0.7)

    def audio_menu(self, letter):
        job.activate(self.main)
        job.keys("F10", "alt+a", "Down", letter)
        time.sleep(1.5)

    def band(self, name):
        """The pixels of the first row's events in the event display."""
        return commands.band(self.main, self.row[:2], name)

    def undoing(self, key, what):
        """Undo or Redo by its key, once the window is ready for it: every
        alert answered, the project's window active; then waited for until
        the events are drawn anew (a mixdown exported before the step was
        taken would be the state before it). A key the window never shows
        (lost on a loaded machine) is pressed once more, and said so."""
        commands.close_alerts(self.main, self.version)
        was = self.band("before-" + key)
        if job.press_until(self.main, key, "the events drawn anew after " + what,
                           lambda: self.band("after-" + key) != was) is None:
            job.fail("%s (%s) changed nothing in the window" % (what, key))

    def compare(self, got, wanted, other, text):
        """The mixdown against the one wanted; a difference is described:
        which frames, by how much, and whether it is the other state."""
        import numpy as np
        if same(got, wanted):
            return
        n = max(len(got), len(wanted))
        error = np.abs(padded(got, n) - padded(wanted, n)).max(axis=1)
        frames = np.flatnonzero(error > 0)
        job.fail("%s: %d frames differ, from %d to %d, at most %d steps%s" %
                 (text, frames.size, frames[0], frames[-1], int(np.ceil(error.max() / LSB)),
                  " (it is the other one)" if same(got, other) else ""))

    def undo_redo(self, before, after, what):
        """Undo gives the mixdown before the edit, Redo the one after it."""
        self.undoing("ctrl+z", "Undo of " + what)
        self.compare(self.mixdown(), before, after, "after Undo of %s the mixdown is not the one before it" % what)
        self.undoing("shift+ctrl+z", "Redo of " + what)
        self.compare(self.mixdown(), after, before, "after Redo of %s the mixdown is not the one after it" % what)

    def reopen(self):
        """Saved (Ctrl+S), quit and opened again from its file: the main
        window and the first track's row of the new run."""
        self.keys("ctrl+s")
        time.sleep(1)
        job.menu_quit(self.main, job.processes[-1])
        env = job.dummy_environment(os.path.join(job.work, "home"), "vd-edits-none")
        job.start_program(env, os.path.join(self.folder, "Edits.vxpr"))
        title = self.version + " - Edits"
        self.main = job.wait_for("the project's window again", lambda: next(
            (w for w in job.project_windows(title) if job.titled(w, title)), None))
        self.alerts.main = self.main
        job.activate(self.main)
        headers.INPUTS = INPUTS
        _, rows = headers.look(self.main, "reopened-headers", "the project opened again", None)
        if rows:
            self.row = rows[0]

    def size(self, edge, pixels):
        """The event's left or right size handle (its bottom corners) dragged
        inwards by the pixels."""
        left, right = self.events[0]
        y = self.row[1] - 5
        x = left + 3 if edge == "left" else right - 4
        to = x + pixels if edge == "left" else x - pixels
        headers.drag(self.main, (x, y), (to, y))
        time.sleep(1)


def session(version):
    import numpy as np
    s = Session(version)
    if len(s.events) != 1:
        raise RuntimeError("not one take on track 1: %s" % s.events)
    # The take chosen and zoomed to: it fills the event display.
    s.keys("ctrl+a")
    s.keys("alt+s")
    s.look("zoomed")

    # The take as recorded: at the centre of the default pan law on both
    # sides, the take's counter exact.
    base = s.mixdown()
    s.calibrate(base)
    print("take: frames %d-%d, columns %d-%d, %.1f frames a column" % (s.start, s.end, s.left, s.right, s.per_pixel),
          flush=True)
    if s.end - s.start < 2 * RATE:
        raise RuntimeError("the take holds %d frames, not the seconds recorded" % (s.end - s.start))
    audio = os.path.join(s.folder, "Audio")
    import soundfile
    take_file = [f for f in os.listdir(audio) if f.endswith(".wav") and soundfile.info(os.path.join(audio, f)).frames]
    take, _ = soundfile.read(os.path.join(audio, take_file[0]), dtype="float64")
    length = s.end - s.start
    expected = np.zeros((s.end, 2))
    expected[s.start:, 0] = expected[s.start:, 1] = take[len(take) - length:] * CENTRE
    near(base, expected, "the take's mixdown at the centre of a new project's pan law")

    # The start trimmed by the left handle: silence up to the new start,
    # the rest unchanged in place.
    s.size("left", 40)
    s.look("trimmed-start")
    trimmed = s.mixdown()
    a, _ = sounding(trimmed)
    if not (s.start + 25 * s.per_pixel < a < s.start + 55 * s.per_pixel):
        job.fail("the start trimmed 40 columns in begins at frame %d, the take at %d" % (a, s.start))
    want = base.copy()
    want[:a] = 0
    # Rendered from another frame on, the sum may round a step apart.
    near(trimmed, want, "the mixdown of the trimmed start against the take's from frame %d on" % a, slack=1)
    s.undo_redo(base, trimmed, "the start's trim")
    s.look("trim-start-redone")
    s.calibrate(trimmed)

    # The end trimmed by the right handle.
    s.size("right", 40)
    s.look("trimmed-end")
    cut = s.mixdown()
    _, b = sounding(cut)
    if not (s.end - 55 * s.per_pixel < b < s.end - 25 * s.per_pixel):
        job.fail("the end trimmed 40 columns in ends at frame %d, the take at %d" % (b, s.end))
    want = trimmed.copy()
    want[b:] = 0
    # (The render's last, shorter block may round its frames a step apart.)
    near(cut, want, "the mixdown of the trimmed end against the take's up to frame %d" % b, slack=1)
    s.undo_redo(trimmed, cut, "the end's trim")
    s.look("trim-end-redone")
    s.calibrate(cut)

    # Fade In to Cursor: a linear rise from the event's start to the cursor.
    aim = a + (b - a) // 5
    s.cursor_at(aim)
    s.audio_menu("f")
    faded_in = s.mixdown()
    ramp = np.flatnonzero(np.abs(faded_in[:, 0] - cut[:, 0][:len(faded_in)]) > 0)
    if not ramp.size:
        job.fail("Fade In to Cursor changed nothing in the mixdown")
        return
    length = int(ramp[-1]) + 1 - a
    print("fade in: %d frames (the cursor aimed %d)" % (length, aim - a), flush=True)
    if abs(a + length - aim) > 3 * s.per_pixel:
        job.fail("the fade-in ends at frame %d, the cursor clicked at about %d" % (a + length, aim))
    gain = np.ones(len(cut))
    gain[:a] = 0
    gain[a:a + length] = np.arange(length) / float(length)
    near(faded_in, cut * gain[:, None], "the fade-in's linear rise", slack=3)
    s.undo_redo(cut, faded_in, "Fade In to Cursor")
    s.look("fade-in-redone")
    s.calibrate(faded_in)

    # Fade Out to Cursor: a linear fall from the cursor to the event's end.
    aim = b - (b - a) // 5
    s.cursor_at(aim)
    s.audio_menu("a")
    faded = s.mixdown()
    fall = np.flatnonzero(np.abs(faded[:, 0] - faded_in[:, 0][:len(faded)]) > 0)
    if not fall.size:
        job.fail("Fade Out to Cursor changed nothing in the mixdown")
        return
    out_start = int(fall[0])
    print("fade out: %d frames (the cursor aimed %d)" % (b - out_start, b - aim), flush=True)
    if abs(out_start - aim) > 3 * s.per_pixel:
        job.fail("the fade-out begins at frame %d, the cursor clicked at about %d" % (out_start, aim))
    # A straight fall from the cursor: the line's end (where it meets 0),
    # fitted to the gains over the whole fade, at the event's end.
    frames = np.arange(out_start, b)
    slope, level = np.polyfit(frames, faded[out_start:b, 0] / faded_in[out_start:b, 0], 1)
    line_end = int(round(-level / slope))
    print("the fade-out's line meets 0 at frame %d, the event ends at %d" % (line_end, b), flush=True)
    if not (b - 1 <= line_end <= b + 1):
        job.fail("the fade-out's line meets 0 at frame %d, the event ends at %d" % (line_end, b))
    gain = np.ones(len(faded_in))
    gain[b:] = 0
    gain[out_start:b] = level + slope * frames
    near(faded, faded_in * gain[:, None], "the fade-out's linear fall", slack=3)
    s.undo_redo(faded_in, faded, "Fade Out to Cursor")

    # Split at Cursor in the middle, the right part dragged later: a gap
    # of silence, the right part's sound later by the drag.
    s.look("faded")
    s.calibrate(faded)
    left, right = s.events[0]
    job.click(s.main, (left + right) // 2, s.row[0] + 20)  # the take chosen
    middle = (a + b) // 2
    s.cursor_at(middle)
    s.keys("alt+x")
    parts = s.look("split", 2)
    first, second = parts
    headers.drag(s.main, ((second[0] + second[1]) // 2, s.row[0] + 20),
                 ((second[0] + second[1]) // 2 + 30, s.row[0] + 20))
    time.sleep(1)
    s.look("moved", 2)
    moved = s.mixdown()
    gap = np.flatnonzero(np.abs(moved[:, 0]) == 0)
    gap = gap[gap > a]
    if not gap.size:
        job.fail("the right part dragged later left no gap in the mixdown")
        return
    cut_at = int(gap[0])
    later = int(np.flatnonzero(np.abs(moved[cut_at:, 0]) > 0)[0])
    print("split at %d (aimed %d), the right part %d frames later" % (cut_at, middle, later), flush=True)
    if abs(cut_at - middle) > 3 * s.per_pixel:
        job.fail("the split lies at frame %d, the cursor clicked at about %d" % (cut_at, middle))
    # The drag moves the right part by a distance between two frames: its
    # material is placed by its start less its offset rounded once, its
    # first sounding frame by its start rounded on its own (and the cut, at
    # a clicked cursor, lies between two frames too), so the material may
    # stand a frame from the gap's edge. The counter rises a step a frame,
    # so the right part against the faded take at the edge's distance is
    # off by as many steps (times the centre's gain) as its material stands
    # from the edge: their mean difference, the counter's wraps left out,
    # gives the material's shift (a wrap need not lie in the part).
    lo, hi = cut_at + later + 2, out_start - 4
    units = (moved[lo:hi, 0] - faded[lo - later:hi - later, 0]) / (CENTRE * LSB)
    units = units[np.abs(units) < 8]
    if not units.size:
        job.fail("the right part holds no sound of the take to place its material by")
        return
    shift = later - int(round(float(np.mean(units))))
    if abs(shift - later) > 1:
        job.fail("the right part's material lies %d frames later, its sound begins %d frames later" % (shift, later))
        return
    if shift != later:
        print("the right part's material lies %d frames later (a frame from its edge)" % shift, flush=True)
    want = np.zeros((max(len(faded) + shift, len(moved)), 2))
    want[:cut_at] = faded[:cut_at]
    want[cut_at + shift:len(faded) + shift] = faded[cut_at:]
    edge = cut_at + max(shift, later) + 1
    want[cut_at + min(shift, later) - 1:edge] = moved[cut_at + min(shift, later) - 1:edge]
    # Up to the fade-out: moved by a distance between two frames, the part's
    # fade may fall a frame apart from its material (reported).
    upto = out_start + shift - 4
    near(moved[:upto], want[:upto], "the split and moved take against the faded take, its right part %d frames later"
         % shift, slack=1)

    # Close Gaps (Crossfade) on both parts: the right part starts 30 ms
    # before the left one ends, and there the left part falls as the right
    # one (its sound from before the split) rises.
    s.keys("ctrl+a")
    s.audio_menu("l")
    joined = s.mixdown()
    w = int(round(CROSSFADE * RATE))
    x0 = cut_at - w
    rise = np.arange(w) / float(w)
    # The right part's material stays where the drag left it: the faded
    # take at t - shift, also before its old start.
    want = padded(moved, len(faded) + shift)
    want[x0:cut_at] = faded[x0:cut_at] * (1 - rise)[:, None] + faded[x0 - shift:cut_at - shift] * rise[:, None]
    # From the left part's end to the right part's old edge the right part
    # plays on: its material before its old start.
    want[cut_at:cut_at + later + 1] = faded[cut_at - shift:cut_at + later + 1 - shift]
    # The fade-out at the end, moved by a distance between two frames, may
    # fall a frame apart from its material (reported): compared up to it.
    upto = out_start + shift - 4
    outside = want.copy()
    outside[x0 - 2:cut_at + 2] = joined[x0 - 2:cut_at + 2]
    near(joined[:upto], outside[:upto], "the parts joined by Close Gaps (Crossfade)", slack=3)
    # The crossfade's edges lie between two frames (the cut at a clicked
    # cursor): its ramps may stand up to two frames from the whole frames
    # taken here, each frame a step of the two parts' difference over w.
    step = np.abs(faded[x0:cut_at, 0] - faded[x0 - shift:cut_at - shift, 0]).max() / w / LSB
    near(joined[x0 - 2:cut_at + 2], want[x0 - 2:cut_at + 2], "the crossfade of Close Gaps (Crossfade)",
         slack=3 + int(np.ceil(2 * step)))
    if same(joined, moved):
        job.fail("Close Gaps (Crossfade) changed nothing in the mixdown")
    s.undo_redo(moved, joined, "Close Gaps (Crossfade)")
    s.reopen()
    s.keys("ctrl+a")
    s.keys("alt+s")
    s.park()
    # Both parts drawn (a line across the display may part one of them in
    # the picture): the mixdown tells whether both came back, crossfaded.
    commands.wait_picture(s.main, "reopened", "the parts are not on the track after the project opened again",
                          lambda p: len(commands.events_on(p, s.row)) >= 2)
    if not same(s.mixdown(), joined):
        job.fail("the project saved and opened again does not mix down as the crossfaded parts did")


if __name__ == "__main__":
    job.run_window_test(session)
