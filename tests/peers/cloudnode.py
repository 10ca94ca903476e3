#!/usr/bin/python3
"""Mock of the cloud's node: the websocket peer of the hub's transport.

Start (Debian's /usr/bin/python3 with python3-aiohttp):

    cloudnode.py --port-file F --certdir D --script S --record R --state STATE
                 [--plain] [--rogue] [--host 127.0.0.1] [--port 0] [--node-id ID]

--plain serves ws://, otherwise wss:// with the certificate of the test CA
made by testca.py in D (--rogue: a CA the tests do not trust). The node
writes its port into F once it listens. STATE is the cloud state file of
cloudmock.py (its "deviceId" and "nodeAccessToken" are the hub's identity),
so a node and the REST mock can share one cloud; two nodes with one state
file stand for the two endpoints.

The node accepts an upgrade on "/<deviceId>/SHA-256/<hash>/<divisor>" with
the time-token hash of the node access token, answers login (0x311, with
returnCode "01" and a new session id) and pings (0x3FF) and acknowledges
parameter reports (0x318); it decodes the 0x5003 document they carry.

Script (JSON, read again whenever the file changes):

    {"refuse": true}             answer every upgrade with HTTP 403
    {"stall": true}              accept TCP but never answer the upgrade
    {"answers": {"0x311": {...}, "0x3FF": {...}, "0x318": {...}}}
        per function id: "returnCode" (text, "01"), "sessionID" (text; a
        fresh id when absent), "delay" (seconds), "silent" (no answer),
        "close" (close cleanly instead of answering), "drop" (cut TCP)
    {"actions": [...]}           done once each on the open connection, in
        order: {"text": "<raw frame>"}, {"repeat": n, "text": "..."},
        {"call314": "<xml>", "messageID": "...", "repeat": n} (a 0x314 call
        carrying the XML as base64 "VESKControlMsg"), {"close": true},
        {"drop": true}, {"size": n} (a text frame of n bytes of "x");
        "binary": true on a text, call314 or size action sends its text as
        a binary frame

Record (JSON lines, one per event): {"n", "port", "event", ...}; events
"upgrade" (path, problems), "frame" (a text from the hub: text, json,
functionID, xml for 0x318 and 0x314 answers, problems), "sent" (a text to
the hub), "closed". "problems" lists what the node found wrong.
"""
import argparse
import asyncio
import base64
import json
import os
import secrets
import ssl
import sys

from aiohttp import web, WSMsgType

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testca  # noqa: E402
from peerbase import time_token_matches  # noqa: E402

REQUEST = "REQUEST@VESKTRANSPORT@1.0"
RESPONSE = "RESPONSE@VESKTRANSPORT@1.0"
MEMBERS = ["functionName", "timestamp", "sourceID", "protocolID", "signature", "sessionID", "priority",
           "desID", "messageID", "functionID", "functionArgument"]
LOGIN_ARGUMENTS = ["nodeID", "deviceID", "nodeAccessTokenHashType", "nodeAccessTokenHash", "syncUnixTimeDivisor"]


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
        parts = path.split("/")
        if len(parts) != 5 or parts[0] != "":
            return ["path has not four fields"]
        problems = []
        if parts[1] != state.get("deviceId", ""):
            problems.append("device id differs")
        if parts[2] != "SHA-256":
            problems.append("hash type is not SHA-256")
        if not time_token_matches(state.get("nodeAccessToken", ""), parts[4], parts[3]):
            problems.append("time token does not match")
        return problems

    def check_envelope(self, data, problems):
        state = self.state()
        if not isinstance(data, dict):
            problems.append("not a JSON object")
            return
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
        function = data.get("functionID")
        if function == "0x314":
            if data.get("protocolID") != RESPONSE:
                problems.append("protocolID of an answer")
        elif data.get("protocolID") != REQUEST:
            problems.append("protocolID of a request")
        if function == "0x311":
            if data.get("sessionID") != "":
                problems.append("login carries a session id")
            arguments = data.get("functionArgument") or []
            names = [a.get("argumentName") for a in arguments if isinstance(a, dict)]
            if names != LOGIN_ARGUMENTS:
                problems.append("login arguments %s" % names)
            else:
                values = {a["argumentName"]: a.get("argumentValue") for a in arguments}
                if not time_token_matches(state.get("nodeAccessToken", ""), values["syncUnixTimeDivisor"],
                                          values["nodeAccessTokenHash"]):
                    problems.append("login hash does not match")
                if values["deviceID"] != state.get("deviceId"):
                    problems.append("login device id differs")
        elif function != "0x314" and data.get("sessionID") != self.session_id:
            problems.append("session id differs")

    @staticmethod
    def decoded_xml(data, name):
        for argument in (data.get("functionArgument") or []) if isinstance(data, dict) else []:
            if isinstance(argument, dict) and argument.get("argumentName") == name:
                try:
                    return base64.b64decode(argument.get("argumentValue", "")).decode("utf-8", "replace")
                except ValueError:
                    return None
        return None

    def answer(self, data, function):
        state = self.state()
        arguments = None
        if function == "0x311":
            behaviour = self.script.get("answers", {}).get(function, {})
            session = behaviour.get("sessionID")
            self.session_id = "sess-" + secrets.token_hex(8) if session is None else session
            arguments = [
                {"argumentID": "01", "argumentName": "returnCode", "argumentEncodeType": "none",
                 "argumentEncryptionType": "none", "argumentValue": behaviour.get("returnCode", "01")},
                {"argumentID": "02", "argumentName": "sessionID", "argumentEncodeType": "none",
                 "argumentEncryptionType": "none", "argumentValue": self.session_id}]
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
                elif "call314" in action:
                    xml = base64.b64encode(action["call314"].encode()).decode()
                    text = json.dumps({
                        "functionName": "nodeSendToDeviceVESKControlMsg", "timestamp": "",
                        "sourceID": self.args.node_id, "protocolID": REQUEST, "signature": "",
                        "sessionID": self.session_id, "priority": "1",
                        "desID": self.state().get("deviceId", ""),
                        "messageID": action.get("messageID", "call-" + secrets.token_hex(4)),
                        "functionID": "0x314",
                        "functionArgument": [{"argumentID": "01", "argumentName": "VESKControlMsg",
                                              "argumentEncodeType": "base64", "argumentEncryptionType": "none",
                                              "argumentValue": xml}]})
                else:
                    text = action.get("text", "")
                send = self.send_binary if action.get("binary") else self.send
                for _ in range(repeat):
                    if ws.closed:
                        return
                    await send(ws, text)
            await asyncio.sleep(0.05)

    async def handle(self, request):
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
        try:
            async for message in ws:
                if message.type != WSMsgType.TEXT:
                    continue
                await self.on_frame(request, ws, message.data)
        finally:
            actions.cancel()
            self.record("closed", code=ws.close_code)
        return ws

    async def on_frame(self, request, ws, text):
        problems = []
        try:
            data = json.loads(text)
        except ValueError:
            data = None
        self.check_envelope(data, problems)
        function = data.get("functionID", "") if isinstance(data, dict) else ""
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
        await site.start()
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
    args = parser.parse_args()
    if not args.host.startswith("127.") and args.host != "::1":
        parser.error("--host must be a loopback address")
    try:
        asyncio.run(Node(args).serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
