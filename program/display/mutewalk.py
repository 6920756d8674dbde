#!/usr/bin/env python3
"""A track muted and opened again where an engineer does it, and the
mixdown that follows it.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input carrying the counter signal,
and drives it only through X input (xdotool; the helpers are mainjob.py's
and mixerlevels.py's). A take is recorded on track 1; after every switch
the mixdown is exported and read back by libsndfile:

  the first mixdown holds the take; Mute in the track's header: the
  mixdown silent; Mute again: the take as before, bit for bit; a second
  take recorded with Mute clicked while it records: the transport's Out
  meter (the input monitored through the track) dark, lit again after
  Mute again, and the take plays whole without a gap; then the same
  with the Mute of the track's strip in the mixer window's overview
  section (Expanded, Overview) and with the Mute of the inspector's
  Track section, which lights the header's. The pictures stay in the
  test's folder.
Usage: mutewalk.py PROGRAM
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import editmixdown as edits  # noqa: E402  the mixdown's reading
import mixerlevels as levels  # noqa: E402  the session with its take
import mixercombo as combo  # noqa: E402  the "Extended" box
import trackinfowalk as inspect  # noqa: E402  the inspector's sections
import transportkeys as keysjob  # noqa: E402  the program's log

# The "Extended" box's row "Overview" (Narrow, Wide, Empty, Inserts, EQs,
# EQs Curve, Sends, Sends 1-4, Sends 5-8, Panner, Meter, Overview).
OVERVIEW = 11
# The transport panel's Out meter (x0, y0, x1, y1), its columns counted from
# the screen's right edge: the panel keeps to the main window's right, and
# the window fills the screen (at 1600 x 1000 and at 1024 x 768 alike).
OUT_METER = (47, 64, 33, 104)


def recorded_span(since):
    """Where the program placed the recording's takes and where its
    transport punched out (project seconds, from its log after the offset),
    each None while not told."""
    log = os.path.join(job.work, "program.log")
    text = ""
    if os.path.exists(log):
        with open(log, errors="replace") as lines:
            lines.seek(since)
            text = lines.read()
    placed = re.findall(r"^recording: \d+ takes of the punch-in at (-?[\d.]+) s placed", text, re.M)
    out = re.findall(r"^recording: the transport punched out at (-?[\d.]+) s", text, re.M)
    return (float(placed[0]) if placed else None), (float(out[0]) if out else None)


class Session(levels.Session):
    def expect_take(self, what):
        """The next mixdown is the take as the first mixdown held it."""
        mix = self.mixdown()
        return edits.near(mix, self.first, what, slack=0)

    def expect_silent(self, what):
        import numpy as np
        mix = self.mixdown()
        if len(mix) and np.abs(mix).max() > edits.LSB:
            job.fail("%s: the mixdown is not silent (peak %g)" % (what, np.abs(mix).max()))

    def out_lit(self, name):
        """Lit pixels of the transport panel's Out meter (the screen's)."""
        from PIL import Image
        path = os.path.join(job.work, name + ".png")
        job.run("import", "-window", "root", path, timeout=30)
        picture = Image.open(path).convert("RGB")
        right0, y0, right1, y1 = OUT_METER
        x0, x1 = picture.width - right0, picture.width - right1
        return sum(1 for x in range(x0, x1) for y in range(y0, y1)
                   if max(picture.getpixel((x, y))) - min(picture.getpixel((x, y))) > 80)

    def mid_recording(self):
        """A second take recorded on the track, the header's Mute clicked
        while it records: the Out meter (the input monitored through the
        track) goes dark, Mute again lights it; the take is whole, the
        input's signal to its end."""
        import numpy as np
        import editcommands as commands
        audio = os.path.join(self.folder, "Audio")
        before = {f: os.path.getsize(os.path.join(audio, f)) for f in os.listdir(audio)}
        job.activate(self.main)
        job.keys("KP_Decimal")
        time.sleep(0.5)
        since = keysjob.log_size()
        started = time.monotonic()
        job.keys("KP_Multiply")
        job.wait_for("the Out meter lit while recording", lambda: self.out_lit("recording") > 100, 20)
        job.mute_track(self.main, 0)
        job.wait_for("the Out meter dark after Mute while recording",
                     lambda: self.out_lit("recording-muted") == 0, 20)
        job.mute_track(self.main, 0)
        job.wait_for("the Out meter lit again after Mute while recording",
                     lambda: self.out_lit("recording-unmuted") > 100, 20)
        if recorded_span(since)[1] is not None:
            job.fail("the recording punched out before its stop key, at a Mute")
        commands.stop_recording(self.main, self.folder)
        took = time.monotonic() - started
        commands.close_alerts(self.main, self.version)
        # How long it recorded is the transport's own account (from its
        # punch-in to its punch-out): the wall time around the keys holds
        # the waits for the takes to stop growing, longer on a loaded machine.
        # Told once the takes are placed, after the stop (late on a loaded
        # machine): waited for, not read at once.
        try:
            punched_in, punched_out = job.wait_for(
                "the program to tell the recording's punch-in and punch-out",
                lambda: (lambda span: span if None not in span else None)(recorded_span(since)), 60)
        except RuntimeError:
            punched_in, punched_out = recorded_span(since)
        ran = punched_out - punched_in if punched_in is not None and punched_out is not None else None
        self.expect_stopped_take(audio, before, ran if ran is not None else took - 3.0)
        # The take as the program plays it: its mixdown holds the input's
        # signal without a gap from the start to about where it stopped.
        mix = self.mixdown()
        loud = np.abs(mix[:, 0]) > edits.LSB
        first = int(np.argmax(loud)) if loud.any() else len(mix)
        last = len(mix) - int(np.argmax(loud[::-1])) if loud.any() else 0
        rate = 44100.0
        gaps = np.flatnonzero(~loud[first:last])
        print("mid-recording: the take plays %.2f s (recorded %s s from the punch-in to the punch-out, %.2f s "
              "between the keys), %d silent frames inside" %
              ((last - first) / rate, "%.2f" % ran if ran is not None else "?", took, len(gaps)), flush=True)
        if ran is None:
            job.fail("the program told no punch-in and punch-out of the recording through a mute")
        elif (last - first) / rate < ran - 0.5 or len(gaps) > rate / 100:
            job.fail("the take recorded through a mute is not whole: %.2f s of %.2f, %d silent frames" %
                     ((last - first) / rate, ran, len(gaps)))
        self.first = mix

    def expect_stopped_take(self, audio, before, ran):
        """The take just stopped is one file that grew (the recording went
        into the file made ready for it before), and libsndfile reads it
        under its own name at once, its header stating the frames it holds
        (the seconds recorded at least: its pre-record comes before them);
        the next take's file is made ready beside it, empty and readable."""
        import soundfile
        grown = {}
        for name in sorted(os.listdir(audio)):
            if name.endswith(".wav"):
                path = os.path.join(audio, name)
                try:
                    grown[name] = soundfile.info(path).frames
                except Exception as error:
                    job.fail("the take file %s cannot be opened right after the stop: %s" % (name, error))
        takes = [name for name, frames in grown.items()
                 if frames and os.path.getsize(os.path.join(audio, name)) != before.get(name)]
        if len(takes) != 1:
            job.fail("recording with a mute gave takes %s (files %s)" % (takes, grown))
        if grown[takes[0]] < ran * 44100:
            job.fail("the stopped take %s states %d frames, the recording ran %.2f s" %
                     (takes[0], grown[takes[0]], ran))
        ready = [name for name in grown if name not in before]
        print("stopped take %s reads at once: %d frames; the next take's file %s" %
              (takes[0], grown[takes[0]], ready), flush=True)

    def run(self):
        import numpy as np
        self.first = self.mixdown()
        if not np.any(self.first):
            job.fail("the first mixdown is silent")

        # The header's switch.
        job.mute_track(self.main, 0)
        headers.Picture(self.main, "header-muted")
        self.expect_silent("muted in the header")
        job.mute_track(self.main, 0)
        self.expect_take("opened in the header")
        print("header: Mute silences the track's mixdown, Mute again brings it back", flush=True)

        self.mid_recording()

        # The Mute of the strip's overview section, the mixer's extended
        # section above the strip ("Expanded", then "Overview").
        self.mixer = job.menu(self.main, "dm", "Mixer")
        job.run("xdotool", "windowmove", self.mixer, "320", "60", timeout=10)
        time.sleep(1)
        job.activate(self.mixer)
        self.choose(levels.SECTIONS_BOX, levels.EXPANDED)
        self.choose(combo.BOX, OVERVIEW)
        # On a screen too low for the expanded strip (768 pixels) its
        # overview's switches lie a scroll up from its fader.
        self.strips_top()
        x, y, w, h = levels.element("KPXChannelOverview", "checkbox", "mute")
        mute = (levels.LEFT + x + w // 2, y + h // 2)
        before = self.picture("overview")
        job.click(self.mixer, *mute)
        time.sleep(1)
        if self.picture("strip-muted").at(levels.LEFT + x + 9, y + h // 2) == before.at(levels.LEFT + x + 9, y + h // 2):
            job.fail("the strip's Mute box did not change")
        self.expect_silent("muted in the mixer strip")
        job.activate(self.mixer)
        job.click(self.mixer, *mute)
        time.sleep(1)
        self.picture("strip-unmuted")
        self.expect_take("opened in the mixer strip")
        job.run("xdotool", "windowminimize", self.mixer, timeout=10)
        print("mixer strip: Mute silences the track's mixdown, Mute again brings it back", flush=True)

        # The Track section's Mute in the inspector.
        inspector = inspect.Inspector.__new__(inspect.Inspector)
        inspector.version, inspector.main = self.version, self.main
        inspect.INPUTS = levels.INPUTS
        job.activate(self.main)
        inspector.show_inspector(with_track=True)
        inspector.open_section("Track")
        rows = inspector.rows()
        inspector.click("Track", inspect.SWITCHES["mute"])
        inspector.until("inspector-muted", "the header's Mute switch lit from the inspector",
                        lambda p: inspect.switch_lit(p, rows, 0, "mute"))
        inspect.shot("inspector-muted")
        self.expect_silent("muted in the inspector")
        job.activate(self.main)
        inspector.click("Track", inspect.SWITCHES["mute"])
        inspector.until("inspector-unmuted", "the header's Mute switch off again",
                        lambda p: not inspect.switch_lit(p, rows, 0, "mute"))
        self.expect_take("opened in the inspector")
        print("inspector: Mute silences the track's mixdown, Mute again brings it back", flush=True)


def session(version):
    Session(version).run()


if __name__ == "__main__":
    job.run_window_test(session)
