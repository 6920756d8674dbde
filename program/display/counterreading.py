#!/usr/bin/env python3
"""The takes' counter reading (transportkeys.counter_with_gaps) held
against takes made here from the dummy driver's counter formula (input i at
device position p: (i mod 256) * 2^16 + (p mod 2^16) - 2^23, a 24-bit
sample), with losses of whole device blocks cut into them as silence.

Input 128's counter is itself 0 at every position that is a multiple of
2^16: read as silence there, its take differs from every other input's
(the dropout walk at 256 inputs failed so). Each case is read on input 0
and input 128 and must give the same runs of silence, the ones cut in, and
the counter's first position. Needs no display and no program.

Usage: counterreading.py
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402
import transportkeys as keysjob  # noqa: E402

SPAN = 65536
BLOCK = 256

# (what, the take's first device position, its frames, the losses cut in:
# (device position, frames)).
CASES = [
    ("no loss, the counter passing 0 twice", 15104, 2 * SPAN + 4000, []),
    ("the take begins where the counter is 0", 3 * SPAN, SPAN + 100, []),
    ("a loss of the block that begins at the counter's 0", 15104, 2 * SPAN, [(SPAN, BLOCK)]),
    ("a loss of the block that ends before the counter's 0", 15104, 2 * SPAN, [(SPAN - BLOCK, BLOCK)]),
    ("a loss of two blocks around the counter's 0", 15104, 2 * SPAN, [(SPAN - BLOCK, 2 * BLOCK)]),
    ("a loss elsewhere and one at the counter's 0", 512, 2 * SPAN, [(4096, 3 * BLOCK), (SPAN, BLOCK)]),
    ("the take's last frame at the counter's 0", SPAN - 1000, 1001, []),
]


def take(folder, pin, first, length, losses):
    import numpy as np
    import soundfile

    positions = first + np.arange(length, dtype=np.int64)
    column = ((pin % 256) << 16) + positions % SPAN - (1 << 23)
    for at, frames in losses:
        column[(positions >= at) & (positions < at + frames)] = 0
    path = os.path.join(folder, "Track %03d_01.wav" % (pin + 1))
    soundfile.write(path, (column << 8).astype(np.int32).reshape(-1, 1), keysjob.RATE, subtype="PCM_24")
    return path


def main():
    folder = tempfile.mkdtemp(dir=job.work)
    for what, first, length, losses in CASES:
        want = ([(at - first, frames) for at, frames in losses], first % SPAN, length)
        for pin in (0, keysjob.COUNTER_ZERO_PIN):
            read = keysjob.counter_with_gaps([take(folder, pin, first, length, losses)], pin + 1)
            got = (read[0], read[1] % SPAN, read[2]) if read else None
            if got != want:
                job.fail("%s, input %d: silences, counter start, length %s, not %s" % (what, pin, got, want))
    print("%d passed, %d failed" % (0 if job.failures else 1, 1 if job.failures else 0))
    sys.exit(1 if job.failures else 0)


if __name__ == "__main__":
    main()
