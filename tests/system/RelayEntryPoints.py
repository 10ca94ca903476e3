#!/usr/bin/python3
"""Relay 1 of one local hub, switched from every entry point in turn.

Starts the local hub with scripts/run-hub.sh on a built tree, under a
temporary root and ports of its own, brings its cloud session up with the
mock node and lets the Telegram bridge, registered with the Telegram mock,
fetch its bearer token. Then it switches relay 1 from the portal, a board
button, a 0x314 call of the node, a Telegram poll reply and a visual
program, and after each switch waits until every side that reports the
relay shows the new state: the simulator's relay, item 900, the portal's
button list, what the node received, the buttons of the next Telegram poll
and the energy file. It fails on the first switch that a side disagrees
with or does not report, and stops every process of the hub's root at the
end, also on a failure or when its own deadline passes.

    RelayEntryPoints.py <source folder> <build folder>
"""
import base64
import fcntl
import glob
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# Generous: the machine may be small and busy.
WAIT = 120
UP_WAIT = 300
STOP_WAIT = 120
# Below the CTest time-out, so that the test still stops what it started.
DEADLINE = 1200

NODE_ID = "node-7"
DEVICE_ID = "local-hub"
NODE_TOKEN = "local-node-token"
BRIDGE = 10
TIMER_BEARER_TOKEN = 1
TIMER_POLL = 2

# The socket's two relays as the cloud sees them (registers 0 and 1, items
# 900 and 901), as the cloud REST client stores them on registration.
CAPABILITIES = (
    '<?xml version="1.0"?><VESK_PROTOCOL><VESK Version="1.0" Group="1">'
    '<VESK_Message MessageID="c" MessageType="0x5003" MessageName="N.A">'
    '<VESK_Properties DesID="local-hub" NodeID="node-7"/><VESK_Params>'
    '<VESK_Param ParamID="0x00" UIName="Relay 1" UIComponentType="0x02" ParamValue=""/>'
    '<VESK_Param ParamID="0x01" UIName="Relay 2" UIComponentType="0x02" ParamValue=""/>'
    "</VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>")


class Failure(Exception):
    pass


class Deadline(Exception):
    pass


def on_deadline(signum, frame):
    raise Deadline("the test's own deadline of %d s passed" % DEADLINE)


def on_stop_signal(signum, frame):
    raise Deadline("stopped by signal %d" % signum)


def text(state):
    return "true" if state else "false"


def reserve_port(folder, held):
    """A port that was free a moment ago, locked against the other tests
    (tests/support/hub-ports.sh) until this process ends."""
    os.makedirs(folder, exist_ok=True)
    while True:
        # Below 32768, where the kernel's default range for outgoing
        # connections begins: no client socket of a parallel test takes it.
        port = random.randint(15000, 32767)
        with socket.socket() as probe:
            try:
                probe.bind(("", port))
            except OSError:
                continue
        lock = open(os.path.join(folder, str(port)), "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        held.append(lock)
        return port


def wait_for(probe, seconds=WAIT, interval=0.25):
    """Calls probe until it returns (True, seen) or the time is up; returns
    the last (ok, seen)."""
    end = time.monotonic() + seconds
    while True:
        ok, seen = probe()
        if ok or time.monotonic() >= end:
            return ok, seen
        time.sleep(interval)


def read_lines(path):
    try:
        with open(path) as source:
            return [json.loads(line) for line in source if line.strip()]
    except (OSError, ValueError):
        return []


class Hub:
    def __init__(self, source, build):
        self.source = source
        self.build = build
        self.work = tempfile.mkdtemp(prefix="vesk-entry-points-")
        self.root = os.path.join(self.work, "hub")
        self.output = os.path.join(self.work, "run-hub.out")
        self.process = None
        self.bus = None
        self.ports = []

    # --- start and stop

    def start(self):
        ports_dir = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vesk-test-ports")
        self.http_port = reserve_port(ports_dir, self.ports)
        https_port = reserve_port(ports_dir, self.ports)
        self.node_port = reserve_port(ports_dir, self.ports)
        config = os.path.join(self.root, "opt/vesk/config")
        os.makedirs(config)
        with open(os.path.join(config, "deviceCapabilities"), "w") as out:
            out.write(base64.b64encode(CAPABILITIES.encode()).decode() + "\n")
        env = dict(os.environ, VESK_ROOT=self.root, VESK_HUB_BUILD=self.build,
                   VESK_HTTP_PORT=str(self.http_port), VESK_HTTPS_PORT=str(https_port),
                   VESK_NODE_PORT=str(self.node_port))
        for name in ("VESK_TIME_SCALE", "VESK_DRY_RUN"):
            env.pop(name, None)
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(
                ["bash", os.path.join(self.source, "scripts/run-hub.sh")], env=env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        wait_for(lambda: (self.said("run-hub: up after") or self.process.poll() is not None, None), UP_WAIT, 0.5)
        if not self.said("run-hub: up after"):
            raise Failure("the hub did not come up")
        with open(os.path.join(self.root, "bus-address")) as source:
            address = source.read().strip()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def said(self, line):
        try:
            with open(self.output) as source:
                return any(text.startswith(line) for text in source)
        except OSError:
            return False

    def processes(self):
        """Every process that carries this hub's root: the hub's scripts, the
        bus, the manager, the mocks and the daemons."""
        mark = b"VESK_ROOT=" + self.root.encode()
        found = []
        for environ in glob.glob("/proc/[0-9]*/environ"):
            try:
                with open(environ, "rb") as source:
                    if mark in source.read().split(b"\0"):
                        found.append(int(environ.split("/")[2]))
            except OSError:
                pass
        return found

    def stop(self):
        """SIGTERM to the run command, which stops the hub in order; what is
        left after a while is killed."""
        if self.bus is not None:
            self.bus.close_sync(None)
            self.bus = None
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(STOP_WAIT)
            except subprocess.TimeoutExpired:
                print("run-hub.sh did not stop within %d s; killing the hub's processes" % STOP_WAIT)
        # The mocks may take a moment to end after the run command.
        wait_for(lambda: (not self.processes(), None), 10)
        left = []
        for _ in range(100):
            pids = self.processes()
            if not pids:
                break
            left += pids
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        return sorted(set(left))

    def tell_logs(self):
        print("--- run-hub.sh said:")
        try:
            with open(self.output) as source:
                print(source.read())
        except OSError:
            pass
        for log in sorted(glob.glob(os.path.join(self.root, "logs/*.log"))):
            with open(log, errors="replace") as source:
                lines = source.readlines()
            print("--- %s, last lines:" % os.path.basename(log))
            print("".join(lines[-15:]))

    # --- the manager service

    def call(self, method, signature, args, interface="org.vesk.Manager"):
        reply = self.bus.call_sync("org.vesk.Manager", "/org/vesk/Manager", interface, method,
                                   GLib.Variant(signature, args) if signature else None, None,
                                   Gio.DBusCallFlags.NONE, 30000, None)
        return reply.unpack() if reply is not None else ()

    def item(self, number):
        return self.call("GetItem", "(i)", (number,))

    def set_item(self, number, key, value):
        self.call("SetItem", "(iss)", (number, key, value))

    def signal(self, number):
        self.call("SetSignal", "(i)", (number,))

    def fire_timer(self, app, timer):
        return self.call("FireTimer", "(ii)", (app, timer), "org.vesk.ManagerControl")[0]

    def timers(self):
        return self.call("ListTimers", None, None, "org.vesk.ManagerControl")[0]

    # --- the simulator and the portal

    def ctl(self, *words):
        env = dict(os.environ, VESK_ROOT=self.root)
        result = subprocess.run([os.path.join(self.build, "platform/hwsim/vesk-hwsim-ctl")] + list(words),
                                env=env, capture_output=True, text=True, timeout=60)
        return result.stdout

    def http(self, method, path, body=None):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.http_port, path), method=method,
                                         data=None if body is None else body.encode())
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, reply.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode(errors="replace")

    def portal_buttons(self):
        status, body = self.http("GET", "/api/v1/device/buttons")
        try:
            buttons = json.loads(body)
        except ValueError:
            buttons = None
        return buttons if status == 200 and isinstance(buttons, list) else None

    # --- the peers

    def node_records(self):
        return read_lines(os.path.join(self.root, "cloudnode/record.jsonl"))

    def node_script(self, script):
        path = os.path.join(self.root, "cloudnode/script.json")
        with open(path + ".new", "w") as out:
            json.dump(script, out)
        os.rename(path + ".new", path)

    def telegram_records(self):
        return read_lines(os.path.join(self.root, "telegram/record.jsonl"))

    def telegram_script(self, script):
        path = os.path.join(self.root, "telegram/script.json")
        with open(path + ".new", "w") as out:
            json.dump(script, out)
        os.rename(path + ".new", path)

    def energy_rows(self):
        """The rows of the energy files as (epoch, relay 1 column)."""
        rows = []
        for path in sorted(glob.glob(os.path.join(self.root, "opt/vesk/energy/*_Energy.csv"))):
            with open(path) as source:
                lines = [line.strip().split(",") for line in source if line.strip()]
            if not lines or "Text_id_setup_0603" not in lines[0]:
                continue
            column = lines[0].index("Text_id_setup_0603")
            rows += [(int(row[0]), row[column]) for row in lines[1:]]
        return sorted(rows)


def relay1(buttons):
    """Relay 1's button of a button list (group 0), or None."""
    for button in buttons or []:
        if isinstance(button, dict) and button.get("type") == "button" and button.get("group") == 0:
            return button
    return None


def poll_entries(record):
    try:
        return {entry["name"]: entry["value"] for entry in json.loads(record["body"])}
    except (ValueError, TypeError, KeyError):
        return {}


def is_poll(record):
    return record.get("path", "").endswith("/device/oauth/updateInteractive")


def parameters(xml):
    """ParamID to value of a parameter message."""
    try:
        document = ElementTree.fromstring(xml or "")
    except ElementTree.ParseError:
        return {}
    return {param.get("ParamID"): param.text or "" for param in document.iter("VESK_Param")}


def message_type(xml):
    try:
        document = ElementTree.fromstring(xml or "")
    except ElementTree.ParseError:
        return None
    message = document.find("./VESK/VESK_Message")
    return None if message is None else message.get("MessageType")


class EntryPoints:
    """The switches, one per entry point, and the sides that report them."""

    def __init__(self, hub):
        self.hub = hub
        self.call_number = 0

    # --- bringing the peers in

    def connect_peers(self):
        hub = self.hub
        hub.set_item(200, NODE_ID, "Node Seven")
        hub.set_item(201, "deviceId", DEVICE_ID)
        hub.set_item(203, "nodeAccessToken", NODE_TOKEN)
        hub.set_item(300, "WsEndpoinUrl", "ws://127.0.0.1:%d" % hub.node_port)
        hub.signal(401)
        # Online once the login is answered: the first ping follows at once.
        ok, _ = wait_for(lambda: (any(r.get("functionID") == "0x3FF" for r in hub.node_records()), None))
        if not ok:
            raise Failure("the transport did not log in with the node: %s" % hub.node_records()[-5:])

        # Internet up: the bridge arms its timers; its bearer token and a
        # first poll are fetched now rather than after their periods.
        hub.signal(205)
        ok, _ = wait_for(lambda: ((BRIDGE, TIMER_POLL) in [(t[0], t[1]) for t in hub.timers()], None))
        if not ok:
            raise Failure("the bridge armed no poll timer after signal 205")
        hub.fire_timer(BRIDGE, TIMER_BEARER_TOKEN)
        ok, _ = wait_for(lambda: (hub.item(503)[1] != "", None))
        if not ok:
            raise Failure("the bridge got no bearer token: %s" % hub.telegram_records()[-3:])
        self.poll_until(lambda polls: True)

    def poll_until(self, done, start=None, seconds=WAIT):
        """Fires the bridge's poll timer until done(the poll records from the
        start-th record on, by default from now) holds."""
        hub = self.hub
        if start is None:
            start = len(hub.telegram_records())
        fired = 0.0

        def probe():
            nonlocal fired
            polls = [r for r in hub.telegram_records()[start:] if is_poll(r)]
            if polls and done(polls):
                return True, polls
            if time.monotonic() - fired > 5:
                hub.fire_timer(BRIDGE, TIMER_POLL)
                fired = time.monotonic()
            return False, polls

        return wait_for(probe, seconds)

    # --- the switches

    def portal(self, state):
        buttons = self.hub.portal_buttons()
        button = relay1(buttons)
        if button is None:
            raise Failure("the portal lists no relay 1: %s" % buttons)
        button["value"] = [text(state)]
        status, body = self.hub.http("POST", "/api/v1/device/buttons", json.dumps(buttons, separators=(",", ":")))
        if status != 200 or json.loads(body).get("returnCode") != 1:
            raise Failure("the portal refused the button list: %d %s" % (status, body))

    def board_button(self, state):
        answer = self.hub.ctl("press", "1")
        if answer != "ok\n":
            raise Failure("the simulator did not press button 1: %r" % answer)

    def node_call(self, state):
        self.call_number += 1
        self.call_id = "set-relay-%d" % self.call_number
        xml = ('<VESK_PROTOCOL><VESK Version="1.0" Group="1"><VESK_Message MessageID="%s" MessageType="0x5001" '
               'MessageName="N.A"><VESK_Properties DesID="%s" DesType="1" SourceID="%s" SourceType="2"/>'
               '<VESK_Params><VESK_Param ParamID="0">%s</VESK_Param></VESK_Params></VESK_Message></VESK>'
               "</VESK_PROTOCOL>" % (self.call_id, DEVICE_ID, NODE_ID, text(state)))
        self.hub.node_script({"actions": [{"call314": xml, "messageID": self.call_id}]})

    def telegram_reply(self, state):
        hub = self.hub
        polls = [r for r in hub.telegram_records() if is_poll(r)]
        path = polls[-1]["path"]
        buttons = json.dumps([{"group": 0, "id": 0, "text": "1", "type": "button", "value": [text(state)]}])
        reply = [{"name": "jsonTimestamp", "desc": "", "type": "int", "value": str(int(time.time()) + 3600)},
                 {"name": "jsonButtons", "desc": "", "type": "base64/json",
                  "value": base64.b64encode(buttons.encode()).decode()}]
        hub.telegram_script({path: [{"body": reply}]})
        ok, _ = self.poll_until(lambda polls: True)
        hub.telegram_script({})
        if not ok:
            raise Failure("the bridge did not poll for the scripted reply")

    def visual_program(self, state):
        hub = self.hub
        status, body = hub.http("GET", "/api/v1/device/peripherals")
        flags = json.loads(body)
        flags["Enable_VisualProgramming"] = True
        hub.http("POST", "/api/v1/device/peripherals", json.dumps(flags))
        if hub.item(800) != ("BlocklyEnabled", "true"):
            raise Failure("the portal did not switch visual programming on: %s" % (hub.item(800),))
        script = "(extern WRITE_RELAY1) (WRITE_RELAY1 %d)" % (1 if state else 0)
        status, body = hub.http("POST", "/api/v1/info/blockly/workspaceToCode",
                                json.dumps({"veskScript": base64.b64encode(script.encode()).decode()}))
        if status != 200 or json.loads(body).get("returnCode") != 1:
            raise Failure("the portal refused the script: %d %s" % (status, body))

    # --- the sides

    def sides(self, state, mark, entry):
        hub = self.hub
        word = text(state)

        def simulator():
            relays = hub.ctl("relays")
            return ("relay1 %s\n" % ("on" if state else "off")) in relays, relays.strip()

        def item_900():
            item = hub.item(900)
            return item == ("0x00", word), item

        def portal():
            button = relay1(hub.portal_buttons())
            return button is not None and button.get("value") == [word], button

        def node():
            frames = [r for r in hub.node_records()[mark["node"]:] if r.get("event") == "frame"]
            reports = [parameters(r.get("xml")) for r in frames if r.get("functionID") == "0x318"]
            wrong = [r for r in reports if r.get("0x00", word) != word]
            if entry == "node_call":
                # The node's own call: its answer is the report; the hub sends
                # no parameter report of a value the node set.
                answers = [r for r in frames if r.get("functionID") == "0x314"
                           and (r.get("json") or {}).get("messageID") == self.call_id]
                ok = bool(answers) and message_type(answers[0].get("xml")) == "0x5011" and not wrong
                return ok, {"answers": [a.get("xml") for a in answers], "0x318": reports}
            ok = any(r.get("0x00") == word for r in reports) and not wrong
            return ok, {"0x318": reports}

        def energy():
            rows = hub.energy_rows()
            new = [row for row in rows[mark["energy"]:] if row[0] >= mark["time"]]
            return bool(new) and rows[-1][1] == ("1" if state else "0"), rows[-3:]

        def telegram():
            # Relay 1 as each poll that carried the buttons sent it; the
            # buttons go only when they changed, the stamp of the last
            # change with every poll.
            def sent(polls):
                entries = [poll_entries(p) for p in polls]
                buttons = [relay1(json.loads(base64.b64decode(e["jsonButtons"]))) for e in entries
                           if "jsonButtons" in e]
                return buttons, int(entries[-1].get("jsonTimestamp", "0")) if entries else None

            def shown(polls):
                buttons, stamp = sent(polls)
                return bool(buttons) and buttons[-1] is not None and buttons[-1].get("value") == [word] \
                    and stamp >= mark["time"]

            ok, polls = self.poll_until(shown, mark["telegram"])
            buttons, stamp = sent(polls)
            return ok, {"relay 1 sent": buttons, "last stamp": stamp, "switched at": mark["time"]}

        return [("the simulator's relay", simulator), ("item 900", item_900), ("the portal's buttons", portal),
                ("the node", node), ("the energy file", energy), ("the Telegram poll", telegram)]


# The visual program comes last: its script switches relay 1 again on every
# pass of the interpreter while it stays enabled.
ROWS = [
    ("portal", "portal", True),
    ("board button", "board_button", False),
    ("0x314 call of the node", "node_call", True),
    ("Telegram poll reply", "telegram_reply", False),
    ("visual program", "visual_program", True),
]


def run(hub):
    started = time.monotonic()
    hub.start()
    print("(%d s) the hub is up" % (time.monotonic() - started))
    points = EntryPoints(hub)
    points.connect_peers()
    relays = hub.ctl("relays")
    if "relay1 off" not in relays:
        raise Failure("relay 1 is not off at the start: %s" % relays)
    print("the node's session is online and the bridge polls")

    for name, entry, state in ROWS:
        mark = {"time": int(time.time()), "node": len(hub.node_records()), "energy": len(hub.energy_rows()),
                "telegram": len(hub.telegram_records())}
        getattr(points, entry)(state)
        missing = []
        for side, probe in points.sides(state, mark, entry):
            ok, seen = wait_for(probe)
            if not ok:
                missing.append("%s shows %s" % (side, json.dumps(seen)))
        if missing:
            raise Failure("relay 1 switched %s from the %s; but\n  %s"
                          % ("on" if state else "off", name, "\n  ".join(missing)))
        print("relay 1 switched %s from the %s: every side reports it" % ("on" if state else "off", name))

    problems = [(r.get("functionID") or r.get("event"), r["problems"]) for r in hub.node_records()
                if r.get("problems")]
    problems += [(r["path"], r["problems"]) for r in hub.telegram_records() if r.get("problems")]
    if problems:
        raise Failure("the peers found the hub's messages wrong: %s" % problems)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, build = (os.path.abspath(path) for path in sys.argv[1:])
    hub = Hub(source, build)
    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, on_stop_signal)
    signal.alarm(DEADLINE)
    status = 0
    try:
        run(hub)
        print("relay 1 switched from every entry point; every side reported each switch")
    except (Failure, Deadline) as error:
        print("FAILED: %s" % error)
        hub.tell_logs()
        status = 1
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        left = hub.stop()
        shutil.rmtree(hub.work, ignore_errors=True)
    if hub.process is not None and hub.process.returncode not in (0, None) and status == 0:
        print("FAILED: run-hub.sh ended with status %d" % hub.process.returncode)
        status = 1
    if left and status == 0:
        print("FAILED: processes were left after run-hub.sh stopped: %s" % left)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
