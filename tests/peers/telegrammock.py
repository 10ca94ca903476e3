#!/usr/bin/python3
"""Mock of the cloud's device-to-Telegram service.

Serves every path of the service under three base paths, "/ep0", "/ep1" and
"/ep2", which stand for the default endpoint and the two numbered ones
(point the hub's endpoint URLs at https://127.0.0.1:PORT/epN). Checks the
headers each call must carry, the time token of the bearer-token request
and the bearer token of the authorised calls, and answers like the service.
The issued authentication texts and bearer tokens, the associated users and
the configuration live in the --state file (a test may write it between
requests). See peerbase.py for the script and the record.
"""
import asyncio
import json
import os
import secrets
import ssl
import subprocess
import sys
import tempfile

from aiohttp import web

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerbase  # noqa: E402
import testca  # noqa: E402
from peerbase import json_reply, time_token_matches  # noqa: E402

BASES = ("/ep0", "/ep1", "/ep2")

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
        return state

    def save(self, state):
        temporary = self.args.state + ".tmp"
        with open(temporary, "w") as out:
            json.dump(state, out)
        os.rename(temporary, self.args.state)

    @staticmethod
    def check_headers(request, path, problems):
        for name in HEADERS[path]:
            value = request.headers.get(name)
            if value is None:
                problems.append("missing header " + name)
            elif value == "" and name not in MAY_BE_EMPTY:
                problems.append("empty header " + name)
        if request.method != "POST":
            problems.append("method " + request.method)
        if "authorization" in {name.lower() for name in request.headers}:
            problems.append("authorization header")

    @staticmethod
    def check_body(body, problems, entries):
        try:
            value = json.loads(body)
        except ValueError:
            problems.append("body not JSON")
            return
        if entries:
            if not isinstance(value, list) or not all(
                    isinstance(e, dict) and sorted(e) == ["desc", "name", "type", "value"]
                    and all(isinstance(v, str) for v in e.values()) for e in value):
                problems.append("body not an entry array")
        elif value != {}:
            problems.append("body not {}")

    def bearer_ok(self, request, state, problems):
        if request.headers.get("bearerToken", "") not in state["tokens"]:
            problems.append("bearer token")
            return False
        return True

    def handler(self, path):
        async def handle(request, body, problems):
            self.check_headers(request, path, problems)
            entries = path in ("/device/oauth/updateInteractive", "/device/oauth/webHook",
                               "/device/oauth/telegramChannel")
            self.check_body(body, problems, entries)
            state = self.load()
            try:
                return self.answer(path, request, state, problems)
            finally:
                self.save(state)
        return handle

    def answer(self, path, request, state, problems):
        headers = request.headers
        if path == "/device/getBearerToken":
            if headers.get("cipherType") != "SHA-256":
                problems.append("cipherType")
            if not state["authen"] or not time_token_matches(
                    state["authen"], headers.get("syncUnixTimeDivisor"), headers.get("authenticationCode", "")):
                problems.append("time token")
                return code(5, "Invalid authentication")
            token = "bt-" + secrets.token_hex(20)
            state["tokens"].append(token)
            return code(1, token)
        if path == "/device/register":
            if headers.get("cipherType") != "AES-128":
                problems.append("cipherType")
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
                 reads; "huge-chunk": this many bytes as one single chunk.
    and --certificate serves a chain of the trusted test authority that is
    expired or names another host."""

    async def _scripted(self, request, reply):
        if "trickle" in reply:
            return await self._trickle(request, reply)
        if "chunked" in reply:
            return await self._chunked(request, reply, int(reply["chunked"]), int(reply.get("chunk", 65536)))
        if "huge-chunk" in reply:
            size = int(reply["huge-chunk"])
            return await self._chunked(request, reply, size, size)
        return await super()._scripted(request, reply)

    @staticmethod
    async def _trickle(request, reply):
        body = reply["trickle"]
        data = (body if isinstance(body, str) else json.dumps(body)).encode()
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
            block = b"x" * 65536
            sent = 0
            transport.write(b"%x\r\n" % size)
            while sent < size and not transport.is_closing():
                part = min(len(block), size - sent)
                transport.write(block[:part])
                sent += part
                while transport.get_write_buffer_size() > (1 << 20) and not transport.is_closing():
                    await asyncio.sleep(0.01)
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
        if not self.args.certificate:
            return super()._ssl_context()
        testca.make(self.args.certdir)
        key, cert = make_bad_server_certificate(self.args.certdir, self.args.certificate)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        return context


def make_bad_server_certificate(folder, kind):
    """A server certificate of the trusted test authority that the hub must
    still refuse: "expired" (its validity ended a day ago) or "othername"
    (valid, but for the host other.example only)."""
    stem = kind + "-server"
    key = os.path.join(folder, stem + ".key")
    cert = os.path.join(folder, stem + ".pem")
    if os.path.exists(cert):
        return key, cert
    names = "DNS:other.example" if kind == "othername" else "IP:127.0.0.1,IP:::1,DNS:localhost"
    days = "-1" if kind == "expired" else "2"
    with tempfile.TemporaryDirectory() as scratch:
        csr = os.path.join(scratch, "server.csr")
        ext = os.path.join(scratch, "ext.cnf")
        with open(ext, "w") as out:
            out.write("subjectAltName=" + names + "\nextendedKeyUsage=serverAuth\n")
        run = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", key, "-out", csr, "-subj", "/CN=" + ("other.example" if kind == "othername"
                                                                         else "localhost")], **run)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", os.path.join(folder, "ca.pem"),
                        "-CAkey", os.path.join(folder, "ca-key.pem"), "-set_serial", str(secrets.randbits(63)),
                        "-out", cert + ".tmp", "-days", days, "-extfile", ext], **run)
    os.rename(cert + ".tmp", cert)
    return key, cert


def main():
    parser = peerbase.base_arguments(__doc__)
    parser.add_argument("--state", required=True)
    parser.add_argument("--authen", default="", help="authentication text known from the start")
    parser.add_argument("--certificate", choices=["expired", "othername"],
                        help="serve a certificate of the trusted authority that is expired or for another host")
    args = parser.parse_args()
    service = Service(args)
    handlers = {}
    for base in BASES:
        for path in HEADERS:
            handlers[base + path] = service.handler(path)
    HostilePeer(args, handlers).run()


if __name__ == "__main__":
    main()
