#!/usr/bin/env python3
# Writes the expected decodings of the Japanese corpus messages, as Python's email package reads them.
# Run from this folder: ./make_golden.py [corpus folder, by default tests/data/corpus]
# Paths starting with "examples/" are the repository's own sample mails.
import email
import sys
from email import policy

MESSAGES = [
    "mail-gem/multi_charset/japanese.eml",
    "mail-gem/multi_charset/japanese_attachment.eml",
    "mail-gem/multi_charset/japanese_iso_2022.eml",
    "mail-gem/plain_emails/raw_email_with_partially_quoted_subject.eml",
    "mail-gem/rfc2822/example14.eml",
    "examples/mail/order-01.eml",
    "examples/mail/order-02.eml",
    "examples/mail/order-03.eml",
    "examples/mail/order-04.eml",
    "examples/mail/order-05.eml",
]
REPO = __import__("os").path.abspath(__file__ + "/../../../../..")

corpus = sys.argv[1] if len(sys.argv) > 1 else f"{REPO}/tests/data/corpus"
for rel in MESSAGES:
    base = REPO if rel.startswith("examples/") else corpus
    m = email.message_from_bytes(open(f"{base}/{rel}", "rb").read(), policy=policy.default)
    out = [f"file: {rel}", f"subject: {m['subject']}"]
    addresses = m["from"].addresses
    out.append(f"from-name: {addresses[0].display_name if addresses else ''}")
    for part in m.walk():
        name = part.get_filename()
        if name:
            out.append(f"attachment: {name}")
    body = m.get_body(preferencelist=("plain", "html"))
    out.append("body:")
    out.extend(body.get_content().replace("\r\n", "\n").rstrip("\n").split("\n"))
    name = rel.rsplit("/", 1)[1].replace(".eml", ".txt")
    with open(name, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
