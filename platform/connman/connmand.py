#!/usr/bin/python3
"""A fake ConnMan for tests and the local hub.

Owns "net.connman" on the bus of DBUS_SYSTEM_BUS_ADDRESS and serves the
Manager, the wifi and ethernet technologies and a list of services, with
their PropertyChanged signals. Connecting a service asks the registered
agent for the passphrase; the right one connects the service, a wrong one
is reported to the agent as "invalid-key" and the connect fails.

Tests steer it through org.vesk.FakeConnman at /org/vesk/FakeConnman:
services, states, failing scans and property writes, the agent calls, and
a journal of the calls it received. It changes nothing on the machine.

    connmand [--services FILE]

FILE lists the services in reach from the start, as a JSON array of
{"id", "name", "strength", "state", "passphrase"} (AddService's arguments;
an empty name is a hidden network, a strength below 0 none).
"""
import argparse
import json
import os
import re
import signal
import sys

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.realpath(__file__))
SERVICE_PREFIX = "/net/connman/service/"
TECH_PREFIX = "/net/connman/technology/"
CONTROL_PATH = "/org/vesk/FakeConnman"
CONTROL_XML = """
<node>
  <interface name="org.vesk.FakeConnman">
    <method name="Reset"/>
    <method name="AddService">
      <arg name="id" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="strength" type="i" direction="in"/>
      <arg name="state" type="s" direction="in"/>
      <arg name="passphrase" type="s" direction="in"/>
    </method>
    <method name="RemoveService">
      <arg name="id" type="s" direction="in"/>
    </method>
    <method name="SetServiceState">
      <arg name="id" type="s" direction="in"/>
      <arg name="state" type="s" direction="in"/>
    </method>
    <method name="SetState">
      <arg name="state" type="s" direction="in"/>
    </method>
    <method name="SetTechnologyProperty">
      <arg name="technology" type="s" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="SetScanFails">
      <arg name="fail" type="b" direction="in"/>
    </method>
    <method name="SetConnectDelay">
      <arg name="milliseconds" type="i" direction="in"/>
    </method>
    <method name="SetConnectFails">
      <arg name="fail" type="b" direction="in"/>
    </method>
    <method name="FailSetProperty">
      <arg name="name" type="s" direction="in"/>
      <arg name="fail" type="b" direction="in"/>
    </method>
    <method name="AgentRequestInput">
      <arg name="service" type="o" direction="in"/>
      <arg name="input" type="a{sv}" direction="out"/>
    </method>
    <method name="AgentReportError">
      <arg name="service" type="o" direction="in"/>
      <arg name="error" type="s" direction="in"/>
    </method>
    <method name="Journal">
      <arg name="entries" type="as" direction="out"/>
    </method>
  </interface>
</node>
"""

AGENT_TIMEOUT_MS = 5000
# The technology properties and their D-Bus types; a value of another type is
# refused with net.connman.Error.InvalidArguments, as ConnMan does.
TECH_TYPES = {"Name": "s", "Type": "s", "Powered": "b", "Connected": "b", "Tethering": "b",
              "TetheringIdentifier": "s", "TetheringPassphrase": "s"}
TECH_WRITABLE = {name: TECH_TYPES[name]
                 for name in ("Powered", "Tethering", "TetheringIdentifier", "TetheringPassphrase")}


class Fake:
    def __init__(self, connection):
        self.connection = connection
        with open(os.path.join(HERE, "net.connman.xml")) as f:
            self.node = Gio.DBusNodeInfo.new_for_xml(f.read())
        self.control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML)
        self.service_regs = {}
        self.reset()
        self.connection.register_object(
            "/", self.node.lookup_interface("net.connman.Manager"), self.on_manager, None, None)
        for tech in self.technologies:
            self.connection.register_object(
                TECH_PREFIX + tech, self.node.lookup_interface("net.connman.Technology"),
                self.on_technology, None, None)
        self.connection.register_object(
            CONTROL_PATH, self.control.lookup_interface("org.vesk.FakeConnman"),
            self.on_control, None, None)

    def reset(self):
        for source in getattr(self, "pending", []):
            GLib.source_remove(source)
        self.pending = set()
        for sid in list(getattr(self, "services", {})):
            self.drop_service(sid)
        self.state = "idle"
        self.technologies = {
            "wifi": {"Name": GLib.Variant("s", "WiFi"), "Type": GLib.Variant("s", "wifi"),
                     "Powered": GLib.Variant("b", True), "Connected": GLib.Variant("b", False),
                     "Tethering": GLib.Variant("b", False)},
            "ethernet": {"Name": GLib.Variant("s", "Wired"), "Type": GLib.Variant("s", "ethernet"),
                         "Powered": GLib.Variant("b", True), "Connected": GLib.Variant("b", False),
                         "Tethering": GLib.Variant("b", False)},
        }
        self.services = {}
        self.order = []
        self.agent = None  # (unique name, path)
        self.scan_fails = False
        self.connect_delay_ms = 0
        self.connect_fails = False
        self.failing_properties = set()
        self.journal = []

    # -- helpers -------------------------------------------------------------

    def emit(self, path, interface, name, value):
        self.connection.emit_signal(
            None, path, interface, "PropertyChanged", GLib.Variant("(sv)", (name, value)))

    def set_state(self, state):
        if state != self.state:
            self.state = state
            self.emit("/", "net.connman.Manager", "State", GLib.Variant("s", state))

    def set_service_property(self, sid, name, value):
        self.services[sid][name] = value
        self.emit(SERVICE_PREFIX + sid, "net.connman.Service", name, value)

    def update_manager_state(self):
        states = [s["State"].unpack() for s in self.services.values() if "State" in s]
        if "online" in states:
            self.set_state("online")
        elif "ready" in states:
            self.set_state("ready")
        elif self.state in ("online", "ready"):
            self.set_state("idle")

    def drop_service(self, sid):
        reg = self.service_regs.pop(sid, None)
        if reg:
            self.connection.unregister_object(reg)
        self.services.pop(sid, None)
        if sid in getattr(self, "order", []):
            self.order.remove(sid)

    def add_service(self, sid, name, strength, state, passphrase):
        self.drop_service(sid)
        props = {"State": GLib.Variant("s", state), "AutoConnect": GLib.Variant("b", False),
                 "_passphrase": passphrase}
        if name:
            props["Name"] = GLib.Variant("s", name)
        if strength >= 0:
            props["Strength"] = GLib.Variant("y", strength)
        props["Type"] = GLib.Variant("s", "ethernet" if sid.startswith("ethernet") else "wifi")
        props["IPv4"] = GLib.Variant("a{sv}", {"Method": GLib.Variant("s", "dhcp")})
        props["Nameservers"] = GLib.Variant("as", [])
        self.services[sid] = props
        self.order.append(sid)
        self.service_regs[sid] = self.connection.register_object(
            SERVICE_PREFIX + sid, self.node.lookup_interface("net.connman.Service"),
            self.on_service, None, None)
        self.update_manager_state()

    def error(self, invocation, name, message):
        invocation.return_dbus_error("net.connman.Error." + name, message)

    def dict_of(self, props):
        return {k: v for k, v in props.items() if not k.startswith("_")}

    # -- net.connman.Manager ---------------------------------------------------

    def on_manager(self, conn, sender, path, interface, method, params, invocation):
        self.journal.append(method)
        if method == "GetProperties":
            invocation.return_value(GLib.Variant(
                "(a{sv})", ({"State": GLib.Variant("s", self.state),
                             "OfflineMode": GLib.Variant("b", False)},)))
        elif method == "GetTechnologies":
            techs = [(TECH_PREFIX + t, p) for t, p in self.technologies.items()]
            invocation.return_value(GLib.Variant("(a(oa{sv}))", (techs,)))
        elif method == "GetServices":
            services = [(SERVICE_PREFIX + sid, self.dict_of(self.services[sid])) for sid in self.order]
            invocation.return_value(GLib.Variant("(a(oa{sv}))", (services,)))
        elif method == "GetTetheringClients":
            invocation.return_value(GLib.Variant("(as)", ([],)))
        elif method == "RegisterAgent":
            (agent_path,) = params.unpack()
            if self.agent is not None and self.agent[0] != sender:
                self.error(invocation, "AlreadyExists", "Already exists")
                return
            self.agent = (sender, agent_path)
            invocation.return_value(None)
        elif method == "UnregisterAgent":
            (agent_path,) = params.unpack()
            if self.agent != (sender, agent_path):
                self.error(invocation, "NotRegistered", "Not registered")
                return
            self.agent = None
            invocation.return_value(None)
        else:
            self.error(invocation, "NotSupported", "Not supported")

    # -- net.connman.Technology ------------------------------------------------

    def on_technology(self, conn, sender, path, interface, method, params, invocation):
        tech = path[len(TECH_PREFIX):]
        props = self.technologies[tech]
        if method == "GetProperties":
            self.journal.append("GetProperties " + tech)
            invocation.return_value(GLib.Variant("(a{sv})", (props,)))
        elif method == "SetProperty":
            name, value = params.unpack()
            shown = "***" if name == "TetheringPassphrase" else str(value)
            self.journal.append("SetProperty %s %s=%s" % (tech, name, shown))
            if name in self.failing_properties:
                self.error(invocation, "Failed", "Refused")
                return
            if name not in TECH_WRITABLE:
                self.error(invocation, "InvalidProperty", "Invalid property")
                return
            variant = params.get_child_value(1).get_variant()
            if variant.get_type_string() != TECH_WRITABLE[name]:
                self.error(invocation, "InvalidArguments", "Invalid arguments")
                return
            props[name] = variant
            self.emit(path, "net.connman.Technology", name, variant)
            invocation.return_value(None)
        elif method == "Scan":
            self.journal.append("Scan " + tech)
            if self.scan_fails or not props["Powered"].unpack():
                self.error(invocation, "Failed", "Scan failed")
            else:
                invocation.return_value(None)
        else:
            self.error(invocation, "NotSupported", "Not supported")

    # -- net.connman.Service ---------------------------------------------------

    def on_service(self, conn, sender, path, interface, method, params, invocation):
        sid = path[len(SERVICE_PREFIX):]
        props = self.services.get(sid)
        if props is None:
            self.error(invocation, "NotFound", "No such service")
            return
        self.journal.append("%s %s" % (method, sid))
        if method == "GetProperties":
            invocation.return_value(GLib.Variant("(a{sv})", (self.dict_of(props),)))
        elif method == "SetProperty":
            name = params.unpack()[0]
            if name != "AutoConnect":
                self.error(invocation, "InvalidProperty", "Invalid property")
                return
            variant = params.get_child_value(1).get_variant()
            if variant.get_type_string() != "b":
                self.error(invocation, "InvalidArguments", "Invalid arguments")
                return
            self.set_service_property(sid, name, variant)
            invocation.return_value(None)
        elif method == "Connect":
            if props["State"].unpack() in ("ready", "online"):
                self.error(invocation, "AlreadyConnected", "Already connected")
                return
            self.schedule_connect(sid, invocation)
        elif method == "Disconnect":
            self.set_service_property(sid, "State", GLib.Variant("s", "idle"))
            self.update_manager_state()
            invocation.return_value(None)
        elif method == "Remove":
            self.drop_service(sid)
            self.update_manager_state()
            invocation.return_value(None)
        else:
            self.error(invocation, "NotSupported", "Not supported")

    def schedule_connect(self, sid, invocation):
        # A reset drops the connects that are still waiting.
        holder = {}

        def fire():
            self.pending.discard(holder["id"])
            self.start_connect(sid, invocation)
            return False

        holder["id"] = GLib.timeout_add(self.connect_delay_ms, fire)
        self.pending.add(holder["id"])

    def start_connect(self, sid, invocation):
        if sid not in self.services:
            self.error(invocation, "NotFound", "No such service")
            return False
        if self.connect_fails:
            self.error(invocation, "Failed", "connect-failed")
            return False
        if not self.services[sid]["_passphrase"]:
            self.finish_connect(sid, invocation, True)
            return False
        if self.agent is None:
            self.error(invocation, "Failed", "No agent")
            return False
        fields = {"Passphrase": GLib.Variant("a{sv}", {
            "Type": GLib.Variant("s", "psk"), "Requirement": GLib.Variant("s", "mandatory")})}
        self.set_service_property(sid, "State", GLib.Variant("s", "association"))
        self.journal.append("RequestInput " + sid)

        def answered(conn, result):
            try:
                reply = conn.call_finish(result).unpack()[0]
            except GLib.Error as e:
                self.journal.append("RequestInput failed " + e.message)
                self.set_service_property(sid, "State", GLib.Variant("s", "failure"))
                self.error(invocation, "Failed", "Input request failed")
                return
            given = reply.get("Passphrase")
            self.finish_connect(sid, invocation, given == self.services[sid]["_passphrase"])

        self.connection.call(
            self.agent[0], self.agent[1], "net.connman.Agent", "RequestInput",
            GLib.Variant("(oa{sv})", (SERVICE_PREFIX + sid, fields)), GLib.VariantType("(a{sv})"),
            Gio.DBusCallFlags.NONE, AGENT_TIMEOUT_MS, None, answered)
        return False

    def finish_connect(self, sid, invocation, right):
        if sid not in self.services:
            self.error(invocation, "NotFound", "No such service")
            return
        if right:
            self.set_service_property(sid, "Error", GLib.Variant("s", ""))
            self.set_service_property(sid, "State", GLib.Variant("s", "ready"))
            self.set_service_property(sid, "State", GLib.Variant("s", "online"))
            self.update_manager_state()
            invocation.return_value(None)
            return
        self.set_service_property(sid, "Error", GLib.Variant("s", "invalid-key"))
        self.set_service_property(sid, "State", GLib.Variant("s", "failure"))
        self.journal.append("ReportError %s invalid-key" % sid)

        def reported(conn, result):
            try:
                conn.call_finish(result)
            except GLib.Error as e:
                self.journal.append("ReportError failed " + e.message)
            self.error(invocation, "Failed", "invalid-key")

        self.connection.call(
            self.agent[0], self.agent[1], "net.connman.Agent", "ReportError",
            GLib.Variant("(os)", (SERVICE_PREFIX + sid, "invalid-key")), None,
            Gio.DBusCallFlags.NONE, AGENT_TIMEOUT_MS, None, reported)

    # -- org.vesk.FakeConnman ----------------------------------------------------

    def on_control(self, conn, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "Reset":
            self.reset()
        elif method == "AddService":
            self.add_service(*args)
        elif method == "RemoveService":
            self.drop_service(args[0])
            self.update_manager_state()
        elif method == "SetServiceState":
            sid, state = args
            if sid not in self.services:
                invocation.return_dbus_error("org.vesk.FakeConnman.Error", "No such service")
                return
            self.set_service_property(sid, "State", GLib.Variant("s", state))
            self.update_manager_state()
        elif method == "SetState":
            self.set_state(args[0])
        elif method == "SetTechnologyProperty":
            tech, name, value = args
            if tech not in self.technologies:
                invocation.return_dbus_error("org.vesk.FakeConnman.Error", "No such technology")
                return
            variant = params.get_child_value(2).get_variant()
            known = TECH_TYPES.get(name)
            if known and variant.get_type_string() != known:
                invocation.return_dbus_error("org.vesk.FakeConnman.Error.InvalidArguments",
                                             "%s takes type %s" % (name, known))
                return
            self.technologies[tech][name] = variant
            self.emit(TECH_PREFIX + tech, "net.connman.Technology", name, variant)
        elif method == "SetScanFails":
            self.scan_fails = args[0]
        elif method == "SetConnectFails":
            self.connect_fails = args[0]
        elif method == "SetConnectDelay":
            self.connect_delay_ms = max(0, args[0])
        elif method == "FailSetProperty":
            name, fail = args
            if fail:
                self.failing_properties.add(name)
            else:
                self.failing_properties.discard(name)
        elif method in ("AgentRequestInput", "AgentReportError"):
            self.call_agent(method, params, invocation)
            return
        elif method == "Journal":
            invocation.return_value(GLib.Variant("(as)", (self.journal,)))
            return
        invocation.return_value(None)

    def call_agent(self, method, params, invocation):
        if self.agent is None:
            invocation.return_dbus_error("org.vesk.FakeConnman.Error", "No agent")
            return
        if method == "AgentRequestInput":
            fields = {"Passphrase": GLib.Variant("a{sv}", {"Type": GLib.Variant("s", "psk")})}
            call = ("RequestInput", GLib.Variant("(oa{sv})", (params.unpack()[0], fields)),
                    GLib.VariantType("(a{sv})"))
        else:
            call = ("ReportError", params, None)

        def done(conn, result):
            try:
                reply = conn.call_finish(result)
            except GLib.Error as e:
                invocation.return_dbus_error("org.vesk.FakeConnman.Error", e.message)
                return
            invocation.return_value(reply if method == "AgentRequestInput" else None)

        self.connection.call(self.agent[0], self.agent[1], "net.connman.Agent", call[0], call[1],
                             call[2], Gio.DBusCallFlags.NONE, AGENT_TIMEOUT_MS, None, done)


def read_services(path):
    """The AddService arguments of each service of a --services file."""
    with open(path) as source:
        entries = json.load(source)
    if not isinstance(entries, list):
        raise ValueError("not a JSON array")
    services = []
    for entry in entries:
        fields = (entry.get("id"), entry.get("name", ""), entry.get("strength", -1),
                  entry.get("state", "idle"), entry.get("passphrase", "")) if isinstance(entry, dict) else ()
        if (len(fields) != 5 or not isinstance(fields[0], str) or not re.fullmatch(r"[A-Za-z0-9_]+", fields[0])
                or not all(isinstance(f, str) for f in fields[1:2] + fields[3:])
                or type(fields[2]) is not int or fields[2] > 255):
            raise ValueError("not a service: %r" % (entry,))
        services.append(fields)
    return services


def main():
    parser = argparse.ArgumentParser(description="A fake ConnMan on the bus of DBUS_SYSTEM_BUS_ADDRESS.")
    parser.add_argument("--services", help="a JSON file of the services in reach from the start")
    args = parser.parse_args()
    services = []
    if args.services:
        try:
            services = read_services(args.services)
        except (OSError, ValueError) as error:
            print("connmand: cannot read the services of %s: %s" % (args.services, error), file=sys.stderr)
            return 2
    address = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS")
    if not address:
        print("connmand: DBUS_SYSTEM_BUS_ADDRESS is not set; the fake runs only on a private bus",
              file=sys.stderr)
        return 2
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    loop = GLib.MainLoop()
    fake = Fake(connection)
    for service in services:
        fake.add_service(*service)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    owned = []

    def acquired(conn, name):
        owned.append(name)
        print("connmand: owns %s" % name, flush=True)

    def lost(conn, name):
        print("connmand: could not own %s" % name, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, "net.connman", Gio.BusNameOwnerFlags.NONE,
                                   acquired, lost)
    loop.run()
    return 0 if owned else 1


if __name__ == "__main__":
    sys.exit(main())
