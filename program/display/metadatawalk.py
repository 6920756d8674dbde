#!/usr/bin/env python3
"""The record data an engineer types walked into every take, in the window.

Runs the built program on the display it is given (scripts/xvfb-run -s
1600x1000) on the audio device layer's dummy driver, whose inputs carry the
counter signal (transportkeys.py's settings), and drives it only through X
input (xdotool; the window helpers are mainjob.py's):

  two inputs: a new project; the record panel through the Project menu; the
  production, artist, engineer and director entered (letters beyond ASCII,
  pasted; the characters XML escapes; an engineer longer than the
  broadcast-wave originator holds and a description longer than its 256
  bytes, both with a character across the limit); the panel pictured; both
  tracks armed; a take recorded from zero a while after its file was made
  ready, and stopped; the director typed anew while the tracks stay armed;
  a take recorded on from where the first one stopped; sixteen inputs, in
  a home of their own: a new project, every track armed first, then the
  names entered, the last one left without Return, the production put into
  the take names (longer than a name holds) before Record is clicked in the
  panel, the artist typed anew while the takes record: every take names
  its track and take within 128 characters and carries the new artist.

Then every take is read by other readers than ours: the "bext" and iXML
chunks by Python's chunk reader (and the iXML by an XML parser), exiftool,
libsndfile (sndfile-metadata-get) and sox. Each take carries the texts
entered before its Record: the bext description and originator as UTF-8
cut at their fields' sizes before a character that does not fit whole, the
iXML copies whole; its origination the moment its first frame came (its
end, that much later, is its Stop's); the time reference the take's start
in the project in samples (the first take's at zero or a pre-record before
it, the second one's where the first one ended), alike in bext, iXML and
exiftool's reading.
Usage: metadatawalk.py PROGRAM
"""
import json
import os
import re
import struct
import subprocess
import sys
import time
import warnings
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mainjob as job  # noqa: E402  the shared window helpers
import transportkeys as keysjob  # noqa: E402  the dummy driver's settings, the takes' checks

RATE = keysjob.RATE
DAY = 86400 * RATE
PRODUCTION = "Zoë Łukasz 東京 Festival — Nacht der Stimmen, Großer Saal & Foyer <live>, " \
             "Première Łódź 2027, Ünterwegs in Kraków 東京 Ōsaka, zweiter Abend, Saal B"
ARTIST = "Łukasz Żuławski & the Ørsted Quartet 東京"
ENGINEER = "Zoë Łukasz 東京 Tonstudio 東京駅"
DIRECTOR = "Anaïs Nørgaard, Bühne 東京大阪"
SECOND_DIRECTOR = "Ines Varga"
LATE_ARTIST = "Łukasz Żuławski Trio"


def description(production, artist, director):
    """The description the program builds of the record data."""
    text = production
    if artist:
        text += (" - " if text else "") + artist
    if director:
        text += (" - " if text else "") + "Director: " + director
    return text or "Velora Dozu"


def cut(text, size):
    """The UTF-8 bytes of the text that fit the field: whole characters."""
    data = text.encode("utf-8")
    if len(data) <= size:
        return data
    data = data[:size]
    while data and (data[-1] & 0xC0) == 0x80:
        data = data[:-1]
    if data and data[-1] >= 0xC0:
        data = data[:-1]
    return data


def straddles(text, size):
    """Whether a character of the text lies across byte `size`."""
    data = text.encode("utf-8")
    return len(data) > size and (data[size] & 0xC0) == 0x80


def shot(name):
    time.sleep(0.6)  # drawn
    job.run("import", "-window", "root", os.path.join(job.work, name))


def field_holds(text):
    """Whether the field being edited holds the text whole, by its own word:
    all of it selected (ctrl+a), the X primary selection the field then
    owns read back. (Its look tells no such thing: the field drawn with
    its selection or caret, or the edit drawn late, looks changed as well,
    and a Return then kept the text the field had.)"""
    job.keys("ctrl+a")
    said = job.run("xclip", "-o", "-selection", "primary", timeout=30)
    return said.returncode == 0 and said.stdout == text


def type_field(panel, places, field, text, enter=True):
    """The text into the panel's field: typed key by key when it is ASCII,
    else pasted (xdotool types a character beyond the keyboard's map by
    remapping a key for a moment, which a loaded program reads after the
    map went back: a letter lost, an upper-case one made lower). Return
    only once the field holds the text whole: a paste comes by a round
    trip to the clipboard's owner, late on a loaded machine, and a Return
    before it kept the text the field had (the takes then carried the
    texts typed before). A text the field never came to hold (its keys
    lost) is given again."""
    if not text.isascii():
        job.put_clipboard(text)
    for attempt in range(3):
        job.activate(panel)
        job.click_view(panel, places, field)
        job.keys("ctrl+a")
        if text.isascii():
            job.run("xdotool", "type", "--delay", "25", text, timeout=120)
        else:
            job.keys("ctrl+v")
        try:
            job.wait_for("the %s field to hold the text" % field, lambda: field_holds(text), 20)
            break
        except RuntimeError:
            print("NOTE: the %s field did not hold the text 20 s after it was given%s" %
                  (field, ", given again" if attempt < 2 else ""), flush=True)
    if enter:
        job.keys("Return")


def chunks(path):
    """The chunks ahead of the sound by Python's chunk reader: {id: body}."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            import chunk
        except ImportError:  # gone from Python 3.13: the helpers' byte reader
            return job.wave_chunks(path)
    found = {}
    with open(path, "rb") as data:
        riff = chunk.Chunk(data, bigendian=False)
        if riff.getname() not in (b"RIFF", b"RF64") or riff.read(4) != b"WAVE":
            return found
        while True:
            try:
                part = chunk.Chunk(riff, bigendian=False)
            except EOFError:
                return found
            if part.getname() == b"data":
                return found
            found[part.getname()] = part.read()
            part.skip()


def bext_fields(body):
    description, originator, reference, date, moment, low, high, version = struct.unpack(
        "<256s32s32s10s8sIIH", body[:348])
    return {"description": description.split(b"\0", 1)[0], "originator": originator.split(b"\0", 1)[0],
            "reference": reference.split(b"\0", 1)[0], "date": date.split(b"\0", 1)[0].decode("ascii", "replace"),
            "time": moment.split(b"\0", 1)[0].decode("ascii", "replace"), "reference_samples": low + (high << 32),
            "version": version}


def exif(path):
    result = job.run("exiftool", "-j", "-G", "-a", "-charset", "riff=utf8", path, timeout=60)
    if result.returncode != 0:
        job.fail("exiftool does not read %s: %s" % (os.path.basename(path), result.stderr.strip()))
        return {}
    return json.loads(result.stdout)[0]


def check_take(path, expected, stopped, what):
    """One take against the texts typed before its Record, its origination
    the moment its first frame came (it ends at the Stop, between the
    moments `stopped` gives); its time reference in samples (or None)."""
    name = os.path.basename(path)
    found = chunks(path)
    if b"bext" not in found or b"iXML" not in found:
        job.fail("%s: %s has the chunks %s, no bext or iXML" % (what, name, sorted(found)))
        return None
    bext = bext_fields(found[b"bext"])
    want_description = description(*expected[:3])
    for field, text, size in (("description", want_description, 256), ("originator", expected[3], 32)):
        if bext[field] != cut(text, size):
            job.fail("%s: %s's bext %s is %r, not %r" % (what, name, field, bext[field], cut(text, size)))
        try:
            bext[field].decode("utf-8")
        except UnicodeDecodeError:
            job.fail("%s: %s's bext %s ends in a split character: %r" % (what, name, field, bext[field][-6:]))
    if not re.match(rb"[A-Z]{2}[A-Z0-9]{3}\d{12}\d{6}\d{9}$", bext["reference"]):
        job.fail("%s: %s's originator reference is %r" % (what, name, bext["reference"]))
    try:
        began = time.mktime(time.strptime(bext["date"] + " " + bext["time"], "%Y:%m:%d %H:%M:%S"))
    except ValueError:
        began = None
    frames = frames_of(path)
    if began is None or frames is None:
        job.fail("%s: %s was originated %r %r" % (what, name, bext["date"], bext["time"]))
    elif not stopped[0] - 2.5 <= began + frames / RATE <= stopped[1] + 1.5:
        job.fail("%s: %s was originated %s %s: its %.1f s end %.1f s from its Stop" %
                 (what, name, bext["date"], bext["time"], frames / RATE, began + frames / RATE - stopped[0]))
    if bext["version"] != 2:
        job.fail("%s: %s's bext version is %d" % (what, name, bext["version"]))

    ixml = ElementTree.fromstring(found[b"iXML"])
    ixml_bext = ixml.find("BEXT")
    texts = {key: ixml_bext.findtext(key) if ixml_bext is not None else None
             for key in ("BWF_DESCRIPTION", "BWF_ORIGINATOR", "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH",
                         "BWF_ORIGINATION_DATE", "BWF_ORIGINATION_TIME")}
    if texts["BWF_DESCRIPTION"] != want_description or texts["BWF_ORIGINATOR"] != expected[3]:
        job.fail("%s: %s's iXML says %r and %r, not the texts typed whole" %
                 (what, name, texts["BWF_DESCRIPTION"], texts["BWF_ORIGINATOR"]))
    try:
        ixml_reference = (int(texts["BWF_TIME_REFERENCE_HIGH"] or 0) << 32) + int(texts["BWF_TIME_REFERENCE_LOW"] or 0)
    except ValueError:
        ixml_reference = None
    if ixml_reference != bext["reference_samples"]:
        job.fail("%s: %s's iXML time reference %s differs from its bext's %d" %
                 (what, name, ixml_reference, bext["reference_samples"]))
    if texts["BWF_ORIGINATION_DATE"] != bext["date"].replace(":", "-") or texts["BWF_ORIGINATION_TIME"] != bext["time"]:
        job.fail("%s: %s's iXML origination %s %s differs from its bext's" %
                 (what, name, texts["BWF_ORIGINATION_DATE"], texts["BWF_ORIGINATION_TIME"]))

    # exiftool: its own reading of both chunks.
    tags = exif(path)
    if tags:
        if tags.get("RIFF:Description") != cut(want_description, 256).decode("utf-8"):
            job.fail("%s: exiftool reads %s's description as %r" % (what, name, tags.get("RIFF:Description")))
        if tags.get("RIFF:Originator") != cut(expected[3], 32).decode("utf-8"):
            job.fail("%s: exiftool reads %s's originator as %r" % (what, name, tags.get("RIFF:Originator")))
        if tags.get("RIFF:TimeReference") != bext["reference_samples"]:
            job.fail("%s: exiftool reads %s's time reference as %r" % (what, name, tags.get("RIFF:TimeReference")))
        ixml_tags = {k.split(":", 1)[1]: v for k, v in tags.items() if k.startswith("XML:")}
        if ixml_tags and ixml_tags.get("BextBwfDescription", want_description) != want_description:
            job.fail("%s: exiftool reads %s's iXML description as %r" %
                     (what, name, ixml_tags.get("BextBwfDescription")))
    # libsndfile: its own reading of the bext chunk; sox: the file reads.
    said = job.run("sndfile-metadata-get", "--bext-description", "--bext-originator", "--bext-orig-date",
                   "--bext-orig-time", path, timeout=60)
    lines = dict(re.match(r"(\S[^:]*?)\s*: ?(.*)$", line).groups() for line in said.stdout.splitlines()
                 if re.match(r"\S[^:]*?\s*: ", line))
    if said.returncode != 0:
        job.fail("%s: libsndfile does not read %s: %s" % (what, name, (said.stdout + said.stderr)[-400:]))
    elif (lines.get("Description"), lines.get("Originator")) != (cut(want_description, 256).decode("utf-8"),
                                                                   cut(expected[3], 32).decode("utf-8")):
        job.fail("%s: libsndfile reads %s's description and originator as %r, %r" %
                 (what, name, lines.get("Description"), lines.get("Originator")))
    elif (lines.get("Origination date"), lines.get("Origination time")) != (bext["date"], bext["time"]):
        job.fail("%s: libsndfile reads %s's origination as %r %r" %
                 (what, name, lines.get("Origination date"), lines.get("Origination time")))
    sox = job.run("soxi", "-s", path, timeout=60)
    if sox.returncode != 0 or not sox.stdout.strip().isdigit():
        job.fail("%s: sox does not read %s: %s" % (what, name, sox.stderr.strip()))
    return bext["reference_samples"]


def frames_of(path):
    result = job.run("soxi", "-s", path, timeout=60)
    return int(result.stdout.strip()) if result.returncode == 0 and result.stdout.strip().isdigit() else None


def pre_records():
    """The frames of pre-record the program's log says it placed for each
    recording so far, in order."""
    with open(os.path.join(job.work, "program.log"), errors="replace") as log:
        return [int(m.group(1)) for m in re.finditer(r"takes of the punch-in at [-\d.]+ s placed, (\d+) frames of "
                                                    r"pre-record each", log.read())]


def record_keys(main, audio, number, inputs, seconds, project, what):
    """Record (keypad *) in the main window, the takes awaited, Stop (keypad
    0), the save after the recording awaited."""
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(main)
    job.keys("KP_Multiply")
    job.wait_for("the takes of %s" % what, lambda: len(keysjob.takes_of(audio, number)) >= inputs)
    time.sleep(seconds)
    job.activate(main)
    stop = time.time()
    job.keys("KP_0")
    job.wait_for("the save after %s" % what, lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    return stop, time.time()


def check_recording(audio, number, inputs, expected, stopped, what):
    """Every take of the recording carries the texts, all at one time
    reference: (reference, frames) or None."""
    takes = keysjob.takes_of(audio, number)
    if sorted(takes) != list(range(1, inputs + 1)):
        job.fail("%s: takes of tracks %s, not 1 to %d" % (what, sorted(takes), inputs))
        return None
    references = {check_take(path, expected, stopped, what) for path in takes.values()}
    lengths = {frames_of(path) for path in takes.values()}
    if len(references) != 1 or None in references or len(lengths) != 1 or None in lengths:
        job.fail("%s: the takes lie at %s with %s frames" % (what, sorted(references, key=str), sorted(lengths, key=str)))
        return None
    return references.pop(), lengths.pop()


def two_inputs(version):
    home = os.path.join(job.work, "home2")
    keysjob.settings(home, 2)
    env = job.dummy_environment(home, "vd-metadatawalk-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Names")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Names"))
    project = os.path.join(folder, "Names.vxpr")
    audio = os.path.join(folder, "Audio")

    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    for field, text in (("production", PRODUCTION), ("artist", ARTIST), ("engineer", ENGINEER),
                        ("director", DIRECTOR)):
        type_field(panel, places, field, text)
    shot("names-typed.png")
    job.run("import", "-window", panel, os.path.join(job.work, "recordpanel.png"))

    job.activate(main)
    job.keys("KP_Decimal")
    job.keys("r")
    # The files of the takes are made ahead: the Record comes a while
    # after, and the takes' origination is the Record's.
    time.sleep(5)
    first_stop = record_keys(main, audio, 1, 2, 2, project, "the first recording")
    # The director typed anew while the tracks stay armed: the next take
    # carries it. Recorded on from where the first one stopped.
    type_field(panel, places, "director", SECOND_DIRECTOR)
    shot("director-retyped.png")
    time.sleep(5)
    second_stop = record_keys(main, audio, 2, 2, 2, project, "the second recording")
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the two-input run ended with %d" % status)

    first = check_recording(audio, 1, 2, (PRODUCTION, ARTIST, DIRECTOR, ENGINEER), first_stop, "2 inputs, take 1")
    second = check_recording(audio, 2, 2, (PRODUCTION, ARTIST, SECOND_DIRECTOR, ENGINEER), second_stop,
                             "2 inputs, take 2")
    if first and second:
        (start1, frames1), (start2, frames2) = first, second
        print("take 1: %d frames from %d; take 2: %d frames from %d" % (frames1, start1, frames2, start2), flush=True)
        # From zero: the take's punch-in at zero, its pre-record before it
        # (the day before: the time reference wraps). The second one is
        # recorded on from where the first one ended: its punch-in there.
        # The pre-record each holds is what the program's log says it
        # placed.
        pre = pre_records()
        begin1 = start1 - DAY if start1 > DAY // 2 else start1
        begin2 = start2 - DAY if start2 > DAY // 2 else start2
        end1 = begin1 + frames1
        if len(pre) < 2:
            job.fail("the program's log tells the pre-record of %d recordings, not 2" % len(pre))
        else:
            if begin1 + pre[0] != 0:
                job.fail("the take recorded from zero begins at %d samples with %d of pre-record" % (begin1, pre[0]))
            if abs(begin2 + pre[1] - end1) > 1:
                job.fail("the take recorded on from %d begins at %d samples with %d of pre-record" %
                         (end1, begin2, pre[1]))


def sixteen_inputs(version):
    home = os.path.join(job.work, "home16")
    keysjob.settings(home, 16)
    env = job.dummy_environment(home, "vd-metadatawalk16-none-%d" % os.getpid())
    program = job.start_program(env)
    main = job.wait_for("the main window", lambda: job.main_window_of(version))
    folder = os.path.join(job.work, "Sixteen")
    os.makedirs(folder)
    job.new_project(main, folder)
    job.wait_for("the project's title", lambda: job.titled(main, version + " - Sixteen"))
    project = os.path.join(folder, "Sixteen.vxpr")
    audio = os.path.join(folder, "Audio")

    # Armed first, then the names typed; the last one left without Return.
    job.activate(main)
    job.keys("r")
    panel = job.menu(main, "pr", "Record Panel")
    places = job.skin_places("VXRecordPanel")
    for field, text in (("production", PRODUCTION), ("artist", ARTIST), ("engineer", ENGINEER)):
        type_field(panel, places, field, text)
    type_field(panel, places, "director", DIRECTOR, enter=False)
    # The production in the take names: longer than a name holds, it is
    # cut, and every take still names its track.
    job.activate(panel)
    job.click_view(panel, places, "productionInFileName")
    shot("sixteen-typed.png")
    time.sleep(5)
    saved = os.path.getmtime(project) if os.path.exists(project) else 0
    job.activate(panel)
    stopped = job.wait_for("the record panel's state", lambda: job.view_look(panel, places["recordState"]), 30)
    job.click_record_switch(panel, places, stopped, True, lambda: len(keysjob.takes_of(audio, 1)) >= 16)
    job.wait_for("the sixteen takes", lambda: len(keysjob.takes_of(audio, 1)) >= 16)
    # The artist typed anew while the takes record: they carry it.
    type_field(panel, places, "artist", LATE_ARTIST)
    time.sleep(2)
    shot("sixteen-recording.png")
    stop = time.time()
    job.click_record_switch(panel, places, stopped, False, lambda: os.path.getmtime(project) > saved)
    job.wait_for("the save after the recording", lambda: os.path.exists(project) and os.path.getmtime(project) > saved)
    stopped = (stop, time.time())
    status = job.menu_quit(main, program)
    if status != 0:
        job.fail("the sixteen-input run ended with %d" % status)
    names = sorted(f for f in os.listdir(audio) if f.endswith(".wav"))
    print("16 inputs: take files %s" % names[:2], flush=True)
    for name in names:
        base = name[:-len(".wav")]
        if not re.search(r" - Track \d{3}_01$", base) or len(base) - len("_01") > 128:
            job.fail("16 inputs: the take %r does not name its track and take within 128 characters" % name)
    result = check_recording(audio, 1, 16, (PRODUCTION, LATE_ARTIST, DIRECTOR, ENGINEER), stopped, "16 inputs")
    if result:
        print("16 inputs: %d frames from %d" % (result[1], result[0]), flush=True)
        pre = pre_records()
        begin = result[0] - DAY if result[0] > DAY // 2 else result[0]
        if len(pre) < 3 or begin + pre[2] != 0:
            job.fail("16 inputs: the take recorded from zero begins at %d samples, the log's pre-records %s" %
                     (begin, pre))


def session(version):
    for text, size in ((description(PRODUCTION, ARTIST, DIRECTOR), 256), (ENGINEER, 32)):
        if not straddles(text, size):
            job.fail("the walk's own text %r has no character across byte %d" % (text[:20], size))
    two_inputs(version)
    sixteen_inputs(version)


if __name__ == "__main__":
    job.run_window_test(session)
