"""Building blocks of the test peers: an HTTPS server on loopback with a test
certificate, scripted replies per path, and a record of every request.

A test steers a peer through two files:

- the script (JSON), read again whenever it changes: {"<path>": [reply, ...]}
  or {"<path>": reply}. A list is used up one reply per request; once it is
  used up (and for paths it does not name) the peer's own handler answers.
  The key "*" applies to every path. A reply is an object with any of
    "status" (HTTP status, 200), "body" (text, or any JSON value, which is
    sent as JSON), "headers" (object), "delay" (seconds before answering),
    "until" (a file: no answer before it exists, at most an hour),
    "drop" (true: close the connection without an answer),
    "hang" (true: send the headers and part of the body, then never end),
    "size" (a body of this many bytes of "x"),
    "raw" (text sent as it is instead of a reply, then the connection is cut
    without a TLS close: a reply broken off by the network),
    "keep" (true: not used up; it answers every later request of its path).
  The key "$stall" names a file: a request that comes while the script holds
  it waits, before it is matched to a reply, until the file exists (a peer
  too slow for the hub's time-out).
- cases: a request whose path starts with a segment "case-<tag>" (the hub's
  URL carries it) is handled as the path without it and takes replies only
  from the script's key "/case-<tag><path>": a request of an earlier case
  that comes late takes none of a later case's replies. A peer may take the
  tag from elsewhere in the request too (Peer._case_of).
- the record (JSON lines), one line per request: {"n", "port", "method",
  "path", "headers", "body", "problems", "sni"} and "case" for a tagged
  request; "problems" lists what the peer's own checks found wrong with the
  request (empty when it was as expected); "sni" is the server name the
  client's TLS handshake named (null when it named none, and over plain HTTP).

The peer writes its port into --port-file once it listens.
"""
import argparse
import asyncio
import hashlib
import json
import os
import re
import socket
import ssl
import sys
import time

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402


def base_arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--certdir", required=True, help="made with testca.py when empty")
    parser.add_argument("--rogue", action="store_true", help="serve a certificate of an untrusted CA")
    parser.add_argument("--plain", action="store_true", help="HTTP without TLS")
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    return parser


def time_token(secret, divisor, slot=None):
    """Lower-case hex SHA-256 of the secret followed by the time slot."""
    if slot is None:
        slot = int(time.time()) // divisor
    return hashlib.sha256((secret + str(slot)).encode()).hexdigest()


# A request made just before a window ended may arrive just after.
IN_FLIGHT_SECONDS = 5


def time_token_matches(secret, divisor_text, token, expected_divisor=None):
    """True when token is the time token of the current window. The divisor
    the hub sent must be expected_divisor (the hub's stored setting) when one
    is given. The previous window is only taken for a request that was in
    flight when it ended."""
    try:
        divisor = int(divisor_text)
    except (TypeError, ValueError):
        return False
    if divisor <= 0 or (expected_divisor is not None and divisor != expected_divisor):
        return False
    now = int(time.time())
    slot = now // divisor
    if token == time_token(secret, divisor, slot):
        return True
    return now - slot * divisor < IN_FLIGHT_SECONDS and token == time_token(secret, divisor, slot - 1)


CASE_PATH = re.compile(r"^/(case-[A-Za-z0-9-]+)(/.*)$")


async def wait_for_file(path):
    """Until path exists, at most an hour."""
    for _ in range(36000):
        if os.path.exists(path):
            return
        await asyncio.sleep(0.1)


class Script:
    def __init__(self, path):
        self._path = path
        self._stamp = None
        self._replies = {}
        self._stall = None

    def _reload(self):
        try:
            stat = os.stat(self._path)
            stamp = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
        except FileNotFoundError:
            stamp = None
        if stamp == self._stamp:
            return
        self._stamp = stamp
        self._replies = {}
        self._stall = None
        if stamp is None:
            return
        try:
            with open(self._path) as source:
                data = json.load(source)
        except (OSError, ValueError) as error:
            print("script not read:", error, file=sys.stderr)
            return
        self._stall = data.pop("$stall", None)
        for path, replies in data.items():
            self._replies[path] = list(replies) if isinstance(replies, list) else [replies]

    def stall(self):
        """The file of "$stall", or None."""
        self._reload()
        return self._stall

    def take(self, path, case=None):
        """The next scripted reply for path (of case), or None."""
        self._reload()
        for key in ("/" + case + path,) if case else (path, "*"):
            queue = self._replies.get(key)
            if queue:
                return queue[0] if queue[0].get("keep") else queue.pop(0)
        return None


class Peer:
    """An HTTPS peer: handlers maps a path to a coroutine (request, body,
    problems) -> web response; a path without handler answers 404."""

    def __init__(self, args, handlers):
        self.args = args
        self.handlers = handlers
        self.script = Script(args.script)
        self.count = 0
        self.port = None

    def _record(self, request, body, problems, case=None):
        self.count += 1
        line = {
            "n": self.count,
            "port": self.port,
            "method": request.method,
            "path": request.path,
            "headers": {name: value for name, value in request.headers.items()},
            "body": body,
            "problems": problems,
            "sni": getattr(request.get_extra_info("ssl_object"), "sni", None),
        }
        if case:
            line["case"] = case
        with open(self.args.record, "a") as out:
            out.write(json.dumps(line) + "\n")

    async def _scripted(self, request, reply):
        if reply.get("delay"):
            await asyncio.sleep(float(reply["delay"]))
        if reply.get("until"):
            await wait_for_file(reply["until"])
        if reply.get("drop"):
            request.transport.close()
            raise asyncio.CancelledError()
        if "raw" in reply:
            transport = request.transport
            transport.write(reply["raw"].encode())
            # The write went to the socket at once; a shutdown below TLS
            # ends the stream without close_notify.
            transport.get_extra_info("socket").shutdown(socket.SHUT_RDWR)
            transport.abort()
            raise asyncio.CancelledError()
        headers = dict(reply.get("headers", {}))
        status = int(reply.get("status", 200))
        if reply.get("hang"):
            response = web.StreamResponse(status=status, headers=headers)
            response.content_length = 1 << 20
            await response.prepare(request)
            await response.write(b"{\"returnCode\": ")
            await asyncio.sleep(3600)
            return response
        if "size" in reply:
            return web.Response(status=status, body=b"x" * int(reply["size"]), headers=headers)
        body = reply.get("body", "")
        if not isinstance(body, str):
            body = json.dumps(body)
            headers.setdefault("Content-Type", "application/json")
        return web.Response(status=status, text=body, headers=headers)

    def _case_of(self, request):
        """The request's case tag (or None) and the request without it."""
        tagged = CASE_PATH.match(request.path)
        if tagged:
            return tagged.group(1), request.clone(rel_url=request.rel_url.with_path(tagged.group(2)))
        return None, request

    async def _handle(self, request):
        case, request = self._case_of(request)
        stall = self.script.stall()
        raw = await request.read()
        body = raw.decode("utf-8", errors="replace")
        if stall:
            # A slow peer handles the request even when the hub gave up on it.
            return await asyncio.shield(self._answer(request, body, case, stall))
        return await self._answer(request, body, case)

    async def _answer(self, request, body, case, stall=None):
        if stall:
            await wait_for_file(stall)
        problems = []
        handler = self.handlers.get(request.path)
        reply = self.script.take(request.path, case)
        if handler is not None:
            # The peer's own checks run for scripted requests too.
            response = await handler(request, body, problems)
        else:
            problems.append("unknown path")
            response = web.Response(status=404, text="")
        self._record(request, body, problems, case)
        if reply is not None:
            return await self._scripted(request, reply)
        return response

    def _ssl_context(self):
        if self.args.plain:
            return None
        testca.make(self.args.certdir)
        stem = "rogue-server" if self.args.rogue else "server"
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(self.args.certdir, stem + ".pem"),
                                os.path.join(self.args.certdir, stem + ".key"))
        return context

    async def _serve(self):
        app = web.Application(client_max_size=8 << 20)
        app.router.add_route("*", "/{tail:.*}", self._handle)
        runner = web.AppRunner(app, access_log=None)
        await runner.setup()
        host = getattr(self.args, "host", "127.0.0.1")
        context = self._ssl_context()
        if context is not None:
            context.sni_callback = _note_server_name
        site = web.TCPSite(runner, host, self.args.port, ssl_context=context)
        await start_site(site, self.args.port)
        self.port = site._server.sockets[0].getsockname()[1]
        if getattr(self.args, "own_url", None) == "":
            scheme = "http" if self.args.plain else "https"
            self.args.own_url = "%s://%s:%d" % (scheme, "[%s]" % host if ":" in host else host, self.port)
        temporary = self.args.port_file + ".tmp"
        with open(temporary, "w") as out:
            out.write(str(self.port))
        os.rename(temporary, self.args.port_file)
        await asyncio.Event().wait()

    def run(self):
        try:
            asyncio.run(self._serve())
        except KeyboardInterrupt:
            pass


def _note_server_name(connection, name, _context):
    """Keeps the name the client's handshake named on its connection."""
    connection.sni = name


async def start_site(site, port):
    """Starts listening; a port that cannot be had (taken, say) ends the
    peer with one line that names it."""
    try:
        await site.start()
    except OSError as error:
        raise SystemExit("%s: cannot listen on port %d: %s"
                         % (os.path.basename(sys.argv[0]), port, error.strerror or error))


def json_reply(data, status=200):
    return web.Response(status=status, text=json.dumps(data), content_type="application/json")
