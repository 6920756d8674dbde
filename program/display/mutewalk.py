#!/usr/bin/env python3
"""A track muted and opened again where an engineer does it, and the
mixdown that follows it.

Runs the built program on the display it is given (scripts/xvfb-run) on the
audio device layer's dummy driver with 1 input carrying the counter signal,
and drives it only through X input (xdotool; the helpers are mainjob.py's
and mixerlevels.py's). A take is recorded on track 1; after every switch
the mixdown is exported and read back by libsndfile:

  the first mixdown holds the take; Mute in the track's header: the
  mixdown silent; Mute again: the take as before, bit for bit; the same
  with the Mute of the track's strip in the mixer window's overview
  section (Expanded, Overview) and with the Mute of the inspector's
  Track section, which lights the header's. The pictures stay in the
  test's folder.
Usage: mutewalk.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures
import editmixdown as edits  # noqa: E402  the mixdown's reading
import mixerlevels as levels  # noqa: E402  the session with its take
import mixercombo as combo  # noqa: E402  the "Extended" box
import inspectorwalk as inspect  # noqa: E402  the inspector's sections

# The "Extended" box's row "Overview" (Narrow, Wide, Empty, Inserts, EQs,
# EQs Curve, Sends, Sends 1-4, Sends 5-8, Panner, Meter, Overview).
OVERVIEW = 11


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

        # The Mute of the strip's overview section, the mixer's extended
        # section above the strip ("Expanded", then "Overview").
        self.mixer = job.menu(self.main, "dm", "Mixer")
        job.run("xdotool", "windowmove", self.mixer, "320", "60", timeout=10)
        time.sleep(1)
        job.activate(self.mixer)
        self.choose(levels.SECTIONS_BOX, levels.EXPANDED)
        self.choose(combo.BOX, OVERVIEW)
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
