#!/usr/bin/env python3
"""Writes the hand-made seeds that are easier to build than to keep by hand: a small .dbx store, or
small archives holding mailboxes (with "archive" as the second argument)."""
import io
import struct
import sys
import tarfile
import zipfile
from pathlib import Path

HEADER_SIZE = 9404
NODE_SIZE = 636
# The first bytes of a mail folder's file; other kinds of file are refused before their tree is read.
MAIL_STORE_KIND = b"\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F"


class Dbx:
    def __init__(self):
        self.data = bytearray(HEADER_SIZE)
        self.data[:len(MAIL_STORE_KIND)] = MAIL_STORE_KIND

    def alloc(self, size):
        at = len(self.data)
        self.data += bytes(size)
        return at

    def put(self, at, value):
        self.data[at:at + 4] = struct.pack("<I", value)

    def info(self, fields):
        index, data = b"", b""
        for number, value, direct in fields:
            if direct:
                index += bytes([0x80 | number]) + value[:3].ljust(3, b"\0")
            else:
                index += bytes([number]) + struct.pack("<I", len(data))[:3]
                data += value
        body = index + data
        at = self.alloc(12 + len(body))
        self.put(at, at)
        self.put(at + 4, len(body))
        self.data[at + 10] = len(fields)
        self.data[at + 12:at + 12 + len(body)] = body
        return at

    def text(self, text, block=64):
        first = previous = 0
        for i in range(0, len(text), block):
            part = text[i:i + block]
            at = self.alloc(16 + len(part))
            self.put(at, at)
            self.put(at + 8, len(part))
            self.data[at + 16:at + 16 + len(part)] = part
            if previous:
                self.put(previous + 12, at)
            else:
                first = at
            previous = at
        return first

    def message(self, text):
        when = struct.pack("<Q", 127000000000000000)
        return self.info([(0, struct.pack("<I", 1), True), (2, when, False),
                          (4, struct.pack("<I", self.text(text)), False), (8, b"subject\0", False),
                          (18, when, False)])

    def node(self, at, parent, child, child_count, entries):
        self.put(at, at)
        self.put(at + 8, child)
        self.put(at + 12, parent)
        self.data[at + 17] = len(entries)
        self.put(at + 20, child_count)
        for i, (value, sub, sub_count) in enumerate(entries):
            self.put(at + 24 + 12 * i, value)
            self.put(at + 28 + 12 * i, sub)
            self.put(at + 32 + 12 * i, sub_count)


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    dbx = Dbx()
    mails = [dbx.message(b"Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\nFrom: a@example.jp\r\n\r\n"
                         b"\x1b$B$3$s$K$A$O\x1b(B\r\n"),
             dbx.message(b"Subject: two\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                         b"Content-Type: text/plain\r\n\r\nbody\r\n--b\r\nContent-Disposition: attachment;"
                         b" filename=a.txt\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--b--\r\n"),
             dbx.message(b"Subject: three\r\n\r\nthree\r\n")]
    root, child = dbx.alloc(NODE_SIZE), dbx.alloc(NODE_SIZE)
    dbx.node(child, root, 0, 0, [(mails[0], 0, 0)])
    dbx.node(root, 0, child, 1, [(mails[1], 0, 0), (mails[2], 0, 0)])
    dbx.put(0xC4, 3)
    dbx.put(0xE4, root)
    (out / "three-messages.dbx").write_bytes(bytes(dbx.data))


MBOX = (b"From a@example.jp Mon Jan  1 00:00:00 2024\nSubject: one\n\nbody\n"
        b"From b@example.jp Mon Jan  1 00:00:01 2024\nSubject: two\n\nbody\n")


def archives(out):
    # The fuzz target takes the kind from the first byte: 0 zip, 1 tar.
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for name, members in (("plain", [("box/Inbox", MBOX), ("box/Sent", MBOX)]),
                          ("escape", [("../up", MBOX), ("/abs", MBOX), ("a/./b", MBOX)])):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            for member, data in members:
                archive.writestr(member, data)
        (out / f"{name}.zip").write_bytes(b"\0" + buffer.getvalue())
        for mode in ("w", "w:gz"):
            buffer = io.BytesIO()
            with tarfile.open(fileobj=buffer, mode=mode) as archive:
                for member, data in members:
                    info = tarfile.TarInfo(member)
                    info.size = len(data)
                    archive.addfile(info, io.BytesIO(data))
                link = tarfile.TarInfo("link")
                link.type, link.linkname = tarfile.SYMTYPE, "/etc"
                archive.addfile(link)
            (out / f"{name}-{mode.replace(':', '')}.tar").write_bytes(b"\1" + buffer.getvalue())


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[2] == "archive":
        archives(sys.argv[1])
    else:
        main(sys.argv[1])
