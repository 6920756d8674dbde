#!/usr/bin/env python3
"""The audio edits after a take (audioedits.py's walk: the nudge keys, a
range across both tracks split, nudged and split again, copied and pasted
at the cursor, duplicated, pasted as time, silence inserted, cut and
cropped, a take duplicated, a fade-in removed), each heard: every state
the walk saves (the step, its Undo, its Redo, the takes made whole again)
is mixed down (File / Export Audio Mixdown with its dialog's defaults) and
held to the sample against mixedits.py's model made from the take files
and the events the saved project holds; a state met again mixes down as it
did, bit for bit.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, driven only through X input. Track
2's take is lowered by 8 dB first (mixedits.py's step): the two counters,
each near full scale, then sum below it, so that no frame of the model is
held to full scale where the events overlap.
Usage: editsheard.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import audioedits as edits  # noqa: E402  the steps
import mixedits  # noqa: E402  the model and the hearing


def heard_takes(w):
    """The takes recorded heard, then track 2's lowered: the base of the
    steps."""
    w.files = w.read_takes()
    w.hear("the takes recorded", w.stored)
    mixedits.quieter(w)


def session(version):
    w = mixedits.Mixes(version, "Edits", "vd-editsheard-none")
    for step in (edits.prepare, heard_takes, edits.nudge, edits.split_range, edits.nudged_range,
                 edits.copy_paste_range, edits.duplicate_range, edits.paste_time, edits.insert_silence,
                 edits.cut_range, edits.crop_range, edits.duplicate, edits.remove_fades):
        began = time.monotonic()
        step(w)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)
    print("%d mixdowns against the model, %d frames a step off in all" % (w.checks, w.ones), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
