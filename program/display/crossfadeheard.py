#!/usr/bin/env python3
"""The crossfade editor worked as a recording engineer works it, every
state heard in the project's mixdown (mixedits.py's hearing: File / Export
Audio Mixdown with its dialog's defaults, held to the sample against the
model made from the take files and the saved events, and a state met
again mixed down as it was, bit for bit).

Runs the built program on the display it is given (scripts/xvfb-run; the
test runs it at 1366 x 768) on the audio device layer's dummy driver with
2 inputs carrying the counter signal, driven only through X input:

  a take recorded on each track (track 2's lowered by 8 dB), Split at
  Cursor in track 1's take, the right part's start typed a whole second
  after the left part's end, Close Gaps (Crossfade): two overlapping parts
  on track 1, crossfaded (mixedits.py's steps);
  Audio / Crossfade Editor... opens "Crossfade: ...";
  the fade-out's Length typed (two thirds of it): both fades of the
  symmetric crossfade shorter, the overlap with them, around the splice
  point;
  the right part dragged later in the editor's lower lane: it moves with
  its audio, the left part's end follows, the crossfade moves;
  a fade-in preset clicked (the curves linked): both curves change, and
  only the frames of the crossfade sound otherwise (the model knows linear
  fades only; the curved state is held to itself and to the linear one
  outside the crossfade);
  each undone (Ctrl+Z in the project window) and redone (Shift+Ctrl+Z):
  the editor draws the crossfade as before, the mixdown is the one before,
  bit for bit, and the redone one the edited one;
  the toolbar's Zoom to Crossfade, Zoom Out (G) in the editor, Zoom to
  Crossfade again: the lanes as the button drew them first.

The editor is pictured at each step (kept in the run's folder, VD_KEEP_RUN)
for a person to judge: the toolbar, the lanes, the curves, the fields.
Every wait waits for a state of the window or the file, never for a time.
Usage: crossfadeheard.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import trackheaders as headers  # noqa: E402  the pictures, drags
import eventwalk as walk  # noqa: E402  the recording, the zoom, the split
import editwalk  # noqa: E402  the Audio menu's editors, typing into a field
import editmixdown as mixes  # noqa: E402  the mixdown's reading
import mixedits  # noqa: E402  the model and the hearing

RATE = job.RATE
TEMPLATE = "CrossfadeEditControlsSimple"
RULER = 20  # the ruler above the editor's lanes
STRIP = 16  # the zoom strip below them


def by_start(track):
    return sorted(track, key=lambda e: e["start"])


def pair(tracks):
    """Track 1's left and right parts."""
    left, right = by_start(tracks[0])[:2]
    return left, right


def overlap(tracks):
    left, right = pair(tracks)
    return int(round(right["start"])), int(round(left["start"] + left["length"]))


class Crossfades(mixedits.Mixes):
    def __init__(self, version):
        mixedits.Mixes.__init__(self, version, "Crossfades", "vd-crossfadeheard-none")
        self.curves = "linear"  # what the fades' curves are: the model knows linear ones only

    def state(self, tracks):
        return repr(tracks) + " " + self.curves

    def hear(self, what, tracks):
        """A curved state is held to itself when met again and, outside the
        crossfade, to the model (its linear fades there excepted)."""
        if self.curves == "linear":
            return mixedits.Mixes.hear(self, what, tracks)
        import numpy as np
        mix = self.mixdown()
        key = self.state(tracks)
        self.checks += 1
        if key in self.heard:
            if not mixes.same(mix, self.heard[key]):
                job.fail("%s: the project as before mixes down otherwise" % what)
        else:
            self.heard[key] = mix
        self.order.append(key)
        wanted = mixedits.Mixes.model(self, tracks)
        a, b = overlap(tracks)
        n = max(len(mix), len(wanted))
        error = np.abs(mixes.padded(mix, n) - mixes.padded(wanted, n)).max(axis=1) / mixedits.LSB
        inside = error[a:b].copy()
        error[a:b] = 0
        off = np.flatnonzero(error > mixedits.ROUNDING)
        print("mixdown after %s: %d frames, %d off the linear model outside the crossfade (%d-%d), %d inside" %
              (what, len(mix), off.size, a, b, int(np.count_nonzero(inside > mixedits.ROUNDING))), flush=True)
        if off.size:
            job.fail("%s: the curves changed the mixdown outside the crossfade at %d frames, from %d to %d" %
                     (what, off.size, off[0], off[-1]))
        if not np.count_nonzero(inside > mixedits.ROUNDING):
            job.fail("%s: the crossfade sounds as with linear fades" % what)


class Editor:
    """The crossfade editor's window and the places of its controls."""

    def __init__(self, w):
        self.w = w
        self.places = job.skin_places(TEMPLATE)
        x, y, width, height = self.places["crossfadeView"]
        self.box = (x, y, x + width, y + height)
        self.lanes = (x, y + RULER, x + width, y + height - STRIP)
        self.wid = None

    def open(self, what=None):
        def choose_all():
            job.activate(self.w.main)
            job.keys("ctrl+a")
        self.wid = editwalk.open_editor(self.w, choose_all, "c", "Crossfade: ", "crossfade-editor", what)
        job.activate(self.wid)
        return self.wid

    def picture(self, name):
        return headers.Picture(self.wid, name)

    def lanes_now(self, name):
        """The lanes as drawn with the editor in front: two pictures alike
        in a row (raised, it draws what the project window covered)."""
        job.activate(self.wid)
        last = [None]

        def still():
            now = editwalk.region(self.picture(name), self.lanes)
            same = now == last[0]
            last[0] = now
            return now if same else None
        return self.w.wait("the editor's lanes drawn whole", still)

    def shot(self, name):
        job.activate(self.wid)
        job.run("import", "-window", str(self.wid), os.path.join(job.work, name + ".png"), timeout=30)

    def press(self, name):
        x, y, width, height = self.places[name]
        job.click(self.wid, x + width // 2, y + height // 2)

    def type(self, name, text):
        x, y, width, height = self.places[name]
        editwalk.type_into_cell(self.wid, x + width // 2, y + height // 2, text, True)

    def redrawn(self, what, before):
        """The lanes drawn otherwise than before; their pixels then."""
        return self.w.wait("the editor's lanes redrawn after " + what,
                           lambda: (lambda now: now if now != before else None)(self.lanes_now("lanes")))


def changed(w, what):
    """The mixdown of the state heard last differs from the one before."""
    if mixes.same(w.heard[w.order[-1]], w.heard[w.order[-2]]):
        job.fail("%s: the mixdown is the one before it" % what)
        return False
    return True


def undo_redo(w, editor, what, before, after, curves=("linear", "linear")):
    """Ctrl+Z in the project window: the file and the mixdown as before the
    step and the editor's lanes drawn as before it; Shift+Ctrl+Z: as after
    it. curves: what the fades' curves are after each key."""
    drawn = {}
    for key, label, stored, shape in (("ctrl+z", "Undo", before, curves[0]), ("shift+ctrl+z", "Redo", after,
                                                                             curves[1])):
        job.activate(w.main)
        job.keys(key)
        w.curves = shape
        got = w.saved("%s of %s" % (label, what), lambda got: got == stored)
        if got is None:
            return False
        drawn[label] = editor.lanes_now(label.lower())
        editor.shot("crossfade-%s-%s" % (what.replace(" ", "-"), label.lower()))
    return drawn


def edit_length(w, editor):
    """The fade-out's Length typed: two thirds of it, in whole hundredths of
    a second (whole frames: the model's fades are). The crossfade is symmetric:
    both fades take the length and the parts' edges move around the splice
    point, the overlap as long as the fades."""
    before = w.stored
    left, right = pair(before)
    first = editor.lanes_now("before-length")
    seconds = max(0.01, round(left["fadeOut"] / RATE * 2 / 3, 2))
    text = "0:00:%06.3f" % seconds
    editor.type("leftLength", text)
    after = w.saved("the fade length %s typed" % text, lambda got: abs(pair(got)[0]["fadeOut"] - seconds * RATE) <= 1)
    if after is None:
        return
    changed(w, "the fade length")
    editor.redrawn("the fade length", first)
    editor.shot("crossfade-length")
    a, b = overlap(after)
    l2, r2 = pair(after)
    print("length: fades %.1f and %.1f frames (were %.1f, %.1f), overlap %d-%d" %
          (l2["fadeOut"], r2["fadeIn"], left["fadeOut"], right["fadeIn"], a, b), flush=True)
    if abs(r2["fadeIn"] - l2["fadeOut"]) > 1 or abs((b - a) - l2["fadeOut"]) > 2:
        job.fail("the symmetric crossfade's fades (%.1f, %.1f) do not cover its overlap (%d frames)" %
                 (l2["fadeOut"], r2["fadeIn"], b - a))
    drawn = undo_redo(w, editor, "the fade length", before, after)
    if drawn and drawn["Undo"] != first:
        job.fail("after Undo of the fade length the editor does not draw the crossfade as before")


def move_right(w, editor):
    """The right part dragged later in the editor's lower lane (inside the
    part, away from its handles): it moves with its audio, the left part's
    end follows (symmetric), the crossfade with them."""
    before = w.stored
    left, right = pair(before)
    first = editor.lanes_now("before-move")
    x0, y0, x1, y1 = editor.lanes
    lower = (y0 + y1) // 2 + (y1 - y0) // 4
    start = (x0 + (x1 - x0) * 4 // 5, lower)
    headers.drag(editor.wid, start, (start[0] + 60, lower))
    after = w.saved("the right part dragged later in the editor",
                    lambda got: pair(got)[1]["start"] > right["start"] + 1)
    if after is None:
        return
    changed(w, "the drag")
    editor.redrawn("the drag", first)
    editor.shot("crossfade-moved")
    l2, r2 = pair(after)
    moved = r2["start"] - right["start"]
    followed = (l2["start"] + l2["length"]) - (left["start"] + left["length"])
    print("move: the right part %.1f frames later, the left end %.1f" % (moved, followed), flush=True)
    if abs(moved - followed) > 1 or abs((r2["start"] - r2["offset"]) - (right["start"] - right["offset"]) - moved) > 1:
        job.fail("the drag: the right part moved %.1f frames, its audio %.1f, the left end %.1f" %
                 (moved, (r2["start"] - r2["offset"]) - (right["start"] - right["offset"]), followed))
    drawn = undo_redo(w, editor, "the drag", before, after)
    if drawn and drawn["Undo"] != first:
        job.fail("after Undo of the drag the editor does not draw the crossfade as before")


def curves(w, editor):
    """A fade-in preset clicked with the curves linked: both curves change,
    the crossfade sounds otherwise, nothing else does."""
    before = w.stored
    first = editor.lanes_now("before-curves")
    editor.press("fadePreset6")  # the fade-in's (its names come last in the template)
    editor.redrawn("the preset", first)
    w.curves = "preset 6"
    after = w.saved("the fade-in preset", lambda got: got == before)
    if after is None:
        return
    changed(w, "the preset")
    editor.shot("crossfade-curves")
    drawn = undo_redo(w, editor, "the preset", before, after, ("linear", "preset 6"))
    if drawn and drawn["Undo"] != first:
        job.fail("after Undo of the preset the editor does not draw the crossfade as before")


def toolbar(w, editor):
    """The toolbar's Zoom to Crossfade: after Zoom Out (G typed in the
    editor) the lanes are drawn as the button drew them before."""
    editor.press("zoomToFade")
    zoomed = editor.lanes_now("zoomed-to-fade")
    job.activate(editor.wid)
    job.keys("g")
    editor.redrawn("Zoom Out", zoomed)
    editor.press("zoomToFade")
    if w.wait("the lanes as Zoom to Crossfade drew them before",
              lambda: editor.lanes_now("zoomed-again") == zoomed) is not None:
        print("toolbar: Zoom to Crossfade brought the crossfade back after Zoom Out", flush=True)
    editor.shot("crossfade-zoomed")


def session(version):
    w = Crossfades(version)
    mixedits.run_steps(w, (walk.record, walk.zoom, walk.split, mixedits.typed_start, mixedits.crossfade))
    editor = Editor(w)
    editor.open("crossfade editor")
    editor.shot("crossfade-opened")
    # Opening refits a symmetric crossfade whose fades do not cover the
    # overlap (one step); one Close Gaps made fits.
    time.sleep(1)
    if job.titled(w.main, w.title, True):
        print("the editor's opening changed the project: refitted", flush=True)
        w.save("the editor opened")
    for step in (edit_length, move_right, curves, toolbar):
        began = time.monotonic()
        step(w, editor)
        print("(%s: %.1f s)" % (step.__name__, time.monotonic() - began), flush=True)
    editor.press("ok")
    editwalk.gone(editor.wid, "OK closes the crossfade editor")
    print("%d mixdowns against the model, %d frames a step off in all" % (w.checks, w.ones), flush=True)


if __name__ == "__main__":
    job.run_window_test(session)
