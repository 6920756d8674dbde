#!/usr/bin/env python3
"""A faded, lowered take bounced from the Audio menu: the new file holds what
the take played, and the project sounds as before, to the sample, against
the model mixedits.py makes from the take files and the events the saved
project holds.

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, and drives it only through X input
(xdotool):

  a take on each track (track 2's lowered by 8 dB, as in mixedits.py);
  track 1's take given Fade In to Cursor at a third of it and Fade Out to
  Cursor at two thirds (mixcuts.py's), then lowered by 2 dB (Lower Event
  Volume by 1 dB twice);
  the take chosen, Audio / Bounce Selection... (its letter b), "Replace
  events?" answered Replace: one new event on track 1 over the take's
  time, at unity, without fades, playing a new file in the project's
  Audio folder; that file holds the take as it played (its fades and its
  level), two steps of the 24-bit file at most from the model of the take
  alone; the project's mixdown is the one before, as close;
  undone (the take back, its mixdown as before to the bit) and redone;
  the take files as recorded.

Every wait waits for a state of the window or the file, never for a time.
Usage: mixbounce.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import eventwalk as walk  # noqa: E402  the recording, the zoom, the volume
import mixedits  # noqa: E402  the model and the mixdowns
import mixcuts  # noqa: E402  the fades on the whole take

RATE = job.RATE
LSB = mixedits.LSB
LOWERED = 2  # dB track 1's take is lowered by before the bounce


class Bounce(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Bounce", "vd-mixbounce-none")
        self.bounce = None  # the bounced file's name

    def audio_files(self):
        audio = os.path.join(self.folder, "Audio")
        return {f for f in os.listdir(audio) if f.endswith(".wav") and job.frames_of(os.path.join(audio, f)) > 0}


def lowered(w):
    """Track 1's take lowered by Lower Event Volume by 1 dB, twice."""
    left, right = w.take
    w.select((left + right) // 2, 0)
    walk.lower(w, 0, right, LOWERED, "lowered")
    if w.saved("track 1's take lowered by %d dB" % LOWERED,
               lambda got: abs(walk.db(got[0][0]["volume"]) + LOWERED) < 0.05) is None:
        raise RuntimeError("track 1's take could not be lowered")
    w.recorded = w.audio_files()


def bounce(w):
    """Audio / Bounce Selection... on the take, Replace: one event playing
    the new file, heard as the take was."""
    import numpy as np
    import soundfile
    left, right = w.take
    w.select((left + right) // 2, 0)
    before = w.stored
    take = before[0][0]
    heard = w.heard[w.order[-1]]
    alert = None
    for attempt in range(3):
        w.audio_menu("b")
        try:
            alert = job.wait_for("the question \"Replace events?\"", w.alerts.find, 15)
            break
        except RuntimeError:
            job.keys("Escape", "Escape", "Escape")
    if alert is None:
        raise RuntimeError("Bounce Selection... asked nothing")
    job.activate(alert)
    walk.shot("bounce-question")
    job.keys("Return")  # Replace
    w.wait("the question answered", lambda: w.alerts.find() is None)
    made = w.wait("the bounced file in the project's Audio folder", lambda: w.audio_files() - w.recorded or None)
    if not made:
        return
    w.bounce = sorted(made)[0]
    data, rate = soundfile.read(os.path.join(w.folder, "Audio", w.bounce), dtype="float64")
    if data.ndim > 1:
        data = data[:, 0]
    w.files = list(w.files[:2]) + [data]
    # The bounced event plays the new file: no take of the recording starts
    # at its start (their pre-roll lies before it).
    w.borrowed = lambda track, event: 2 if track == 0 and event["offset"] < 1 else track
    after = w.saved("Bounce Selection... with Replace", lambda got: len(got[0]) == 1 and got[0][0]["offset"] < 1)
    if after is None:
        return
    new = after[0][0]
    w.same(after[1], before[1], "track 2 after the bounce on track 1")
    for key, wanted in (("fadeIn", 0.0), ("fadeOut", 0.0), ("muted", False)):
        w.same(new[key], wanted, "the bounced event's " + key)
    if abs(new["volume"] - 1.0) > 1e-6:
        job.fail("the bounced event's volume is %r, not unity" % new["volume"])
    if abs(new["start"] - take["start"]) > 0.5 or abs(new["length"] - take["length"]) > 0.5:
        job.fail("the bounced event lies at %.1f for %.1f frames, the take at %.1f for %.1f" %
                 (new["start"], new["length"], take["start"], take["length"]))
    # The file: the take alone as it played (the model at the centre's
    # gain, taken back off).
    alone = w.model([before[0]])[:, 0] / mixedits.CENTRE
    n = max(len(alone), len(data))
    got = np.zeros(n)
    got[:len(data)] = data
    wanted = np.zeros(n)
    wanted[:len(alone)] = alone
    off = np.abs(got - wanted) / LSB
    print("bounce: %s, %d frames (the take %d), at most %.2f steps of the 24-bit file from the model" %
          (w.bounce, len(data), len(alone), off.max()), flush=True)
    if off.max() > mixedits.ROUNDING:
        where = int(np.argmax(off))
        job.fail("the bounced file is not what the take played: %d frames off, the first at %d (%.7f, the model "
                 "%.7f)" % (int(np.count_nonzero(off > mixedits.ROUNDING)), where, got[where], wanted[where]))
    # The project as it sounded before.
    mix = w.heard[w.order[-1]]
    n = max(len(mix), len(heard))
    error = np.abs(mixedits.mixes.padded(mix, n) - mixedits.mixes.padded(heard, n)).max() / LSB
    print("bounce: the mixdown at most %.2f steps from the one before" % error, flush=True)
    if error > mixedits.ROUNDING:
        job.fail("after the bounce the project sounds otherwise: up to %.1f steps of the 24-bit file" % error)
    w.undo_redo("the bounce", before, after, lambda rows: True, lambda rows: True)
    if not mixedits.mixes.same(w.heard[w.order[-2]], heard):
        job.fail("the bounce undone does not mix down as before it")
    gone = w.recorded - w.audio_files()
    if gone:
        job.fail("the take files %s are gone after the bounce" % sorted(gone))


def session(version):
    w = Bounce(version)
    steps = (walk.record, walk.zoom, mixcuts.faded, lowered, bounce)
    mixedits.run_steps(w, steps)


if __name__ == "__main__":
    job.run_window_test(session)
