#!/usr/bin/python3
"""A local mail server for the cancellation notices: SMTP with implicit TLS
(as on port 465) and a login, on 127.0.0.1, built on Debian's
python3-aiosmtpd. Used by the tests and by the demo.

  smtp-server.py --dir DIR [--port N] [--user U] [--password P]
                 [--cert FILE --key FILE] [--hang]

Without --cert, DIR/cert.pem and DIR/key.pem are made once with openssl
(self-signed, for 127.0.0.1); the program trusts that certificate through
CERTIFICADOS in the [EMAIL] section of Admin.ini. DIR/email.ini holds that
section for this server. Every message received is kept as
DIR/messages/NNN.eml, with NNN.json beside it: envelope, decoded headers
and the decoded text of each part. --hang accepts connections and never
answers (a server that hangs). Prints "ready PORT" once it listens.
"""
import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import subprocess
import sys
import warnings

# A login over the implicit-TLS link is what the notices use; aiosmtpd only
# sees that STARTTLS is not required and warns.
warnings.filterwarnings("ignore", category=UserWarning)
logging.getLogger("mail.log").setLevel(logging.ERROR)

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def make_certificate(cert, key):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
         "-out", cert, "-days", "3650", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Keeper:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.count = len([f for f in os.listdir(folder) if f.endswith(".json")])

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%03d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            parts.append({"type": part.get_content_type(),
                          "charset": part.get_content_charset(),
                          "text": part.get_content()})
        info = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                "from": str(msg["from"]), "to": str(msg["to"]),
                "subject": str(msg["subject"]), "content_type": msg.get_content_type(),
                "parts": parts}
        # Written whole, then renamed: a reader never sees half a file.
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False, indent=1)
        os.replace(base + ".tmp", base + ".json")
        print("received %s.eml for %s" % (base, ", ".join(envelope.rcpt_tos)), flush=True)
        return "250 Message accepted for delivery"


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        self.transport = transport  # kept open, never answered


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dir", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--user", default="avisos@loja.local")
    ap.add_argument("--password", default="senha-de-teste")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--hang", action="store_true")
    a = ap.parse_args()

    import ssl
    os.makedirs(a.dir, exist_ok=True)
    cert = a.cert or os.path.join(a.dir, "cert.pem")
    key = a.key or os.path.join(a.dir, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        make_certificate(cert, key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == a.user
              and auth_data.password.decode() == a.password)
        return AuthResult(success=ok, handled=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if a.hang:
        server = loop.run_until_complete(loop.create_server(Silent, "127.0.0.1", a.port))
    else:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert, key)
        keeper = Keeper(os.path.join(a.dir, "messages"))
        server = loop.run_until_complete(loop.create_server(
            lambda: SMTP(keeper, hostname="localhost", authenticator=authenticate,
                         auth_required=True, auth_require_tls=False),
            "127.0.0.1", a.port, ssl=ctx))
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(a.dir, "email.ini"), "w", encoding="utf-8") as f:
        f.write("[EMAIL]\nSERVIDOR=127.0.0.1\nPORTA=%d\nUSUARIO=%s\nSENHA=%s\n"
                "REMETENTE=%s\nNOMEREMETENTE=Loja Demonstração\n"
                "DESTINATARIO=gerencia@loja.local\nNOMEDESTINATARIO=Gerência da Loja\n"
                "CERTIFICADOS=%s\n" % (port, a.user, a.password, a.user, os.path.abspath(cert)))
    print("ready %d" % port, flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
