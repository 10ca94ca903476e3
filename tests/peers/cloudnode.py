#!/usr/bin/python3
"""Mock of the cloud's node: the websocket peer of the hub's transport.

Start (Debian's /usr/bin/python3 with python3-aiohttp):

    cloudnode.py --port-file F --certdir D --script S --record R --state STATE
                 [--plain] [--rogue] [--host 127.0.0.1] [--port 0] [--node-id ID]
                 [--prefix /PATH]

--plain serves ws://, otherwise wss:// with the certificate of the test CA
made by testca.py in D (--rogue: a CA the tests do not trust). The node
writes its port into F once it listens. STATE is the cloud state file of
cloudmock.py (its "deviceId" and "nodeAccessToken" are the hub's identity),
so a node and the REST mock can share one cloud; two nodes with one state
file stand for the two endpoints.

The node accepts an upgrade on "<prefix>/<deviceId>/SHA-256/<hash>/<divisor>"
with the time-token hash of the node access token (--prefix: the path of the
endpoint's own URL, "" by default; other paths get 404). The divisor must be
the state's "divisor" (the hub's item 216, 3600 when the state names none)
clamped to 1800..43200 as the hub's store of item 216 does. The node answers
login (0x311, with returnCode "01" and a new session id; "02" and no session
when the identity or the hash is wrong) and pings (0x3FF) and acknowledges
parameter reports (0x318); it decodes the 0x5003 document they carry.

Every frame from the hub is checked against what the hub must send: the
exact text json-c writes (member order, "{ ", ", ", ": ", " }", "\\/"), the
members of the envelope, "priority" "1" and a fresh lower-case UUID
"messageID" in requests, per function id its name and its arguments (ids
"01", "02", ... in position order, names, encode types, encryption "none",
base64 values that decode); an answer to a call of the node (0x314) must
echo the call's messageID, functionName and priority, carry the session id
and, when the call had a "VESKControlMsg", the three reply arguments
("01" "success", or "02" "failure" for a call the hub refuses). Frames it cannot read are recorded and left unanswered.

Script (JSON, read again whenever the file changes):

    {"refuse": true}             answer every upgrade with HTTP 403
    {"stall": true}              accept TCP but never answer the upgrade
    {"answers": {"0x311": {...}, "0x3FF": {...}, "0x318": {...}}}
        per function id: "returnCode" (text, "01"), "sessionID" (text; a
        fresh id when absent), "noSession" (no "sessionID" argument),
        "delay" (seconds), "silent" (no answer), "close" (close cleanly
        instead of answering), "drop" (cut TCP)
    {"actions": [...]}           done once each on the open connection, in
        order: {"text": "<raw frame>"}, {"repeat": n, "text": "..."},
        {"call314": "<xml>", "messageID": "...", "repeat": n} (a 0x314 call
        carrying the XML as base64 "VESKControlMsg"; "arguments": [xml, ...]
        instead gives any number of such arguments, "functionID",
        "functionName" and "priority" (default "3") replace the call's own),
        {"close": true},
        {"drop": true}, {"size": n} (a text frame of n bytes of "x");
        "binary": true on a text, call314 or size action sends its text as
        a binary frame

Record (JSON lines, one per event): {"n", "port", "event", ...}; events
"upgrade" (path, problems), "frame" (a text from the hub: text, json,
functionID, xml for 0x318 and 0x314 answers, problems), "sent" (a text to
the hub), "closed" (code, reason). "problems" lists what the node found
wrong.
"""
import argparse
import asyncio
import base64
import json
import os
import re
import secrets
import ssl
import sys

from aiohttp import web, WSMsgType

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402
from peerbase import start_site, time_token_matches  # noqa: E402

REQUEST = "REQUEST@VESKTRANSPORT@1.0"
ARGUMENT_MEMBERS = ["argumentID", "argumentName", "argumentEncodeType", "argumentEncryptionType", "argumentValue"]
RESPONSE = "RESPONSE@VESKTRANSPORT@1.0"
MEMBERS = ["functionName", "timestamp", "sourceID", "protocolID", "signature", "sessionID", "priority",
           "desID", "messageID", "functionID", "functionArgument"]
LOGIN_ARGUMENTS = ["nodeID", "deviceID", "nodeAccessTokenHashType", "nodeAccessTokenHash", "syncUnixTimeDivisor"]
# What the hub sends per function id: its name and its arguments (name,
# encode type) in position order; None: "functionArgument" is null.
REQUESTS = {
    "0x311": ("deviceLoginNode", [(name, "none") for name in LOGIN_ARGUMENTS]),
    "0x3FF": ("", None),
    "0x318": ("deviceSendToNodeVESKControlSynMsg", [("VESKControlMsg", "base64")]),
}
ANSWER_ARGUMENTS = [("returnCode", "none"), ("returnCodeName", "none"), ("VESKControlResMsg", "base64")]
CALL_PRIORITY = "3"
MESSAGE_ID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\Z")
DIVISOR_MIN = 1800
DIVISOR_MAX = 43200
DIVISOR_DEFAULT = 3600


# ---- what the hub's JSON library writes -----------------------------------

def jsonc_string(text):
    """A string as json-c 0.16 writes it: "/" escaped, control characters as
    \\u00xx in lower case, everything else as it is."""
    escapes = {'"': '\\"', "\\": "\\\\", "/": "\\/", "\b": "\\b", "\f": "\\f", "\n": "\\n",
               "\r": "\\r", "\t": "\\t"}
    out = []
    for char in text:
        if char in escapes:
            out.append(escapes[char])
        elif ord(char) < 0x20:
            out.append("\\u%04x" % ord(char))
        else:
            out.append(char)
    return '"' + "".join(out) + '"'


def jsonc_text(value):
    """The text json-c writes for a value in its default (spaced) form."""
    if isinstance(value, dict):
        if not value:
            return "{ }"
        return "{ " + ", ".join(jsonc_string(k) + ": " + jsonc_text(v) for k, v in value.items()) + " }"
    if isinstance(value, list):
        if not value:
            return "[ ]"
        return "[ " + ", ".join(jsonc_text(v) for v in value) + " ]"
    if isinstance(value, str):
        return jsonc_string(value)
    if value is None:
        return "null"
    if value is True or value is False:
        return "true" if value else "false"
    return json.dumps(value)


def clamped_divisor(state):
    """The divisor the hub's store of item 216 gives for the state's value."""
    try:
        divisor = int(state.get("divisor", DIVISOR_DEFAULT))
    except (TypeError, ValueError):
        divisor = DIVISOR_DEFAULT
    return min(max(divisor, DIVISOR_MIN), DIVISOR_MAX)


def strict_base64(text):
    """The decoded text, or None when text is not base64 of UTF-8."""
    if not isinstance(text, str):
        return None
    try:
        return base64.b64decode(text, validate=True).decode("utf-8")
    except ValueError:
        return None


def check_arguments(arguments, expected, problems):
    """The arguments in position order: ids "01", "02", ..., the expected
    names and encode types, encryption "none", string values; base64 values
    must decode."""
    if expected is None:
        if arguments is not None:
            problems.append("functionArgument is not null")
        return
    if not isinstance(arguments, list):
        problems.append("functionArgument is not a list")
        return
    if len(arguments) != len(expected):
        problems.append("%d arguments, %d expected" % (len(arguments), len(expected)))
    for position, (argument, (name, encode)) in enumerate(zip(arguments, expected), 1):
        if not isinstance(argument, dict):
            problems.append("argument %d is not an object" % position)
            continue
        if list(argument) != ARGUMENT_MEMBERS:
            problems.append("argument %d members %s" % (position, list(argument)))
        if argument.get("argumentID") != "%02d" % position:
            problems.append("argument %d has id %r" % (position, argument.get("argumentID")))
        if argument.get("argumentName") != name:
            problems.append("argument %d is %r, not %s" % (position, argument.get("argumentName"), name))
        if argument.get("argumentEncodeType") != encode:
            problems.append("argument %s encode type %r" % (name, argument.get("argumentEncodeType")))
        if argument.get("argumentEncryptionType") != "none":
            problems.append("argument %s encryption type %r" % (name, argument.get("argumentEncryptionType")))
        value = argument.get("argumentValue")
        if not isinstance(value, str):
            problems.append("argument %s value is not a string" % name)
        elif encode == "base64" and strict_base64(value) is None:
            problems.append("argument %s is not base64" % name)


def argument_values(data):
    """Argument name -> value of an envelope, whatever its shape."""
    arguments = data.get("functionArgument") if isinstance(data, dict) else None
    values = {}
    for argument in arguments if isinstance(arguments, list) else []:
        if isinstance(argument, dict) and isinstance(argument.get("argumentName"), str):
            values.setdefault(argument["argumentName"], argument.get("argumentValue"))
    return values


class Script:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.data = {}
        self.actions = []

    def reload(self):
        try:
            stat = os.stat(self.path)
            stamp = (stat.st_mtime_ns, stat.st_size, stat.st_ino)
        except FileNotFoundError:
            stamp = None
        if stamp == self.stamp:
            return
        self.stamp = stamp
        self.data = {}
        if stamp is not None:
            try:
                with open(self.path) as source:
                    self.data = json.load(source)
            except (OSError, ValueError):
                self.data = {}
        self.actions = list(self.data.get("actions", []))

    def get(self, key, default=None):
        self.reload()
        return self.data.get(key, default)


class Node:
    def __init__(self, args):
        self.args = args
        self.script = Script(args.script)
        self.count = 0
        self.port = None
        self.session_id = ""
        self.calls = {}  # messageID -> a call of this node to the hub
        self.request_ids = set()

    def state(self):
        try:
            with open(self.args.state) as source:
                return json.load(source)
        except (OSError, ValueError):
            return {}

    def record(self, event, **fields):
        self.count += 1
        line = {"n": self.count, "port": self.port, "event": event}
        line.update(fields)
        with open(self.args.record, "a") as out:
            out.write(json.dumps(line) + "\n")

    def check_path(self, path):
        state = self.state()
        prefix = self.args.prefix.rstrip("/")
        if not path.startswith(prefix + "/"):
            return ["path outside the endpoint's own path"]
        parts = path[len(prefix):].split("/")
        if len(parts) != 5 or parts[0] != "":
            return ["path has not four fields"]
        problems = []
        if parts[1] != state.get("deviceId", ""):
            problems.append("device id differs")
        if parts[2] != "SHA-256":
            problems.append("hash type is not SHA-256")
        if parts[4] != str(clamped_divisor(state)):
            problems.append("divisor %s is not item 216's %d" % (parts[4], clamped_divisor(state)))
        elif not time_token_matches(state.get("nodeAccessToken", ""), parts[4], parts[3]):
            problems.append("time token does not match")
        return problems

    def check_envelope(self, text, data, problems):
        """Adds to problems what is wrong with a frame from the hub."""
        state = self.state()
        if not isinstance(data, dict):
            problems.append("not a JSON object")
            return
        if text != jsonc_text(data):
            problems.append("not the text json-c writes")
        if list(data) != MEMBERS:
            problems.append("members %s" % list(data))
        for name in MEMBERS[:-1]:
            if not isinstance(data.get(name), str):
                problems.append("member %s is not a string" % name)
        if data.get("timestamp") != "" or data.get("signature") != "":
            problems.append("timestamp or signature set")
        if data.get("sourceID") != state.get("deviceId"):
            problems.append("sourceID differs")
        if self.args.node_id and data.get("desID") != self.args.node_id:
            problems.append("desID differs")
        function = data.get("functionID") if isinstance(data.get("functionID"), str) else ""
        if function == "0x314":
            self.check_answer(data, problems)
            return
        if data.get("protocolID") != REQUEST:
            problems.append("protocolID of a request")
        if function not in REQUESTS:
            problems.append("unknown function id %r" % function)
            return
        name, arguments = REQUESTS[function]
        if data.get("functionName") != name:
            problems.append("functionName %r of %s" % (data.get("functionName"), function))
        if data.get("priority") != "1":
            problems.append("priority %r" % data.get("priority"))
        message_id = data.get("messageID")
        if not isinstance(message_id, str) or not MESSAGE_ID.match(message_id):
            problems.append("messageID %r is not a lower-case UUID" % message_id)
        elif message_id in self.request_ids:
            problems.append("messageID used before")
        else:
            self.request_ids.add(message_id)
        check_arguments(data.get("functionArgument"), arguments, problems)
        values = argument_values(data)
        if function == "0x311":
            if data.get("sessionID") != "":
                problems.append("login carries a session id")
            problems.extend(self.login_refusals(values))
        else:
            if data.get("sessionID") != self.session_id:
                problems.append("session id differs")
        if function == "0x318":
            xml = strict_base64(values.get("VESKControlMsg"))
            if xml is not None and 'MessageType="0x5003"' not in xml:
                problems.append("VESKControlMsg is not a 0x5003 document")

    def login_refusals(self, values):
        """What a node refuses a login for: identity, hash and divisor."""
        state = self.state()
        refusals = []
        if values.get("nodeID") != self.args.node_id:
            refusals.append("login node id differs")
        if values.get("deviceID") != state.get("deviceId"):
            refusals.append("login device id differs")
        if values.get("nodeAccessTokenHashType") != "SHA-256":
            refusals.append("login hash type is not SHA-256")
        divisor = values.get("syncUnixTimeDivisor")
        if divisor != str(clamped_divisor(state)):
            refusals.append("login divisor %r is not item 216's %d" % (divisor, clamped_divisor(state)))
        elif not time_token_matches(state.get("nodeAccessToken", ""), divisor, values.get("nodeAccessTokenHash")):
            refusals.append("login hash does not match")
        return refusals

    def check_answer(self, data, problems):
        """An answer of the hub to a call of this node."""
        if data.get("protocolID") != RESPONSE:
            problems.append("protocolID of an answer")
        call = self.calls.get(data.get("messageID")) if isinstance(data.get("messageID"), str) else None
        if call is None:
            problems.append("answers no call of this node (messageID %r)" % data.get("messageID"))
            return
        for member in ("functionName", "priority"):
            if data.get(member) != call.get(member):
                problems.append("%s %r is not the call's %r" % (member, data.get(member), call.get(member)))
        if data.get("sessionID") != self.session_id:
            problems.append("session id differs")
        has_message = "VESKControlMsg" in argument_values(call)
        check_arguments(data.get("functionArgument"), ANSWER_ARGUMENTS if has_message else None, problems)
        values = argument_values(data)
        # A call the hub's controller refuses is answered "02" "failure".
        if has_message and (values.get("returnCode"), values.get("returnCodeName")) not in (
                ("01", "success"), ("02", "failure")):
            problems.append("returnCode %r %r, neither 01 success nor 02 failure"
                            % (values.get("returnCode"), values.get("returnCodeName")))

    def make_call(self, action):
        """A call of the node to the hub; remembered until it is answered."""
        if "arguments" in action:
            messages = list(action["arguments"])
        else:
            messages = [action.get("call314", "")]
        arguments = [{"argumentID": "%02d" % position, "argumentName": "VESKControlMsg",
                      "argumentEncodeType": "base64", "argumentEncryptionType": "none",
                      "argumentValue": base64.b64encode(str(xml).encode()).decode()}
                     for position, xml in enumerate(messages, 1)]
        call = {
            "functionName": action.get("functionName", "nodeSendToDeviceVESKControlMsg"), "timestamp": "",
            "sourceID": self.args.node_id, "protocolID": REQUEST, "signature": "",
            "sessionID": self.session_id, "priority": action.get("priority", CALL_PRIORITY),
            "desID": self.state().get("deviceId", ""),
            "messageID": action.get("messageID", "call-" + secrets.token_hex(4)),
            "functionID": action.get("functionID", "0x314"), "functionArgument": arguments or None}
        if call["functionID"] == "0x314":
            self.calls[call["messageID"]] = call
        return json.dumps(call)

    @staticmethod
    def decoded_xml(data, name):
        value = argument_values(data).get(name)
        if not isinstance(value, str):
            return None
        try:
            return base64.b64decode(value).decode("utf-8", "replace")
        except ValueError:
            return None

    def answer(self, data, function):
        state = self.state()
        arguments = None
        if function == "0x311":
            behaviour = self.script.get("answers", {}).get(function, {})
            session = behaviour.get("sessionID")
            return_code = behaviour.get("returnCode", "01")
            if self.login_refusals(argument_values(data)):
                return_code, session = "02", ""
            self.session_id = "sess-" + secrets.token_hex(8) if session is None else session
            arguments = [
                {"argumentID": "01", "argumentName": "returnCode", "argumentEncodeType": "none",
                 "argumentEncryptionType": "none", "argumentValue": return_code}]
            if not behaviour.get("noSession"):
                arguments.append({"argumentID": "02", "argumentName": "sessionID", "argumentEncodeType": "none",
                                  "argumentEncryptionType": "none", "argumentValue": self.session_id})
        return json.dumps({
            "functionName": data.get("functionName", ""), "timestamp": "", "sourceID": self.args.node_id,
            "protocolID": RESPONSE, "signature": "", "sessionID": self.session_id, "priority": "1",
            "desID": state.get("deviceId", ""), "messageID": data.get("messageID", ""),
            "functionID": function, "functionArgument": arguments})

    async def send(self, ws, text):
        self.record("sent", text=text if len(text) < 4096 else text[:64] + "...")
        await ws.send_str(text)

    async def send_binary(self, ws, text):
        self.record("sent", text=text if len(text) < 4096 else text[:64] + "...", binary=True)
        await ws.send_bytes(text.encode())

    @staticmethod
    def drop(request):
        request.transport.abort()

    async def run_actions(self, request, ws):
        while not ws.closed:
            self.script.reload()
            while self.script.actions and not ws.closed:
                action = self.script.actions.pop(0)
                if action.get("close"):
                    await ws.close()
                    return
                if action.get("drop"):
                    self.drop(request)
                    return
                repeat = int(action.get("repeat", 1))
                if "size" in action:
                    text = "x" * int(action["size"])
                elif "call314" in action or "arguments" in action:
                    text = self.make_call(action)
                else:
                    text = action.get("text", "")
                send = self.send_binary if action.get("binary") else self.send
                for _ in range(repeat):
                    if ws.closed:
                        return
                    await send(ws, text)
            await asyncio.sleep(0.05)

    async def handle(self, request):
        if not request.path.startswith(self.args.prefix.rstrip("/") + "/"):
            self.record("upgrade", path=request.path, problems=self.check_path(request.path), refused=True)
            return web.Response(status=404, text="")
        if self.script.get("stall"):
            self.record("upgrade", path=request.path, problems=[], stalled=True)
            await asyncio.sleep(3600)
        problems = self.check_path(request.path)
        if self.script.get("refuse"):
            self.record("upgrade", path=request.path, problems=problems, refused=True)
            return web.Response(status=403, text="")
        ws = web.WebSocketResponse(max_msg_size=4 << 20, autoping=True)
        await ws.prepare(request)
        self.session_id = ""
        self.record("upgrade", path=request.path, problems=problems)
        actions = asyncio.ensure_future(self.run_actions(request, ws))
        reason = None
        try:
            while True:
                message = await ws.receive()
                if message.type == WSMsgType.CLOSE:
                    reason = message.extra
                    break
                if message.type in (WSMsgType.CLOSING, WSMsgType.CLOSED, WSMsgType.ERROR):
                    break
                if message.type != WSMsgType.TEXT:
                    continue
                await self.on_frame(request, ws, message.data)
        finally:
            actions.cancel()
            self.record("closed", code=ws.close_code, reason=reason)
        return ws

    async def on_frame(self, request, ws, text):
        problems = []
        try:
            data = json.loads(text)
        except (ValueError, RecursionError):
            data = None
        self.check_envelope(text, data, problems)
        function = data.get("functionID", "") if isinstance(data, dict) else ""
        function = function if isinstance(function, str) else ""
        fields = {"text": text, "json": data, "functionID": function, "problems": problems}
        if function == "0x318":
            fields["xml"] = self.decoded_xml(data, "VESKControlMsg")
        elif function == "0x314":
            fields["xml"] = self.decoded_xml(data, "VESKControlResMsg")
        self.record("frame", **fields)
        if function not in ("0x311", "0x3FF", "0x318"):
            return
        behaviour = self.script.get("answers", {}).get(function, {})
        if behaviour.get("delay"):
            await asyncio.sleep(float(behaviour["delay"]))
        if behaviour.get("close"):
            await ws.close()
        elif behaviour.get("drop"):
            self.drop(request)
        elif not behaviour.get("silent") and not ws.closed:
            await self.send(ws, self.answer(data, function))

    def ssl_context(self):
        if self.args.plain:
            return None
        testca.make(self.args.certdir)
        stem = "rogue-server" if self.args.rogue else "server"
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(self.args.certdir, stem + ".pem"),
                                os.path.join(self.args.certdir, stem + ".key"))
        return context

    async def serve(self):
        app = web.Application()
        app.router.add_route("GET", "/{tail:.*}", self.handle)
        runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await runner.setup()
        site = web.TCPSite(runner, self.args.host, self.args.port, ssl_context=self.ssl_context())
        await start_site(site, self.args.port)
        self.port = site._server.sockets[0].getsockname()[1]
        temporary = self.args.port_file + ".tmp"
        with open(temporary, "w") as out:
            out.write(str(self.port))
        os.rename(temporary, self.args.port_file)
        await asyncio.Event().wait()


def main():
    parser = argparse.ArgumentParser(description="Mock of the cloud's node (websocket).")
    parser.add_argument("--host", default="127.0.0.1", help="a loopback address")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--certdir", required=True, help="made with testca.py when empty")
    parser.add_argument("--rogue", action="store_true", help="serve a certificate of an untrusted CA")
    parser.add_argument("--plain", action="store_true", help="ws:// without TLS")
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--state", required=True, help="the cloud state file of cloudmock.py")
    parser.add_argument("--node-id", default="node-7", help="the node id the hub must address")
    parser.add_argument("--prefix", default="", help="the path of the endpoint's own URL, such as /ws/v1")
    args = parser.parse_args()
    if not args.host.startswith("127.") and args.host != "::1":
        parser.error("--host must be a loopback address")
    try:
        asyncio.run(Node(args).serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
