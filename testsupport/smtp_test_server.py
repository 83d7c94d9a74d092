#!/usr/bin/python3
"""A throw-away SMTP server for the mail tests (aiosmtpd).

Listens on 127.0.0.1 on a port the system picks, prints "PORT <n>" once it
accepts connections, and stores every message it receives in --out as
<n>.eml (the bytes as received), <n>.json (envelope and the message as a
standard mail parser reads it) and <n>.att<i> (each attachment's bytes).
Runs until stdin closes or it is terminated.
"""
import argparse
import asyncio
import email
import email.policy
import hashlib
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult


class Store:
    def __init__(self, out):
        self.out = out
        self.count = 0
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data.login.decode() if session.authenticated else "",
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "cc": str(msg["Cc"] or ""),
            "reply_to": str(msg["Reply-To"]),
            "subject": str(msg["Subject"]),
            "date": str(msg["Date"]),
            "body": body.get_content() if body is not None else "",
            "attachments": [],
        }
        for i, part in enumerate(msg.iter_attachments()):
            data = part.get_payload(decode=True)
            with open("%s.att%d" % (base, i), "wb") as f:
                f.write(data)
            info["attachments"].append({"filename": part.get_filename(), "size": len(data),
                                        "sha256": hashlib.sha256(data).hexdigest()})
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", choices=["starttls", "implicit", "plain"], default="starttls")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    a = p.parse_args()

    context = None
    if a.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    store = Store(a.out)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login.decode() == a.user and auth_data.password.decode() == a.password
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def factory():
        kwargs = dict(enable_SMTPUTF8=False, decode_data=False)
        if a.user:
            kwargs.update(authenticator=authenticator, auth_require_tls=False)
        if a.mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        return SMTP(store, **kwargs)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0, ssl=context if a.mode == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    def watch_stdin():
        while sys.stdin.buffer.read1(4096):
            pass
        loop.call_soon_threadsafe(loop.stop)
    threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
