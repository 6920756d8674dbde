#!/usr/bin/env python3
"""Speaks the program's network messaging wire with the socket module alone.

  netmsg.py announce --to ADDR:PORT [--from ADDR] --host NAME --msgport N [--bye]
      one discovery datagram (availability, or good-bye with --bye)
  netmsg.py send --to ADDR:PORT [--from ADDR] --receiver NAME --id ID [--int K=V] [--float K=V] [--text K=V]
      one message connection
  netmsg.py receive --listen ADDR:PORT [--timeout S]
      accepts one message connection and prints it as JSON
  netmsg.py talk --bind ADDR --udp ADDR:PORT --tcp ADDR:PORT --receiver NAME [--timeout S]
      announces itself (its own message port on ADDR), waits for the
      messenger's hello, then sends it a message; prints the hello as JSON

Layouts: a datagram is "pock...pock...KORVATHEN " or "bye bye", then program
name, version, message port, host name and addresses (spaces between, "_"
for spaces inside) and a NUL. A connection is the receiver name (int32
length + 1, bytes, NUL), an int32 0, then the message: its ID the same way,
an int32 attribute count and per attribute its name, uint16 flags and the
value (0x1 int64, 0x4 double, 0x8 text as an object record of the class
"CmString"). Integers are big-endian.
"""
import argparse
import json
import socket
import struct
import sys

INTEGER, FLOAT, TEXT = 0x001, 0x004, 0x008
NEW_CLASS = -1
CLASS_REFERENCE = 0x80000000


def archive_string(text):
    data = text.encode("utf-8")
    if not data:
        return struct.pack(">i", 0)
    try:
        text.encode("ascii")
        return struct.pack(">i", len(data) + 1) + data + b"\0"
    except UnicodeEncodeError:
        # A 16-bit text travels as UTF-8 with a zero byte and the mark.
        return struct.pack(">i", len(data) + 4) + data + b"\0\xef\xbb\xbf"


def message_bytes(receiver, message_id, attributes):
    """attributes: list of (name, kind, value); written sorted by name."""
    out = archive_string(receiver) + struct.pack(">i", 0)
    out += archive_string(message_id) + struct.pack(">i", len(attributes))
    numbered = 0
    text_class = 0
    for name, kind, value in sorted(attributes, key=lambda a: a[0]):
        out += archive_string(name) + struct.pack(">H", kind)
        if kind == INTEGER:
            out += struct.pack(">q", value)
        elif kind == FLOAT:
            out += struct.pack(">d", value)
        else:
            if not text_class:
                out += struct.pack(">i", NEW_CLASS) + struct.pack(">i", 9) + b"CmString\0" + struct.pack(">h", 0)
                numbered += 1
                text_class = numbered
            else:
                out += struct.pack(">I", CLASS_REFERENCE | text_class)
            numbered += 1  # the text object itself
            out += archive_string(value)
    return out


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0
        self.items = []  # ("class", name) or ("text", value), numbered from 1

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("short connection")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def int32(self):
        return struct.unpack(">i", self.take(4))[0]

    def string(self):
        length = self.int32()
        if length <= 0:
            return ""
        body = self.take(length)
        if body.endswith(b"\0\xef\xbb\xbf"):
            body = body[:-4]
        elif body.endswith(b"\0"):
            body = body[:-1]
        return body.decode("utf-8")

    def text_record(self):
        tag = self.int32()
        if tag == 0:
            return ""
        if tag > 0:
            kind, value = self.items[tag - 1]
            if kind != "text":
                raise ValueError("not a text")
            return value
        if tag == NEW_CLASS:
            count = self.int32()
            name = self.take(count).rstrip(b"\0").decode("ascii")
            self.take(2)
            self.items.append(("class", name))
        else:
            kind, name = self.items[(tag & 0x7FFFFFFF) - 1]
        if name != "CmString":
            raise ValueError("a class other than text: " + name)
        value = self.string()
        self.items.append(("text", value))
        return value

    def message(self):
        receiver = self.string()
        if self.int32() != 0:
            raise ValueError("marker not 0")
        message_id = self.string()
        count = self.int32()
        attributes = {}
        for _ in range(max(count, 0)):
            name = self.string()
            flags = struct.unpack(">H", self.take(2))[0]
            kind = flags & 0x30F
            if kind == INTEGER:
                attributes[name] = struct.unpack(">q", self.take(8))[0]
            elif kind == FLOAT:
                attributes[name] = struct.unpack(">d", self.take(8))[0]
            elif kind == TEXT:
                attributes[name] = self.text_record()
            else:
                raise ValueError("not a value: " + name)
        return {"receiver": receiver, "id": message_id, "attributes": attributes}


def address(text):
    host, _, port = text.rpartition(":")
    return host, int(port)


def datagram(host, msgport, addresses, bye=False):
    prefix = "bye bye" if bye else "pock...pock...KORVATHEN "
    fields = ["netmsg.py", "1", str(msgport), host] + addresses
    return (prefix + " ".join(f.replace(" ", "_") for f in fields)).encode("utf-8") + b"\0"


def announce(to, source, host, msgport, bye=False):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        if source:
            s.bind((source, 0))
        s.sendto(datagram(host, msgport, [source] if source else [], bye), to)


def send(to, source, receiver, message_id, attributes):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        if source:
            s.bind((source, 0))
        s.connect(to)
        s.sendall(message_bytes(receiver, message_id, attributes))


def receive_one(server, timeout):
    server.settimeout(timeout)
    connection, peer = server.accept()
    with connection:
        connection.settimeout(timeout)
        chunks = []
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    got = Reader(b"".join(chunks)).message()
    got["from"] = peer[0]
    return got


def parsed_attributes(args):
    attributes = []
    for pair in args.int or []:
        k, _, v = pair.partition("=")
        attributes.append((k, INTEGER, int(v)))
    for pair in args.float or []:
        k, _, v = pair.partition("=")
        attributes.append((k, FLOAT, float(v)))
    for pair in args.text or []:
        k, _, v = pair.partition("=")
        attributes.append((k, TEXT, v))
    return attributes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["announce", "send", "receive", "talk"])
    parser.add_argument("--to")
    parser.add_argument("--from", dest="source", default="")
    parser.add_argument("--host", default="NETMSG-PY")
    parser.add_argument("--msgport", type=int, default=6991)
    parser.add_argument("--bye", action="store_true")
    parser.add_argument("--receiver", default="kNetMessengerName")
    parser.add_argument("--id", default="PyPing")
    parser.add_argument("--int", action="append")
    parser.add_argument("--float", action="append")
    parser.add_argument("--text", action="append")
    parser.add_argument("--listen")
    parser.add_argument("--bind")
    parser.add_argument("--udp")
    parser.add_argument("--tcp")
    parser.add_argument("--timeout", type=float, default=10)
    args = parser.parse_args()

    if args.mode == "announce":
        announce(address(args.to), args.source, args.host, args.msgport, args.bye)
    elif args.mode == "send":
        send(address(args.to), args.source, args.receiver, args.id, parsed_attributes(args))
    elif args.mode == "receive":
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind(address(args.listen))
            server.listen(4)
            print(json.dumps(receive_one(server, args.timeout)))
    else:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
            server.bind((args.bind, 0))
            server.listen(4)
            own_port = server.getsockname()[1]
            announce(address(args.udp), args.bind, args.host, own_port)
            hello = receive_one(server, args.timeout)
            attributes = parsed_attributes(args) or [("n", INTEGER, 42), ("t", TEXT, "hello from python"),
                                                     ("g", FLOAT, 0.5), ("w", TEXT, "Zoë")]
            send(address(args.tcp), args.bind, args.receiver, args.id, attributes)
            # The good-bye, so that the messenger forgets this peer again.
            announce(address(args.udp), args.bind, args.host, own_port, bye=True)
            print(json.dumps(hello))
    return 0


if __name__ == "__main__":
    sys.exit(main())
