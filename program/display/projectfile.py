#!/usr/bin/env python3
"""The audio events of a saved project read from its file, for the window
tests that check what a save holds: per track, each event's start, length
and offset (frames), whether it is muted, its volume and the lengths of
its fade-in and fade-out (frames, 0 without).

A project file is a RIFF file whose "ARCH" chunks hold the binary object
archive, big-endian: an object is its class (a new class record, the
marker 0xFFFFFFFF, or 0xFFFFFFFE for each base class before it, the
counted name and the int16 version; or a reference, 0x80000000 with the
place of that class's record in the chunk), the int32 size of its body and
the body. An audio event's body begins with its uint16 flags and the
doubles start, length and offset and ends with its float volume and int32
lane; its fades are objects inside it whose first member is the curve,
whose body is the int32 count of points, the points (two doubles each)
and then xMin and xMax, the fade's length. Null objects and references to
objects met before are plain int32 (0, and a positive number): neither is
read here.
Usage: projectfile.py PROJECT (prints the events)
"""
import re
import struct
import sys

NEW_CLASS, BASE_CLASS, REFERENCE = 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000
MUTED = 0x0002  # the event's flag bit of a mute


def chunks(data):
    """(start, end) of every "ARCH" chunk's data."""
    found = []
    for match in re.finditer(rb"ARCH", data):
        if match.end() + 4 > len(data):
            continue
        size = struct.unpack(">I", data[match.end():match.end() + 4])[0]
        start = match.end() + 4
        if start + size <= len(data):
            found.append((start, start + size))
    return found


def record_at(data, chunk, names, place):
    """The object record at the place: (class name, body start, body end),
    or None where no record begins; the new class records met teach the
    names (by place in the chunk) that later references use."""
    if place + 8 > chunk[1]:
        return None
    tag = struct.unpack(">I", data[place:place + 4])[0]
    if tag in (NEW_CLASS, BASE_CLASS):
        while True:
            marker, count = struct.unpack(">II", data[place:place + 8])
            name = data[place + 8:place + 8 + count]
            if marker not in (NEW_CLASS, BASE_CLASS) or not 2 <= count <= 64 or \
                    not re.fullmatch(rb"[A-Za-z_][A-Za-z0-9_]*\x00", name):
                return None
            name = name[:-1].decode()
            if marker == NEW_CLASS:
                names[place - chunk[0]] = name
                place += 8 + count + 2
                break
            place += 8 + count + 2
    elif tag & REFERENCE:
        name = names.get(tag & ~REFERENCE)
        if name is None:
            return None
        place += 4
    else:
        return None
    if place + 4 > chunk[1]:
        return None
    size = struct.unpack(">I", data[place:place + 4])[0]
    body = place + 4
    return (name, body, body + size) if body + size <= chunk[1] else None


def audio_events(path):
    """The project's audio events, track by track: a list per track of
    dicts with "start", "length", "offset", "muted", "volume", "fadeIn"
    and "fadeOut"."""
    with open(path, "rb") as file:
        data = file.read()
    tracks, events, seen = [], [], set()
    for chunk in chunks(data):
        names = {}
        for place in range(chunk[0], chunk[1] - 8):
            if data[place] not in (0xFF, 0x80):
                continue
            record = record_at(data, chunk, names, place)
            if not record or record[1] in seen:
                continue
            name, body, end = record
            seen.add(body)
            if name == "MAudioTrackEvent":
                tracks.append((body, end, []))
            elif name == "MAudioEvent" and end - body >= 34:
                start, length, offset = struct.unpack(">ddd", data[body + 2:body + 26])
                flags = struct.unpack(">H", data[body:body + 2])[0]
                event = {"start": start, "length": length, "offset": offset, "muted": bool(flags & MUTED),
                         "volume": struct.unpack(">f", data[end - 8:end - 4])[0], "fadeIn": 0.0, "fadeOut": 0.0,
                         "span": (body, end)}
                events.append(event)
                owner = [t for t in tracks if t[0] <= body < t[1]]
                if owner:
                    owner[-1][2].append(event)
            elif name in ("MFadeIn", "MFadeOut"):
                owner = [e for e in events if e["span"][0] < place < e["span"][1]]
                curve = record_at(data, chunk, names, body)
                if owner and curve and curve[1] + 4 <= curve[2]:
                    count = struct.unpack(">i", data[curve[1]:curve[1] + 4])[0]
                    at = curve[1] + 4 + 16 * count + 8
                    if 0 <= count and at + 8 <= curve[2]:
                        owner[-1]["fadeIn" if name == "MFadeIn" else "fadeOut"] = \
                            struct.unpack(">d", data[at:at + 8])[0]
    for event in events:
        del event["span"]
    return [t[2] for t in tracks]


if __name__ == "__main__":
    for number, track in enumerate(audio_events(sys.argv[1]), 1):
        for event in track:
            print("track %d: %s" % (number, event))
