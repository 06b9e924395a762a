"""An SMTP server on loopback for the tests that send mail (aiosmtpd).

Started by the test fixture with /usr/bin/python3. Prints "PORT <n>" once it listens, then serves until
its standard input closes. Every mail it accepts is written into the folder given by --out as
<n>.eml (the bytes as received) and <n>.json: what Python's email package reads from it.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def summary(data, envelope, session):
    msg = email.message_from_bytes(data, policy=email.policy.default)

    def addresses(name):
        header = msg.get(name)
        if header is None:
            return []
        return [[a.display_name, a.addr_spec] for a in header.addresses]

    text = msg if not msg.is_multipart() else next(p for p in msg.walk() if p.get_content_type() == "text/plain")
    attachments = []
    for part in msg.iter_attachments() if msg.is_multipart() else []:
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
        })
    return {
        "mail_from": envelope.mail_from,
        "rcpt_tos": envelope.rcpt_tos,
        "login": session.login_data.decode("utf-8") if session.login_data else None,
        "tls": session.ssl is not None,
        "header_names": list(msg.keys()),
        "headers": {k.lower(): str(v) for k, v in msg.items()},
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from": addresses("from"),
        "to": addresses("to"),
        "cc": addresses("cc"),
        "x_mailer": msg["x-mailer"],
        "charset": text.get_content_charset(),
        "body": text.get_content(),
        "attachments": attachments,
        "defects": [str(d) for d in msg.defects] + [str(d) for p in msg.walk() for d in p.defects],
    }


class Handler:
    def __init__(self, out, silent):
        self.out = out
        self.silent = silent
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.silent:
            await asyncio.sleep(3600)
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(summary(envelope.original_content, envelope, session), f, ensure_ascii=False)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--auth-without-tls", action="store_true", help="offer AUTH on a plain connection")
    p.add_argument("--silent", action="store_true", help="never answer the end of a mail")
    a = p.parse_args()

    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and a.user is not None
              and data.login.decode() == a.user and data.password.decode() == a.password)
        # Not handled: a refusal is answered with 535.
        return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    port = free_port()
    kwargs = dict(tls_context=context, authenticator=authenticator,
                  auth_require_tls=not a.auth_without_tls, decode_data=False)
    controller = Controller(Handler(a.out, a.silent), hostname="127.0.0.1", port=port,
                            server_kwargs=kwargs, ready_timeout=30)
    controller.start()
    print("PORT", port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
