#!/usr/bin/env python3
"""Mail to CSV the way a user scripts it with Python's standard library: mailbox, email and re.

Reads an mbox file (or a folder of .eml files), takes from every mail the Date, the sender's
address and the Subject, and cuts the order fields out of the first text/plain part; writes one
row per mail to a CP932 CSV with CR LF line ends and a header row, quoting a cell that holds a
control character, a blank, a double quote or a comma. The benchmark project does the same job.

Usage: mbox2csv.py MAILBOX|EMLFOLDER OUT.csv
"""
import email
import mailbox
import os
import re
import sys
from email.header import decode_header, make_header
from email.utils import parseaddr, parsedate_to_datetime

FIELDS = ["受信日時", "差出人", "件名", "注文番号", "お名前", "メールアドレス", "商品名", "数量"]
# Body fields in the order they appear; each search starts after the previous field's line.
BODY_KEYS = [re.compile(r"^%s(.*)$" % re.escape(k), re.M)
             for k in ("注文番号：", "お名前：", "メールアドレス：", "商品名：", "数量：")]
# Mailers label Windows-31J as Shift_JIS.
CODECS = {"shift_jis": "cp932", "x-sjis": "cp932", "shift-jis": "cp932", "sjis": "cp932"}
BLANKS = "".join(chr(c) for c in range(33))


def _ibm_codes():
    """Characters that Python's cp932 codec writes as NEC-selected IBM extension codes (lead byte
    ED or EE), where Windows writes the IBM extension code (FA to FC) of the same character."""
    table = {}
    for lead in (0xFA, 0xFB, 0xFC):
        for trail in range(0x40, 0xFD):
            try:
                ch = bytes((lead, trail)).decode("cp932")
            except UnicodeDecodeError:
                continue
            if ch.encode("cp932")[0] in (0xED, 0xEE):
                table[ch] = bytes((lead, trail))
    return table


IBM_CODES = _ibm_codes()
IBM_CHARS = re.compile("[%s]" % "".join(IBM_CODES))


def to_cp932(text):
    """Text in Windows-31J as Windows writes it; characters it cannot hold become '?'."""
    if not IBM_CHARS.search(text):
        return text.encode("cp932", errors="replace")
    return b"".join(IBM_CODES.get(c) or c.encode("cp932", errors="replace") for c in text)


def header(msg, name):
    value = msg[name]
    if value is None:
        return ""
    return str(make_header(decode_header(value)))


def date_text(msg):
    value = msg["Date"]
    try:
        return parsedate_to_datetime(value).astimezone().strftime("%Y/%m/%d %H:%M:%S")
    except (TypeError, ValueError):
        return value or ""


def body_text(msg):
    for part in msg.walk():
        if part.get_content_type() == "text/plain" and part.get_content_disposition() != "attachment":
            payload = part.get_payload(decode=True) or b""
            charset = (part.get_content_charset() or "iso-2022-jp").lower()
            return payload.decode(CODECS.get(charset, charset), errors="replace")
    return ""


def extract(text):
    values = []
    pos = 0
    for key in BODY_KEYS:
        m = key.search(text, pos)
        if m:
            values.append(m.group(1).strip(BLANKS))
            pos = m.end()
        else:
            values.append("")
    return values


def quote(cell):
    cell = cell.replace("\r\n", "\n").replace("\r", "\n")
    if any(c <= " " or c in '",' for c in cell):
        return '"' + cell.replace('"', '""') + '"'
    return cell


def messages(path):
    if os.path.isdir(path):
        for name in sorted(os.listdir(path)):
            if name.lower().endswith(".eml"):
                with open(os.path.join(path, name), "rb") as f:
                    yield email.message_from_binary_file(f)
    else:
        yield from mailbox.mbox(path, create=False)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    src, out = sys.argv[1], sys.argv[2]
    with open(out, "wb") as f:
        f.write(to_cp932(",".join(quote(c) for c in FIELDS) + "\r\n"))
        for msg in messages(src):
            row = [date_text(msg), parseaddr(msg["From"] or "")[1], header(msg, "Subject")]
            row += extract(body_text(msg))
            f.write(to_cp932(",".join(quote(c) for c in row) + "\r\n"))


if __name__ == "__main__":
    main()
