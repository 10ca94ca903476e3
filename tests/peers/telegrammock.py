#!/usr/bin/python3
"""Mock of the cloud's device-to-Telegram service.

Serves every path of the service under three base paths, "/ep0", "/ep1" and
"/ep2", which stand for the default endpoint and the two numbered ones
(point the hub's endpoint URLs at https://127.0.0.1:PORT/epN). Checks the
headers each call must carry (and that it carries no other of the service's
headers), the content type and bodies ("{}", or a compact entry array in the
form the hub's JSON library writes, with the entries each call may carry),
the hardware blob, the time token of the bearer-token request (hashed with the
divisor of the state, the hub's item 216) and the bearer token of the
authorised calls (only the latest one issued). A malformed request is
answered with status 400, refused credentials with the service's return
codes. The issued authentication texts and bearer tokens, the associated
users, the divisor and the configuration live in the --state file (a test may
write it between requests). See peerbase.py for the script and the record.
Besides a path segment, a bearerToken header that ends with "/case-<tag>"
(the hub reads its token for each request) tags a request's case: the hub
reads its endpoint URL once at its start, so within one run of it the token
tells the cases apart.
"""
import asyncio
import base64
import binascii
import http
import json
import os
import re
import secrets
import ssl
import subprocess
import sys
import tempfile
import warnings

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerbase  # noqa: E402
import testca  # noqa: E402
from peerbase import json_reply, time_token_matches  # noqa: E402

BASES = ("/ep0", "/ep1", "/ep2")
TLS_ONLY = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1}
CASE_TOKEN = re.compile(r"^.+/(case-[A-Za-z0-9-]+)$")

HEADERS = {
    "/device/getBearerToken": ["deviceID", "authenticationCode", "cipherType", "syncUnixTimeDivisor"],
    "/device/register": ["deviceID", "deviceType", "tokenId", "telegramId", "emailID", "cipherType",
                         "hblob", "softwareVersion", "hwSubscription"],
    "/device/oauth/addUser": ["bearerToken", "tokenId", "deviceID", "telegramId"],
    "/device/oauth/removeUser": ["bearerToken", "deviceID", "telegramId"],
    "/device/unregister": ["bearerToken", "deviceID", "telegramId"],
    "/device/oauth/getAssociatedUserTokens": ["deviceID", "bearerToken"],
    "/device/oauth/getConfigures": ["deviceID", "bearerToken"],
    "/device/oauth/updateInteractive": ["deviceID", "bearerToken"],
    "/device/oauth/webHook": ["deviceID", "bearerToken"],
    "/device/oauth/telegramChannel": ["deviceID", "bearerToken"],
}
# Headers that may be empty (an account without e-mail, a short hardware id).
MAY_BE_EMPTY = {"emailID", "hblob"}
# Fixed header values.
FIXED_HEADERS = {
    "/device/getBearerToken": {"cipherType": "SHA-256"},
    "/device/register": {"cipherType": "AES-128", "softwareVersion": "1.0.0"},
}
# Headers of the HTTP exchange itself; any other header must be one of the
# path's row.
TRANSPORT_HEADERS = {"host", "content-length", "content-type", "user-agent", "connection", "accept",
                     "accept-encoding"}

ENTRY_PATHS = ("/device/oauth/updateInteractive", "/device/oauth/webHook", "/device/oauth/telegramChannel")
# A poll's entries in the order they are sent, with their types; the first
# two are always there.
POLL_ENTRIES = [("jsonTimestamp", "int"), ("jsonHttpdConfig", "base64/json"), ("jsonM2M", "string"),
                ("md5Wifi", "string"), ("privateIpv4", "string"), ("jsonWeatherForecast", "int"),
                ("jsonWeatherGPS", "base64/json"), ("jsonGPS", "base64/json"),
                ("jsonButtons", "base64/json"), ("jsonSensors", "base64/json")]
# Requests, notices and reports go to the interactive path as one entry.
SINGLE_ENTRIES = {"jsonEmail", "jsonSMS", "jsonNotifications", "jsonReportExcel", "jsonReportPdf",
                  "jsonReportImage"}
HOOK_DATA = {"jsonSensors", "jsonSwitchs", "jsonFarming"}
# Entries whose value is the base64 of JSON text the hub writes itself.
OWN_JSON = {"jsonHttpdConfig", "jsonButtons", "jsonSensors", "jsonSwitchs", "jsonFarming", "jsonReportExcel",
            "jsonReportPdf", "jsonReportImage"}
ENTRY_KEYS = ["desc", "name", "type", "value"]


def code(value, name="Ok"):
    return json_reply({"returnCode": value, "returnCodeName": name})


class Service:
    def __init__(self, args):
        self.args = args

    def load(self):
        try:
            with open(self.args.state) as source:
                state = json.load(source)
        except (OSError, ValueError):
            state = {}
        state.setdefault("authen", self.args.authen)
        state.setdefault("tokens", [])
        state.setdefault("users", [])
        state.setdefault("configures", [{"name": "returnCode", "desc": "", "type": "int", "value": "1"}])
        state.setdefault("divisor", self.args.divisor)
        return state

    def save(self, state):
        temporary = self.args.state + ".tmp"
        with open(temporary, "w") as out:
            json.dump(state, out)
        os.rename(temporary, self.args.state)

    @staticmethod
    def check_headers(request, path, problems):
        row = HEADERS[path]
        for name in row:
            values = request.headers.getall(name, [])
            if not values:
                problems.append("missing header " + name)
            elif len(values) > 1:
                problems.append("header %s %d times" % (name, len(values)))
            elif values[0] == "" and name not in MAY_BE_EMPTY:
                problems.append("empty header " + name)
        allowed = {name.lower() for name in row} | TRANSPORT_HEADERS
        for name in request.headers:
            if name.lower() not in allowed:
                problems.append("header not of this call: " + name)
        for name, value in FIXED_HEADERS.get(path, {}).items():
            if name in request.headers and request.headers[name] != value:
                problems.append("header %s is %r, expected %r" % (name, request.headers[name], value))
        if path == "/device/register":
            # The blob is empty only for a hardware id shorter than 32 characters.
            blob = request.headers.get("hblob", "")
            if len(request.headers.get("deviceID", "")) >= 32:
                if not re.fullmatch("[0-9a-f]{64}", blob):
                    problems.append("hblob %r is not 64 hex digits" % blob)
            elif blob:
                problems.append("hblob for a short hardware id")
        if request.method != "POST":
            problems.append("method " + request.method)
        if request.headers.get("Content-Type") != "application/json":
            problems.append("content type %r" % request.headers.get("Content-Type"))

    @staticmethod
    def compact(value):
        """The text the hub's JSON library writes: no blanks, keys sorted."""
        return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False)

    @staticmethod
    def check_entry_names(path, names, problems):
        if path == "/device/oauth/telegramChannel":
            if names != ["jsonTelegramChannel"]:
                problems.append("channel entries %s" % names)
        elif path == "/device/oauth/webHook":
            if not names or names[0] != "jsonWebHook" or len(names) > 2 or (
                    len(names) == 2 and names[1] not in HOOK_DATA):
                problems.append("web hook entries %s" % names)
        elif len(names) == 1 and names[0] in SINGLE_ENTRIES:
            pass
        else:
            order = [name for name, _ in POLL_ENTRIES]
            if names[:2] != order[:2] or any(n not in order for n in names) or [
                    n for n in order if n in names] != names or len(set(names)) != len(names):
                problems.append("poll entries %s" % names)

    @classmethod
    def check_entries(cls, path, body, value, problems):
        if not isinstance(value, list) or not all(
                isinstance(e, dict) and sorted(e) == ENTRY_KEYS and all(isinstance(v, str) for v in e.values())
                for e in value):
            problems.append("body not an entry array")
            return
        if body != cls.compact(value):
            problems.append("body not compact or not in key order")
        types = dict(POLL_ENTRIES)
        for e in value:
            name = e["name"]
            if e["desc"] != "":
                problems.append("desc of %s not empty" % name)
            expected = types.get(name, "base64/json") if path.endswith("updateInteractive") else "base64/json"
            if e["type"] != expected:
                problems.append("type of %s is %r, expected %r" % (name, e["type"], expected))
            if name == "jsonTimestamp" and not re.fullmatch("-?[0-9]+", e["value"]):
                problems.append("jsonTimestamp %r" % e["value"])
            if name in OWN_JSON:
                try:
                    text = base64.b64decode(e["value"], validate=True).decode("utf-8")
                    if text != cls.compact(json.loads(text)):
                        problems.append("%s not compact JSON" % name)
                except (binascii.Error, UnicodeDecodeError, ValueError):
                    problems.append("%s not base64 of JSON" % name)
        cls.check_entry_names(path, [e["name"] for e in value], problems)

    @classmethod
    def check_body(cls, path, body, problems):
        if path not in ENTRY_PATHS:
            if body != "{}":
                problems.append("body %r, expected {}" % body[:80])
            return
        try:
            value = json.loads(body)
        except ValueError:
            problems.append("body not JSON")
            return
        cls.check_entries(path, body, value, problems)

    def bearer_ok(self, request, state, problems):
        # Only the latest token issued is good.
        if not state["tokens"] or request.headers.get("bearerToken", "") != state["tokens"][-1]:
            problems.append("bearer token")
            return False
        return True

    def handler(self, path):
        async def handle(request, body, problems):
            try:
                self.check_headers(request, path, problems)
                self.check_body(path, body, problems)
                if problems:
                    return json_reply({"returnCode": 400, "returnCodeName": "Bad request"}, status=400)
                state = self.load()
                try:
                    return self.answer(path, request, state, problems)
                finally:
                    self.save(state)
            except Exception as failure:  # a fault of the mock itself
                problems.append("mock failure: %r" % failure)
                return json_reply({"returnCode": 500, "returnCodeName": "Internal error"}, status=500)
        return handle

    def answer(self, path, request, state, problems):
        headers = request.headers
        if path == "/device/getBearerToken":
            if not state["authen"] or not time_token_matches(
                    state["authen"], headers.get("syncUnixTimeDivisor"), headers.get("authenticationCode", ""),
                    state["divisor"]):
                problems.append("time token")
                return code(5, "Invalid authentication")
            token = "bt-" + secrets.token_hex(20)
            state["tokens"].append(token)
            return code(1, token)
        if path == "/device/register":
            state["authen"] = "au-" + secrets.token_hex(20)
            user = headers.get("telegramId", "")
            if user and not any(u["userId"] == user for u in state["users"]):
                state["users"].append({"userId": user, "name": "Owner of the hub", "role": "Owner"})
            return code(1, state["authen"])
        if not self.bearer_ok(request, state, problems):
            return code(3, "Invalid token")
        user = headers.get("telegramId", "")
        if path == "/device/oauth/addUser":
            if not any(u["userId"] == user for u in state["users"]):
                state["users"].append({"userId": user, "name": "User " + user, "role": "User"})
            return code(1)
        if path == "/device/oauth/removeUser":
            state["users"] = [u for u in state["users"] if u["userId"] != user]
            return code(1)
        if path == "/device/unregister":
            state["users"] = []
            state["tokens"] = []
            state["authen"] = ""
            return code(1)
        if path == "/device/oauth/getAssociatedUserTokens":
            return json_reply(state["users"])
        if path == "/device/oauth/getConfigures":
            return json_reply(state["configures"])
        if path == "/device/oauth/updateInteractive":
            return json_reply([])
        return code(1)


class HostilePeer(peerbase.Peer):
    """The peer with hostile replies besides the scripted ones of peerbase:
    a reply object may also hold
      "trickle": a body (text, or JSON) sent one byte every "interval" seconds
                 (0.5), each byte a chunk of its own (chunked transfer
                 encoding: every chunk is progress to the client);
      "chunked": a body of this many bytes of "x" in chunked transfer encoding,
                 in chunks of "chunk" bytes (65536), sent as fast as the hub
                 reads; "huge-chunk": this many bytes as one single chunk;
      "huge-head": a reply head with one header line of this many bytes,
                 then a short valid body, sent as fast as the hub reads;
      "chunk-extension": the body "[]" as one chunk whose size line carries
                 a chunk extension of this many bytes;
      "close-delimited": a body (text, or JSON) sent after a head without a
                 length or chunking, ended by closing the connection.
    A "trickle" reply waits "delay" seconds (0) before its head.
    With --plain it serves http (each of these too); --chunked sends every
    other reply, the service's own ones too, in chunked transfer encoding
    instead of with a Content-Length; --host names the loopback address it
    listens on (127.0.0.1, or ::1); --certificate serves a chain of the
    trusted test authority that is expired or names another host, or a
    self-signed certificate; --tls-only speaks only the TLS version given,
    1.0 or 1.1 (with the trusted chain)."""

    def _case_of(self, request):
        case, request = super()._case_of(request)
        tagged = CASE_TOKEN.match(request.headers.get("bearerToken", ""))
        return (case or (tagged.group(1) if tagged else None)), request

    async def _handle(self, request):
        response = await super()._handle(request)
        if self.args.chunked and type(response) is web.Response:
            response.enable_chunked_encoding()
        return response

    async def _scripted(self, request, reply):
        if "trickle" in reply:
            return await self._trickle(request, reply)
        if "chunk-extension" in reply:
            await self._chunk_extension(request, reply, int(reply["chunk-extension"]))
        if "close-delimited" in reply:
            await self._close_delimited(request, reply)
        if "chunked" in reply:
            return await self._chunked(request, reply, int(reply["chunked"]), int(reply.get("chunk", 65536)))
        if "huge-chunk" in reply:
            size = int(reply["huge-chunk"])
            return await self._chunked(request, reply, size, size)
        if "huge-head" in reply:
            await self._huge_head(request, int(reply["huge-head"]))
        return await super()._scripted(request, reply)

    @staticmethod
    async def _send_filler(transport, size):
        """size bytes of "x", no faster than the hub reads them."""
        block = b"x" * 65536
        sent = 0
        while sent < size and not transport.is_closing():
            part = min(len(block), size - sent)
            transport.write(block[:part])
            sent += part
            while transport.get_write_buffer_size() > (1 << 20) and not transport.is_closing():
                await asyncio.sleep(0.01)

    @classmethod
    async def _huge_head(cls, request, size):
        # Written on the connection itself: the server's own head writer
        # would hold the whole head in memory.
        transport = request.transport
        transport.write(b"HTTP/1.1 200 OK\r\nX-Filler: ")
        await cls._send_filler(transport, size)
        transport.write(b"\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]")
        transport.close()
        raise asyncio.CancelledError()

    @staticmethod
    def _status_line(reply):
        status = int(reply.get("status", 200))
        return b"HTTP/1.1 %d %s\r\n" % (status, http.HTTPStatus(status).phrase.encode())

    @classmethod
    async def _chunk_extension(cls, request, reply, size):
        transport = request.transport
        transport.write(cls._status_line(reply) + b"Content-Type: application/json\r\n"
                        b"Transfer-Encoding: chunked\r\n\r\n2;x=")
        await cls._send_filler(transport, size)
        transport.write(b"\r\n[]\r\n0\r\n\r\n")
        transport.close()
        raise asyncio.CancelledError()

    @classmethod
    async def _close_delimited(cls, request, reply):
        body = reply["close-delimited"]
        data = (body if isinstance(body, str) else json.dumps(body)).encode()
        transport = request.transport
        transport.write(cls._status_line(reply) + b"Content-Type: application/json\r\n"
                        b"Connection: close\r\n\r\n" + data)
        transport.close()
        raise asyncio.CancelledError()

    @staticmethod
    async def _trickle(request, reply):
        body = reply["trickle"]
        data = (body if isinstance(body, str) else json.dumps(body)).encode()
        await asyncio.sleep(float(reply.get("delay", 0)))
        response = web.StreamResponse(status=int(reply.get("status", 200)), headers=reply.get("headers", {}))
        response.enable_chunked_encoding()
        await response.prepare(request)
        try:
            for i in range(len(data)):
                await response.write(data[i:i + 1])
                await asyncio.sleep(float(reply.get("interval", 0.5)))
            await response.write_eof()
        except (ConnectionError, RuntimeError):
            pass  # the hub gave up
        return response

    @staticmethod
    async def _chunked(request, reply, size, chunk):
        response = web.StreamResponse(status=int(reply.get("status", 200)), headers=reply.get("headers", {}))
        if chunk >= size:
            # One chunk, framed here on the connection itself, so that the
            # mock need not hold it in memory.
            response.enable_chunked_encoding()
            await response.prepare(request)
            transport = request.transport
            transport.write(b"%x\r\n" % size)
            await HostilePeer._send_filler(transport, size)
            transport.close()
            return response
        response.enable_chunked_encoding()
        await response.prepare(request)
        block = b"x" * chunk
        try:
            sent = 0
            while sent < size:
                part = min(chunk, size - sent)
                await response.write(block[:part])
                sent += part
            await response.write_eof()
        except (ConnectionError, RuntimeError):
            pass
        return response

    def _ssl_context(self):
        if self.args.tls_only:
            testca.make(self.args.certdir)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            # RSA key exchange: no signature that a client's security level
            # could refuse before the protocol version.
            context.set_ciphers("AES128-SHA:@SECLEVEL=0")
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                context.minimum_version = TLS_ONLY[self.args.tls_only]
                context.maximum_version = TLS_ONLY[self.args.tls_only]
            key, cert = make_server_certificate(self.args.certdir, "rsa")
            context.load_cert_chain(cert, key)
            return context
        if not self.args.certificate:
            return super()._ssl_context()
        testca.make(self.args.certdir)
        key, cert = make_server_certificate(self.args.certdir, self.args.certificate)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        return context


def make_server_certificate(folder, kind):
    """A server certificate: of the trusted test authority "rsa" (an RSA key
    for the loopback names), or one that the hub must refuse: of the trusted
    authority "expired" (its validity ended a day ago) or "othername" (valid,
    but for the host other.example only); or "selfsigned" (for the loopback
    names, signed by its own key)."""
    stem = kind + "-server"
    key = os.path.join(folder, stem + ".key")
    cert = os.path.join(folder, stem + ".pem")
    if os.path.exists(cert):
        return key, cert
    names = "DNS:other.example" if kind == "othername" else "IP:127.0.0.1,IP:::1,DNS:localhost"
    days = "-1" if kind == "expired" else "2"
    run = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if kind == "selfsigned":
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", key, "-out", cert + ".tmp", "-days", days, "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=" + names, "-addext", "extendedKeyUsage=serverAuth"], **run)
        os.rename(cert + ".tmp", cert)
        return key, cert
    with tempfile.TemporaryDirectory() as scratch:
        csr = os.path.join(scratch, "server.csr")
        ext = os.path.join(scratch, "ext.cnf")
        with open(ext, "w") as out:
            out.write("subjectAltName=" + names + "\nextendedKeyUsage=serverAuth\n")
        algorithm = ["rsa:2048"] if kind == "rsa" else ["ec", "-pkeyopt", "ec_paramgen_curve:P-256"]
        subject = "/CN=" + ("other.example" if kind == "othername" else "localhost")
        subprocess.run(["openssl", "req", "-newkey", *algorithm, "-nodes", "-keyout", key, "-out", csr,
                        "-subj", subject], **run)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", os.path.join(folder, "ca.pem"),
                        "-CAkey", os.path.join(folder, "ca-key.pem"), "-set_serial", str(secrets.randbits(63)),
                        "-out", cert + ".tmp", "-days", days, "-extfile", ext], **run)
    os.rename(cert + ".tmp", cert)
    return key, cert


def main():
    parser = peerbase.base_arguments(__doc__)
    parser.add_argument("--state", required=True)
    parser.add_argument("--authen", default="", help="authentication text known from the start")
    parser.add_argument("--certificate", choices=["expired", "othername", "selfsigned"],
                        help="serve a certificate of the trusted authority that is expired or for another host,"
                             " or a self-signed one")
    parser.add_argument("--tls-only", choices=sorted(TLS_ONLY), help="speak only this TLS version")
    parser.add_argument("--chunked", action="store_true",
                        help="send the replies in chunked transfer encoding instead of with a Content-Length")
    parser.add_argument("--host", default="127.0.0.1", help="the loopback address to listen on")
    parser.add_argument("--divisor", type=int, default=3600,
                        help="time-token divisor expected while the state names none")
    args = parser.parse_args()
    service = Service(args)
    handlers = {}
    for base in BASES:
        for path in HEADERS:
            handlers[base + path] = service.handler(path)
    HostilePeer(args, handlers).run()


if __name__ == "__main__":
    main()
