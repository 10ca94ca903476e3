/*
 * Serves org.vesk.Manager on the system bus: stored items and texts, timers, alarm clocks,
 * messages passed on as signals, and a second interface that drives and inspects the service. run
 * loads the state, registers the object, takes the bus name and runs the main loop. onFilter
 * answers manager calls on GDBus's worker thread, while control calls, timers and alarms run on
 * the main thread, so both sides take _mutex around the shared state. Values go to the store
 * before memory, timers to memory before the store. Signals leave through emit, which bounds the
 * unsent bytes and fills the journal.
 */
#include "platform/manager/ManagerService.h"

#include "hubbus/VeskManager.h"
#include "platform/hubbus/ManagerLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <glib-unix.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const gBusName = "org.vesk.Manager";
const char* const gObjectPath = "/org/vesk/Manager";
const char* const gInterface = "org.vesk.Manager";
// The control journal keeps the latest entries within both bounds.
const size_t gJournalBytes = 4 * 1024 * 1024;
const char* const gStorageError = "org.vesk.Manager.Error.Storage";
// Signals queued for the bus and not yet written. A subscriber that stops
// reading can make the bus stop reading from the service; past this the
// service drops its signals instead of growing.
const size_t gUnsentSignalBytes = 8 * 1024 * 1024;

// GDBus checks a control call's arguments against this XML before onMethodCall sees it, so the
// formats in handleControlCall must match the signatures here. A new control method needs both an
// entry here and a branch there.
const char* const gControlXml = R"xml(
<node>
  <interface name="org.vesk.ManagerControl">
    <method name="FireTimer">
      <arg name="app_id" type="i" direction="in"/>
      <arg name="timer_id" type="i" direction="in"/>
      <arg name="fired" type="b" direction="out"/>
    </method>
    <method name="FireAlarm">
      <arg name="app_id" type="i" direction="in"/>
      <arg name="alarm_id" type="i" direction="in"/>
      <arg name="fired" type="b" direction="out"/>
    </method>
    <method name="ListTimers">
      <arg name="timers" type="a(iiii)" direction="out"/>
    </method>
    <method name="ListAlarms">
      <arg name="alarms" type="a(iii)" direction="out"/>
    </method>
    <method name="SetTimeScale">
      <arg name="scale" type="d" direction="in"/>
    </method>
    <method name="HoldReady">
      <arg name="hold" type="b" direction="in"/>
    </method>
    <method name="InjectFailure">
      <arg name="method" type="s" direction="in"/>
      <arg name="count" type="i" direction="in"/>
    </method>
    <method name="Journal">
      <arg name="entries" type="as" direction="out"/>
    </method>
    <method name="Reset"/>
  </interface>
</node>)xml";

// The names InjectFailure accepts. They mirror the branches of handleManagerCall; a method added
// there but not here could not be made to fail.
const char* const gManagerMethods[] = { "GetItem", "SetItem", "GetText", "SetText", "GetTextId", "SetSignal",
    "SetTimeout", "SetAlarmClock", "SetPriorityMessage", "SetMapMessage", "GetWifi", "SetWifi" };

// What a timeout source hands to onTimer or onAlarm; the key is the application id with the timer
// or alarm id. Each source has its own copy, deleted by the source's destroy notice, so it is
// freed both when the source ends and when it is removed early.
struct SourceData {
    ManagerService* service;
    std::pair<int, int> key;
};

// A call answered with an error, for the log: the method, the caller and the
// reason, never the arguments (they may hold a passphrase).
void logRefused(const char* method, const char* sender, const std::string& name, const std::string& message)
{
    // The reason may quote the caller's text: escaped, so it stays one line.
    gchar* reason = g_strescape(message.c_str(), nullptr);
    g_printerr("vesk-manager: refused %s from %s: %s: %s\n", method ? method : "?", sender ? sender : "?",
        name.c_str(), reason);
    g_free(reason);
}

// Logs first, because the return call takes over the invocation from which the method name and the
// sender are read.
void returnError(GDBusMethodInvocation* invocation, const char* name, const std::string& message)
{
    logRefused(g_dbus_method_invocation_get_method_name(invocation),
        g_dbus_method_invocation_get_sender(invocation), name, message);
    g_dbus_method_invocation_return_dbus_error(invocation, name, message.c_str());
}

void invalidArgs(GDBusMethodInvocation* invocation, const std::string& message)
{
    returnError(invocation, "org.freedesktop.DBus.Error.InvalidArgs", message);
}

// Reads a file whole. False means that it could not be opened, and content is then left as it was;
// an empty file succeeds with an empty string.
bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

// The bytes of a map message's keys and values (strings by their length).
size_t mapLength(GVariant* map)
{
    size_t length = 0;
    GVariantIter iter;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, map);
    // The key is borrowed from the map, but each value is a new reference, dropped at the end of
    // its round. A serialised string ends in a zero byte that is not counted: key "name" with the
    // string "abc" adds 4 + 3 = 7, with an int32 4 + 4 = 8.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        length += strlen(key);
        length += g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_size(value) - 1
                                                                     : g_variant_get_size(value);
        g_variant_unref(value);
    }
    return length;
}

} // namespace

ManagerService::ManagerService(const Options& options)
    : _options(options)
    , _timeScale(options.timeScale)
    , _store(options.statePath)
{
}

// Undoes as much as run got to, which may be little: each id and pointer is tested because run can
// return early without a bus, a registration or a loop. The sources hold a bare pointer to this
// service, so they have to go before it does.
ManagerService::~ManagerService()
{
    for (auto& entry : _timers)
        if (entry.second.source)
            g_source_remove(entry.second.source);
    for (auto& entry : _alarms)
        if (entry.second.source)
            g_source_remove(entry.second.source);
    if (_syncSource)
        g_source_remove(_syncSource);
    if (_connection) {
        // The filter also holds a bare pointer to this service, and the worker thread may be
        // inside it; the wait in removeFilter keeps the members alive until it is out.
        removeFilter();
        if (_registration)
            g_dbus_connection_unregister_object(_connection, _registration);
        if (_controlRegistration)
            g_dbus_connection_unregister_object(_connection, _controlRegistration);
        g_object_unref(_connection);
    }
    if (_loop)
        g_main_loop_unref(_loop);
}

// Gives 1 when the bus, the object or the name cannot be had, else _status once SIGTERM or SIGINT
// has ended the loop.
int ManagerService::run()
{
    g_printerr("vesk-manager: starting (pid %d); state in %s; seed %s; catalogues %s; time scale %g\n",
        static_cast<int>(getpid()), _options.statePath.empty() ? "memory only" : _options.statePath.c_str(),
        _options.seedPath.empty() ? "none" : _options.seedPath.c_str(),
        _options.catalogueDir.empty() ? "none" : _options.catalogueDir.c_str(), _timeScale);
    // The order sets which value wins: openState lays stored values over the seed in the same
    // maps. There is no connection yet, so no other thread can reach the members and no lock is
    // taken. Timers armed here wait for the main loop.
    loadCatalogues();
    applySeed();
    openState();

    GError* error = nullptr;
    _connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!_connection) {
        g_printerr("vesk-manager: no bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    // GDBus would otherwise end the process itself when the shared bus connection closes.
    g_dbus_connection_set_exit_on_close(_connection, FALSE);

    // From here on the worker thread can enter handleManagerCall, even before the main loop runs,
    // so the loaded values have to be in place by now.
    _filter = g_dbus_connection_add_filter(
        _connection, &ManagerService::onFilter, this, &ManagerService::onFilterReleased);
    static const GDBusInterfaceVTable vtable
        = { &ManagerService::onMethodCall, nullptr, nullptr, { nullptr } };
    // Needed although the filter answers most manager calls: through the registered object GDBus
    // answers introspection, refuses wrong arguments and delivers what the filter passes on. Both
    // interfaces share this vtable, and onMethodCall tells them apart by name.
    _registration = g_dbus_connection_register_object(
        _connection, gObjectPath, vesk_manager__interface_info(), &vtable, this, nullptr, &error);
    GDBusNodeInfo* control = g_dbus_node_info_new_for_xml(gControlXml, &error);
    if (_registration && control)
        _controlRegistration = g_dbus_connection_register_object(
            _connection, gObjectPath, control->interfaces[0], &vtable, this, nullptr, &error);
    // Registration holds its own reference to the interface description, so the parsed node can be
    // released at once, whether it worked or not.
    if (control)
        g_dbus_node_info_unref(control);
    if (!_registration || !_controlRegistration) {
        g_printerr("vesk-manager: cannot register the object: %s\n", error ? error->message : "");
        g_clear_error(&error);
        return 1;
    }

    // Ready before the name is owned: a client that finds the name finds item 0.
    _ready = !_options.holdReady;

    // Asked for without queueing, so a second instance gets an answer other than 1 and exits
    // instead of waiting for the first one to leave.
    GVariant* reply
        = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", gBusName, 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        g_printerr("vesk-manager: cannot own %s: %s\n", gBusName, error->message);
        g_error_free(error);
        return 1;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1 /* primary owner */) {
        g_printerr("vesk-manager: %s is owned by another process\n", gBusName);
        return 1;
    }

    const gchar* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    g_printerr("vesk-manager: owns %s, object %s, on the bus %s; %s\n", gBusName, gObjectPath,
        address ? address : "of the system", _ready ? "ready (item 0 \"DbReady\")" : "readiness held back");

    _loop = g_main_loop_new(nullptr, FALSE);
    // Runs as a main loop source and not inside a signal handler, so it may call GLib freely. It
    // stays attached, so that the two g_source_remove calls after the loop still find their ids.
    auto quit = [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, quit, _loop);
    guint interrupt = g_unix_signal_add(SIGINT, quit, _loop);
    // Committed writes reach the disk within a second.
    _syncSource = g_timeout_add_seconds(1, &ManagerService::onSync, this);
    g_main_loop_run(_loop);
    g_source_remove(term);
    g_source_remove(interrupt);
    // Calls still being answered on the worker thread are stored before the end.
    removeFilter();
    // Taken only after removeFilter, which waits for a call still running on the worker thread and
    // may run timer callbacks meanwhile; both want this lock. Holding it across that wait would
    // block forever.
    std::lock_guard<std::mutex> lock(_mutex);
    _store.sync();
    g_printerr("vesk-manager: stopped\n");
    return _status;
}

void ManagerService::onFilterReleased(gpointer self)
{
    static_cast<ManagerService*>(self)->_filterReleased = true;
}

// GDBus may still be running the filter on its worker thread after the
// removal; the release notice comes on this thread's context once it is done.
void ManagerService::removeFilter()
{
    if (!_filter)
        return;
    g_dbus_connection_remove_filter(_connection, _filter);
    // Cleared so that a second call, from the destructor after a normal run, returns at once.
    _filter = 0;
    while (!_filterReleased)
        g_main_context_iteration(nullptr, TRUE);
}

// ---- method calls ---------------------------------------------------------

// Answers calls of org.vesk.Manager on the worker thread, without the hop to
// the main loop. Anything else, and calls whose arguments do not match the
// interface, go on to the registered object.
GDBusMessage* ManagerService::onFilter(
    GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer self)
{
    auto* service = static_cast<ManagerService*>(self);
    if (!incoming) {
        // About to be written: no longer queued.
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL
            && g_strcmp0(g_dbus_message_get_path(message), gObjectPath) == 0) {
            GVariant* body = g_dbus_message_get_body(message);
            // Gives back what emit added for this signal. The body is the same tuple that emit
            // measured, so the same size comes off. _mutex is not held here.
            service->_unsentSignalBytes -= body ? g_variant_get_size(body) : 0;
        }
        return message;
    }
    // g_strcmp0 takes a missing interface as unequal, so a call that leaves the interface out is
    // passed on too and can reach handleManagerCall through onMethodCall.
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL
        || g_strcmp0(g_dbus_message_get_interface(message), gInterface) != 0
        || g_strcmp0(g_dbus_message_get_path(message), gObjectPath) != 0)
        return message;
    GDBusMethodInfo* info = g_dbus_interface_info_lookup_method(
        vesk_manager__interface_info(), g_dbus_message_get_member(message));
    if (!info)
        return message;
    // Joins the argument types the way a message signature is written: SetItem's int32 and two
    // strings make "iss". This has to be settled before handleManagerCall, whose g_variant_get
    // formats rely on exactly these types.
    std::string expected;
    for (GDBusArgInfo** arg = info->in_args; arg && *arg; ++arg)
        expected += (*arg)->signature;
    const gchar* signature = g_dbus_message_get_signature(message);
    if (expected != (signature ? signature : "")) {
        // GDBus answers it with InvalidArgs.
        logRefused(info->name, g_dbus_message_get_sender(message), "org.freedesktop.DBus.Error.InvalidArgs",
            std::string("arguments (") + (signature ? signature : "") + "), expected (" + expected + ")");
        return message;
    }

    // A call without arguments, such as GetWifi, may have no body; an empty tuple stands in, so
    // handleManagerCall gets a variant in either case.
    GVariant* body = g_dbus_message_get_body(message);
    GVariant* empty = body ? nullptr : g_variant_ref_sink(g_variant_new("()"));
    Answer answer;
    service->handleManagerCall(info->name, body ? body : empty, answer);
    if (empty)
        g_variant_unref(empty);

    // The reply message takes over the floating variant, and a method without a result answers
    // with an empty tuple. When the caller wants no reply nothing takes the variant over, so it is
    // sunk and released by hand.
    if (!(g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED)) {
        GDBusMessage* reply;
        if (answer.errorName.empty()) {
            reply = g_dbus_message_new_method_reply(message);
            g_dbus_message_set_body(reply, answer.reply ? answer.reply : g_variant_new("()"));
        } else {
            logRefused(info->name, g_dbus_message_get_sender(message), answer.errorName, answer.errorMessage);
            reply = g_dbus_message_new_method_error_literal(
                message, answer.errorName.c_str(), answer.errorMessage.c_str());
        }
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    } else if (answer.reply) {
        g_variant_unref(g_variant_ref_sink(answer.reply));
    }
    // Returning null keeps the message from the registered object, which would otherwise answer it
    // a second time. A filter that swallows a message also has to drop the reference it was given.
    g_object_unref(message);
    return nullptr;
}

// Runs on the main thread for control calls and for manager calls that the filter passed on. It
// takes no lock itself, because both handlers do, and std::mutex must not be locked twice by one
// thread.
void ManagerService::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* service = static_cast<ManagerService*>(self);
    if (g_strcmp0(interface, gInterface) != 0) {
        service->handleControlCall(method, parameters, invocation);
        return;
    }
    Answer answer;
    service->handleManagerCall(method, parameters, answer);
    if (answer.errorName.empty())
        g_dbus_method_invocation_return_value(invocation, answer.reply);
    else
        returnError(invocation, answer.errorName.c_str(), answer.errorMessage);
}

// Uses up one failure set by InjectFailure: with a count of 2 the next two calls of the method
// fail, the second of them erases the entry, and the third goes through. The caller holds _mutex.
bool ManagerService::takeInjectedFailure(const std::string& method, Answer& answer)
{
    auto found = _failures.find(method);
    if (found == _failures.end())
        return false;
    if (--found->second <= 0)
        _failures.erase(found);
    answer.error("org.vesk.Manager.Error.Injected", "Injected failure of " + method);
    return true;
}

// Carries out one manager call and leaves its result or error in answer. onFilter and onMethodCall
// come here from different threads, so the lock covers the whole call. The helpers used below rely
// on it and must not lock _mutex again.
void ManagerService::handleManagerCall(const std::string& method, GVariant* parameters, Answer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Comes before the arguments are looked at, so a call that is made to fail changes nothing.
    if (takeInjectedFailure(method, answer))
        return;

    if (method == "GetItem") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        std::string key;
        std::string value;
        // Item 0 lives in _ready and not in _items. An unknown id, and item 0 while readiness is
        // held back, answer with two empty strings rather than an error.
        if (id == 0) {
            if (_ready) {
                key = "DbReady";
                value = "true";
            }
        } else {
            auto found = _items.find(id);
            if (found != _items.end()) {
                key = found->second.first;
                value = found->second.second;
            }
        }
        answer.value(g_variant_new("(ss)", key.c_str(), value.c_str()));
    } else if (method == "SetItem") {
        gint32 id = 0;
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        // The & forms point into parameters without copying; the assignment to _items makes the
        // copies that outlive the call.
        g_variant_get(parameters, "(i&s&s)", &id, &key, &value);
        if (id == 0)
            return answer.invalid("item 0 is the service's readiness and cannot be written");
        if (strlen(key) > ManagerLimits::maxItemLength || strlen(value) > ManagerLimits::maxItemLength)
            return answer.invalid("item key or value longer than 1024 bytes");
        // The database goes first: when it refuses, the old value stays in memory and the caller
        // is told. With a state path, storable is true only while the store is open; without one
        // the store stays closed and only memory is written. SetText and SetWifi keep the same
        // order.
        if (!storable() || (_store.isOpen() && !_store.setItem(id, key, value)))
            return answer.error(gStorageError, "item not stored: " + _store.error());
        _items[id] = { key, value };
        answer.value(nullptr);
    } else if (method == "GetText") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        auto found = _texts.find(id);
        const std::string text = found == _texts.end() ? std::string() : found->second;
        // The length counts bytes of UTF-8, not characters. An unknown id gives an empty text and
        // length 0, not an error.
        answer.value(g_variant_new("(si)", text.c_str(), static_cast<gint32>(text.size())));
    } else if (method == "SetText") {
        gint32 id = 0;
        const gchar* text = nullptr;
        gint32 length = 0;
        g_variant_get(parameters, "(i&si)", &id, &text, &length);
        if (strlen(text) > ManagerLimits::maxTextLength)
            return answer.invalid("text longer than 1 MiB");
        if (!storable() || (_store.isOpen() && !_store.setText(id, text)))
            return answer.error(gStorageError, "text not stored: " + _store.error());
        _texts[id] = text;
        answer.value(nullptr);
    } else if (method == "GetTextId") {
        const gchar* textId = nullptr;
        g_variant_get(parameters, "(&s)", &textId);
        if (strlen(textId) > ManagerLimits::maxItemLength)
            return answer.invalid("text id longer than 1024 bytes");
        const std::string text = lookupText(textId);
        // The language sent back is the one in force, even when lookupText fell back to the "en"
        // text or found none.
        answer.value(g_variant_new("(ss)", text.c_str(), currentLanguage().c_str()));
    } else if (method == "SetSignal") {
        gint32 id = 0;
        g_variant_get(parameters, "(i)", &id);
        emit("SendSignal", g_variant_new("(i)", id), "signal " + std::to_string(id));
        answer.value(g_variant_new("(b)", TRUE));
    } else if (method == "SetTimeout") {
        gint32 appId = 0, timerId = 0, mode = 0, milliseconds = 0;
        g_variant_get(parameters, "(iiii)", &appId, &timerId, &mode, &milliseconds);
        // Application and timer id name a timer together, so two applications may use the same
        // timer number.
        const Key key { appId, timerId };
        if (mode == 2 || mode == 4) {
            // Asked before cancelTimer erases the entry, because only a timer that was armed can
            // have a row to remove. Modes 2 and 4 both cancel whatever is armed under the key,
            // one-shot or repeating.
            const bool armed = _timers.count(key) > 0;
            cancelTimer(key);
            if (armed)
                keepTimerRows([&] { return _store.removeTimer(key); });
        } else if (mode == 1 || mode == 3) {
            // A one-shot of 0 ms is allowed and fires at the next turn of the main loop. A
            // repeating timer of 0 ms would keep the loop busy without a pause.
            if (milliseconds < 0 || (mode == 3 && milliseconds == 0))
                return answer.invalid("timer period out of range");
            const guint interval = scaledInterval(milliseconds);
            // A one-shot is stored with its due time, so that a restart arms
            // it for the time left.
            const long long due = mode == 1 ? g_get_real_time() / 1000 + interval : 0;
            // Memory is changed first, because keepTimerRows may write all rows from _timers
            // instead of this one. The stored period is unscaled, while due already includes the
            // scale: 10000 ms at scale 0.5 is due 5000 ms from now.
            armTimer(key, mode, milliseconds, interval, due);
            keepTimerRows([&] { return _store.setTimer(key, { mode, milliseconds, due }); });
        } else {
            return answer.invalid("unknown timer mode " + std::to_string(mode));
        }
        answer.value(nullptr);
    } else if (method == "SetAlarmClock") {
        gint32 appId = 0, alarmId = 0, mode = 0, seconds = 0;
        g_variant_get(parameters, "(iiii)", &appId, &alarmId, &mode, &seconds);
        const Key key { appId, alarmId };
        if (mode == 2) {
            const bool armed = _alarms.count(key) > 0;
            cancelAlarm(key);
            if (armed)
                keepTimerRows([&] { return _store.removeAlarm(key); });
        } else if (mode == 1) {
            // Both ends are allowed: on a day of 24 hours, 0 is the midnight that begins it and
            // 86400 the one that ends it.
            if (seconds < 0 || seconds > 86400)
                return answer.invalid("alarm second of the day out of range");
            setAlarm(key, seconds);
            storeAlarm(key, _alarms[key]);
        } else {
            return answer.invalid("unknown alarm mode " + std::to_string(mode));
        }
        answer.value(nullptr);
    } else if (method == "SetPriorityMessage") {
        gint32 appId = 0, code = 0;
        const gchar* textId = nullptr;
        g_variant_get(parameters, "(ii&s)", &appId, &code, &textId);
        if (strlen(textId) > ManagerLimits::maxMessageLength)
            return answer.invalid("message longer than 1 MiB");
        emit("PriorityMessageSignal", g_variant_new("(iis)", appId, code, textId),
            "priority " + std::to_string(appId) + " " + std::to_string(code) + " " + textId);
        answer.value(nullptr);
    } else if (method == "SetMapMessage") {
        gint32 appId = 0, type = 0;
        GVariant* data = nullptr;
        // The @ form hands out a new reference, so each way out of this branch has to release
        // data. The tuple made for emit takes a reference of its own.
        g_variant_get(parameters, "(ii@a{sv})", &appId, &type, &data);
        if (g_variant_n_children(data) == 0) {
            g_variant_unref(data);
            return answer.invalid("empty map");
        }
        if (mapLength(data) > ManagerLimits::maxMessageLength) {
            g_variant_unref(data);
            return answer.invalid("message longer than 1 MiB");
        }
        gchar* printed = g_variant_print(data, FALSE);
        emit("MapMessageSignal", g_variant_new("(ii@a{sv})", appId, type, data),
            "map " + std::to_string(appId) + " " + std::to_string(type) + " " + printed);
        g_free(printed);
        g_variant_unref(data);
        answer.value(nullptr);
    } else if (method == "GetWifi") {
        answer.value(g_variant_new("(ss)", _wifi.first.c_str(), _wifi.second.c_str()));
    } else if (method == "SetWifi") {
        const gchar* ssid = nullptr;
        const gchar* passphrase = nullptr;
        g_variant_get(parameters, "(&s&s)", &ssid, &passphrase);
        if (strlen(ssid) > ManagerLimits::maxItemLength || strlen(passphrase) > ManagerLimits::maxItemLength)
            return answer.invalid("Wi-Fi name or passphrase longer than 1024 bytes");
        if (!storable() || (_store.isOpen() && !_store.setWifi(ssid, passphrase)))
            return answer.error(gStorageError, "Wi-Fi pair not stored: " + _store.error());
        _wifi = { ssid, passphrase };
        answer.value(nullptr);
    } else {
        answer.error("org.freedesktop.DBus.Error.UnknownMethod", "unknown method " + method);
    }
}

// Carries out a control call on the main thread. Each path answers the invocation exactly once,
// since answering gives it up. The lock is needed here too: the scale, the readiness and the
// injected failures set here are read by manager calls on the worker thread.
void ManagerService::handleControlCall(
    const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (method == "FireTimer" || method == "FireAlarm") {
        gint32 appId = 0, id = 0;
        g_variant_get(parameters, "(ii)", &appId, &id);
        const Key key { appId, id };
        bool fired = false;
        // The count test guards fireTimer, which looks the key up with operator[] and would insert
        // an empty timer. FireTimer acts like an expiry: a one-shot is gone afterwards, a
        // repeating timer starts a fresh period. FireAlarm only sends the signal and leaves the
        // alarm clock armed for its own time.
        if (method == "FireTimer" && _timers.count(key)) {
            fireTimer(key);
            fired = true;
        } else if (method == "FireAlarm" && _alarms.count(key)) {
            emit("SendAlarmClockSignal", g_variant_new("(ii)", appId, id),
                "alarm " + std::to_string(appId) + " " + std::to_string(id));
            fired = true;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", fired));
    } else if (method == "ListTimers") {
        // g_variant_new takes over the builder's content and clears it, so the builder is not
        // released by hand. The periods listed are those the callers gave, without the time scale.
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiii)"));
        for (const auto& entry : _timers)
            g_variant_builder_add(&builder, "(iiii)", entry.first.first, entry.first.second,
                entry.second.mode, entry.second.milliseconds);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(iiii))", &builder));
    } else if (method == "ListAlarms") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iii)"));
        for (const auto& entry : _alarms)
            g_variant_builder_add(
                &builder, "(iii)", entry.first.first, entry.first.second, entry.second.seconds);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(iii))", &builder));
    } else if (method == "SetTimeScale") {
        gdouble scale = 1.0;
        g_variant_get(parameters, "(d)", &scale);
        // Written as a negation so that NaN, which compares false with everything, is refused as
        // well. The new scale counts for timers armed from now on; a running one keeps its
        // interval until it is armed again.
        if (!(scale > 0.0) || scale > 1000.0)
            return invalidArgs(invocation, "time scale out of range");
        _timeScale = scale;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "HoldReady") {
        gboolean hold = FALSE;
        g_variant_get(parameters, "(b)", &hold);
        // Changes only what GetItem answers for item 0; the other methods work on as before.
        _ready = !hold;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "InjectFailure") {
        const gchar* name = nullptr;
        gint32 count = 0;
        g_variant_get(parameters, "(&si)", &name, &count);
        bool known = false;
        for (const char* candidate : gManagerMethods)
            known = known || g_strcmp0(candidate, name) == 0;
        if (!known)
            return invalidArgs(invocation, std::string("unknown method ") + name);
        // A new count replaces the earlier one instead of adding to it; 0 or less calls the
        // failure off.
        if (count > 0)
            _failures[name] = count;
        else
            _failures.erase(name);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "Journal") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& entry : _journal)
            g_variant_builder_add(&builder, "s", entry.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &builder));
    } else if (method == "Reset") {
        resetState();
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        returnError(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method " + method);
    }
}

// Broadcasts a signal and writes it to the journal once the connection has accepted it; a dropped
// or failed signal leaves no entry. It takes over the floating parameters, so callers must not
// release them. Callers hold _mutex, which guards the journal and the count of drops.
void ManagerService::emit(const char* signal, GVariant* parameters, const std::string& journalEntry)
{
    // Sinking the reference keeps the tuple alive through the measuring and the send; every way
    // out then drops it once.
    g_variant_ref_sink(parameters);
    const size_t size = g_variant_get_size(parameters);
    // With 7.5 MiB waiting, a signal of 1 MiB is dropped while a small one still goes out. Only
    // the first drop in a row is logged; the next signal that fits reports how many were lost and
    // starts the count again.
    if (_unsentSignalBytes + size > gUnsentSignalBytes) {
        if (_droppedSignals++ == 0)
            g_printerr("vesk-manager: the bus takes no more messages from the service (%zu bytes waiting): "
                       "signals are dropped\n",
                _unsentSignalBytes.load());
        g_variant_unref(parameters);
        return;
    }
    if (_droppedSignals > 0) {
        g_printerr("vesk-manager: the bus takes messages again; %zu signals were dropped\n", _droppedSignals);
        _droppedSignals = 0;
    }
    // Counted before the send: the filter may see it written at once.
    _unsentSignalBytes += size;
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(
            _connection, nullptr, gObjectPath, gInterface, signal, parameters, &error)) {
        // A signal that was not queued does not pass the filter, so its bytes have to be taken off
        // here.
        _unsentSignalBytes -= size;
        g_printerr("vesk-manager: %s not sent: %s\n", signal, error->message);
        g_error_free(error);
        g_variant_unref(parameters);
        return;
    }
    g_variant_unref(parameters);
    journal(journalEntry);
}

void ManagerService::journal(std::string entry)
{
    _journalBytes += entry.size();
    _journal.push_back(std::move(entry));
    // Drops the oldest entries first. The byte bound spares the last entry, so a single one above
    // 4 MiB is still kept; the limit on the number has no such exception, and a journalLimit of 0
    // keeps none.
    while (
        _journal.size() > _options.journalLimit || (_journalBytes > gJournalBytes && _journal.size() > 1)) {
        _journalBytes -= _journal.front().size();
        _journal.pop_front();
    }
}

// ---- timers ---------------------------------------------------------------

guint ManagerService::scaledInterval(int milliseconds) const
{
    // Rounded up so that a positive period does not become 0: 1 ms at scale 0.001 stays 1 ms, and
    // 5 ms at scale 0.5 becomes 3. The cap matters for long periods at large scales: 5,000,000 ms
    // at 1000 would be 5,000,000,000, more than the 4,294,967,295 a guint holds.
    const double scaled = std::ceil(milliseconds * _timeScale);
    return scaled > G_MAXUINT ? G_MAXUINT : static_cast<guint>(scaled);
}

// Arms the timer in memory, replacing one of the same key; the first expiry
// comes after interval milliseconds.
void ManagerService::armTimer(const Key& key, int mode, int milliseconds, guint interval, long long due)
{
    cancelTimer(key);
    Timer& timer = _timers[key];
    timer.mode = mode;
    timer.milliseconds = milliseconds;
    timer.due = due;
    // The source attaches to the default main context whichever thread arms it, so onTimer runs on
    // the main thread. With a short interval it may start before the id is assigned here; it then
    // waits for _mutex, held by the call that arms the timer, and finds the id in place.
    timer.source = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, &ManagerService::onTimer,
        new SourceData { this, key }, [](gpointer data) { delete static_cast<SourceData*>(data); });
}

// Does nothing for a key that is not armed. The source is 0 while onTimer finishes a one-shot,
// whose source ends by itself. The key may be a reference into the very entry, as resetState
// passes it, so it must not be used after the erase.
void ManagerService::cancelTimer(const Key& key)
{
    auto found = _timers.find(key);
    if (found == _timers.end())
        return;
    if (found->second.source)
        g_source_remove(found->second.source);
    _timers.erase(found);
}

// A one-shot that expired: gone from memory and from the database.
void ManagerService::forgetOneShot(const Key& key)
{
    cancelTimer(key);
    keepTimerRows([&] { return _store.removeTimer(key); });
}

// Stores a change of the timers and alarm clocks, already made in memory.
// They are the service's own bookkeeping, not the owner's data: a disk that
// takes no writes does not refuse them, it only keeps a restart from
// restoring them. Once it takes writes again every row is written anew.
bool ManagerService::keepTimerRows(const std::function<bool()>& write)
{
    // Without a state path there are no rows to keep, and that counts as success.
    if (_options.statePath.empty())
        return true;
    // After a failed write the rows no longer match memory, so the next attempt writes both maps
    // whole and does not call write. This works because callers change the maps first: if the row
    // of one timer could not be stored and a second timer is armed later, that later call stores
    // both.
    if (storable() && _store.isOpen()
        && (_timerRowsMissing ? _store.replaceTimers(storedTimers(), storedAlarms()) : write())) {
        if (_timerRowsMissing)
            g_printerr("vesk-manager: timers and alarm clocks are stored again\n");
        _timerRowsMissing = false;
        return true;
    }
    // Makes the next call write everything; onSync sees to one each second while this is set.
    _timerRowsMissing = true;
    if (!_timerRowsLogged) {
        _timerRowsLogged = true;
        g_printerr("vesk-manager: timers and alarm clocks are armed but not stored, so a restart would not "
                   "restore them (said once): %s\n",
            _store.error().c_str());
    }
    return false;
}

// Leaves out the source id, which has no meaning after a restart. The due time of a repeating
// timer is 0 or unused, since it starts a full period when restored.
StateStore::Timers ManagerService::storedTimers() const
{
    StateStore::Timers timers;
    for (const auto& entry : _timers)
        timers[entry.first] = { entry.second.mode, entry.second.milliseconds, entry.second.due };
    return timers;
}

StateStore::Alarms ManagerService::storedAlarms() const
{
    StateStore::Alarms alarms;
    for (const auto& entry : _alarms)
        alarms[entry.first] = { entry.second.seconds, entry.second.due };
    return alarms;
}

void ManagerService::fireTimer(const Key& key)
{
    // Copied, because both branches erase the entry through cancelTimer and still need its mode or
    // period. A repeating timer is armed with the time scale of this moment.
    Timer timer = _timers[key];
    if (timer.mode == 1)
        forgetOneShot(key);
    else
        armTimer(key, timer.mode, timer.milliseconds, scaledInterval(timer.milliseconds), timer.due);
    emit("SendTimeoutSignal", g_variant_new("(ii)", key.first, key.second),
        "timeout " + std::to_string(key.first) + " " + std::to_string(key.second));
}

// Runs on the main thread when a timer's interval is over. A one-shot is forgotten before its
// signal goes out. A repeating timer keeps its source and therefore its interval, even if the time
// scale has changed since it was armed.
gboolean ManagerService::onTimer(gpointer data)
{
    auto* source = static_cast<SourceData*>(data);
    ManagerService* self = source->service;
    const Key key = source->key;
    std::lock_guard<std::mutex> lock(self->_mutex);
    auto found = self->_timers.find(key);
    // Cancelled or re-armed while this expiry waited for the lock.
    if (found == self->_timers.end() || found->second.source != g_source_get_id(g_main_current_source()))
        return G_SOURCE_REMOVE;
    Timer& timer = found->second;
    if (timer.mode == 1) {
        // The source ends with this call; forget it so cancelTimer does not remove it again.
        timer.source = 0;
        self->forgetOneShot(key);
        self->emit("SendTimeoutSignal", g_variant_new("(ii)", key.first, key.second),
            "timeout " + std::to_string(key.first) + " " + std::to_string(key.second));
        return G_SOURCE_REMOVE;
    }
    self->emit("SendTimeoutSignal", g_variant_new("(ii)", key.first, key.second),
        "timeout " + std::to_string(key.first) + " " + std::to_string(key.second));
    return G_SOURCE_CONTINUE;
}

// Arms what a service before this one stored: a repeating timer with its
// period from now, a one-shot for the time left to its due time, at most its
// period (an overdue one fires as soon as the main loop runs, once the name
// is owned), an alarm clock for its next second of the day.
void ManagerService::restoreTimers(const StateStore::Timers& timers, const StateStore::Alarms& alarms)
{
    const long long now = g_get_real_time() / 1000;
    size_t armed = 0;
    for (const auto& entry : timers) {
        const StateStore::Timer& timer = entry.second;
        if (timer.mode == 3 && timer.milliseconds > 0) {
            armTimer(entry.first, timer.mode, timer.milliseconds, scaledInterval(timer.milliseconds));
        } else if (timer.mode == 1 && timer.milliseconds >= 0) {
            // Never longer than its own period: a clock set back since (a
            // board without a real-time clock) would otherwise push it out.
            const long long period = scaledInterval(timer.milliseconds);
            // With a period of 60000 ms, a due time 20000 ms ahead waits 20000, one that passed
            // 5000 ms ago waits 0, and one that seems an hour ahead because the clock was set back
            // waits 60000. The stored due time itself is kept.
            const long long left = std::max(0LL, std::min(timer.due - now, period));
            armTimer(entry.first, timer.mode, timer.milliseconds, static_cast<guint>(left), timer.due);
        } else {
            // Rows with another mode or an impossible period are not armed, by the same limits as
            // in SetTimeout.
            continue;
        }
        ++armed;
    }
    size_t alarmsArmed = 0;
    for (const auto& entry : alarms) {
        const StateStore::Alarm& stored = entry.second;
        if (stored.seconds < 0 || stored.seconds > 86400)
            continue;
        Alarm& alarm = _alarms[entry.first];
        alarm.seconds = stored.seconds;
        // Set before armAlarm, which decides by it whether a missed alarm clock still fires. If it
        // comes back unchanged and is not ahead of now, the alarm clock is within its late minute,
        // which is what the message below reports.
        alarm.due = stored.due;
        armAlarm(entry.first, alarm);
        if (alarm.due == stored.due && stored.due <= now)
            g_printerr("vesk-manager: alarm clock %d %d came due while the service was down: it fires now\n",
                entry.first.first, entry.first.second);
        ++alarmsArmed;
    }
    if (armed > 0 || alarmsArmed > 0)
        g_printerr("vesk-manager: armed %zu stored timers and %zu alarm clocks again\n", armed, alarmsArmed);
}

// ---- alarm clocks ---------------------------------------------------------

namespace {

// Half a second into the given second of the local day (this process's time
// zone), days after today, in milliseconds of the wall clock. A client that
// reads the time in whole seconds (time(), which may lag the clock by a
// tick) then reads that second and not the one before.
long long alarmInstant(int seconds, int days)
{
    // The days are added to the date before midnight is built, so GLib takes care of month and
    // year ends. On an ordinary day, 25200 seconds with 0 days gives 07:00:00.500 today.
    GDateTime* now = g_date_time_new_now_local();
    GDateTime* day = g_date_time_add_days(now, days);
    GDateTime* midnight = g_date_time_new_local(
        g_date_time_get_year(day), g_date_time_get_month(day), g_date_time_get_day_of_month(day), 0, 0, 0);
    GDateTime* at = g_date_time_add_seconds(midnight, seconds);
    const long long instant = g_date_time_to_unix(at) * 1000 + 500;
    g_date_time_unref(at);
    g_date_time_unref(midnight);
    g_date_time_unref(day);
    g_date_time_unref(now);
    return instant;
}

// How long after its instant an alarm clock that did not fire in time still
// fires: the rest of its minute, in which a schedule check accepts it.
const long long gAlarmLateMs = 60 * 1000 - 500;

} // namespace

// Armed again for the same second, an alarm clock keeps the instant it is
// armed for; another second starts afresh.
void ManagerService::setAlarm(const Key& key, int seconds)
{
    auto found = _alarms.find(key);
    // Copied out before cancelAlarm erases the entry. The kept due time matters when an alarm
    // clock is set again within its minute but before it fired: armAlarm still sees the missed
    // instant. Once it has fired, the due time is tomorrow's, so setting it again does not repeat
    // today's.
    const Alarm previous = found == _alarms.end() ? Alarm() : found->second;
    const bool same = found != _alarms.end() && previous.seconds == seconds;
    cancelAlarm(key);
    Alarm& alarm = _alarms[key];
    alarm.seconds = seconds;
    alarm.due = same ? previous.due : 0;
    armAlarm(key, alarm);
}

// Its next instant: today's while that is ahead, else tomorrow's. An
// instant it was armed for and that passed without its firing (the service
// was down or busy) is kept within its minute: it fires at once. Having
// fired, it is armed for tomorrow, so that it fires once a day however
// often it is armed again.
void ManagerService::armAlarm(const Key& key, Alarm& alarm)
{
    const long long now = g_get_real_time() / 1000;
    const long long today = alarmInstant(alarm.seconds, 0);
    // An alarm clock for 07:00 is due at 07:00:00.500. Armed at 06:00, it gets today's instant. At
    // 07:00:30, if it has not fired, its old due time is kept and the wait is 0. From 07:01:00.000
    // on, or with the due time cleared after firing, it gets tomorrow's.
    long long next;
    if (alarm.due > 0 && alarm.due <= now && now < alarm.due + gAlarmLateMs)
        next = alarm.due;
    else if (today > now)
        next = today;
    else
        next = alarmInstant(alarm.seconds, 1);
    alarm.due = next;
    // An instant already past gives 0 and not a negative number, which would turn into a huge
    // unsigned wait. The longest wait is about a day, some 86,400,000 ms, which fits a guint.
    const long long wait = std::max(0LL, next - now);
    alarm.source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait), &ManagerService::onAlarm,
        new SourceData { this, key }, [](gpointer data) { delete static_cast<SourceData*>(data); });
}

// Call it after armAlarm, which sets the due time. The row holds that instant beside the second of
// the day, because a restarted service needs it to tell a missed alarm clock from one that has
// fired.
void ManagerService::storeAlarm(const Key& key, const Alarm& alarm)
{
    keepTimerRows([&] { return _store.setAlarm(key, { alarm.seconds, alarm.due }); });
}

// Removes the alarm clock from memory only; its row is left to the caller. As in cancelTimer, the
// key may belong to the entry and is not used after the erase.
void ManagerService::cancelAlarm(const Key& key)
{
    auto found = _alarms.find(key);
    if (found == _alarms.end())
        return;
    if (found->second.source)
        g_source_remove(found->second.source);
    _alarms.erase(found);
}

// Runs on the main thread at an alarm clock's instant. Unlike a repeating timer it gives up its
// source each time, since the wait until the same second of the next day is worked out anew. An
// expiry that was cancelled or replaced while it waited for the lock is dropped by comparing
// source ids.
gboolean ManagerService::onAlarm(gpointer data)
{
    auto* source = static_cast<SourceData*>(data);
    ManagerService* self = source->service;
    const Key key = source->key;
    std::lock_guard<std::mutex> lock(self->_mutex);
    auto found = self->_alarms.find(key);
    if (found == self->_alarms.end() || found->second.source != g_source_get_id(g_main_current_source()))
        return G_SOURCE_REMOVE;
    // Daily: arm the next day's expiry (this source ends) and store it before
    // the signal goes out, so that a restart does not fire it again.
    Alarm& alarm = found->second;
    // Cleared so that armAlarm cannot take the instant that has just fired for a missed one, which
    // would fire again at once.
    alarm.due = 0;
    self->armAlarm(key, alarm);
    self->storeAlarm(key, alarm);
    self->emit("SendAlarmClockSignal", g_variant_new("(ii)", key.first, key.second),
        "alarm " + std::to_string(key.first) + " " + std::to_string(key.second));
    return G_SOURCE_REMOVE;
}

// ---- texts by id ----------------------------------------------------------

std::string ManagerService::currentLanguage() const
{
    // Item 701 wins over 700, and a missing or empty item is passed over. The items are read on
    // each lookup, so a SetItem on either one already counts for the next GetTextId.
    for (int id : { 701, 700 }) {
        auto found = _items.find(id);
        if (found != _items.end() && !found->second.second.empty())
            return found->second.second;
    }
    return "en";
}

std::string ManagerService::lookupText(const std::string& textId) const
{
    // With "de" in force, the de catalogue is asked first, then en. A missing catalogue and a
    // missing text are treated alike, and an id found in neither gives an empty string.
    for (const std::string& language : { currentLanguage(), std::string("en") }) {
        auto catalogue = _catalogues.find(language);
        if (catalogue == _catalogues.end())
            continue;
        auto text = catalogue->second.find(textId);
        if (text != catalogue->second.end())
            return text->second;
    }
    return std::string();
}

// Fills one map of text ids to texts for each language. run calls it once, before there is a
// connection; Reset leaves the catalogues as they are. Without a folder, GetTextId answers with
// empty texts.
void ManagerService::loadCatalogues()
{
    if (_options.catalogueDir.empty())
        return;
    GDir* dir = g_dir_open(_options.catalogueDir.c_str(), 0, nullptr);
    if (!dir) {
        g_printerr("vesk-manager: no catalogue folder %s\n", _options.catalogueDir.c_str());
        return;
    }
    while (const gchar* name = g_dir_read_name(dir)) {
        if (!g_str_has_suffix(name, ".json"))
            continue;
        std::string content;
        if (!readFile(_options.catalogueDir + "/" + name, content))
            continue;
        // "de.json" becomes "de", which is the spelling that items 701 and 700 have to use.
        const std::string language(name, strlen(name) - strlen(".json"));
        try {
            const nlohmann::json texts = nlohmann::json::parse(content);
            // Created only once the file has parsed, so a broken file leaves no empty catalogue
            // behind and the remaining files still load. Entries that are not strings are skipped.
            auto& catalogue = _catalogues[language];
            for (const auto& entry : texts.items())
                if (entry.value().is_string())
                    catalogue[entry.key()] = entry.value().get<std::string>();
        } catch (const nlohmann::json::exception& e) {
            g_printerr("vesk-manager: catalogue %s unreadable: %s\n", name, e.what());
        }
    }
    g_dir_close(dir);
}

// ---- seed and state -------------------------------------------------------

// Reads {"items": {"id": [key, value]}, "texts": {"id": text}, "wifi": [ssid, passphrase]}.
bool ManagerService::loadValues(
    const std::string& path, StateStore::Items& items, StateStore::Texts& texts, StateStore::Wifi& wifi) const
{
    std::string content;
    if (!readFile(path, content))
        return false;
    try {
        // Anything malformed ends the reading: bad JSON, an id that is not a number or a missing
        // second value throws, and the answer is false. Entries read before that stay in the
        // caller's maps. openState passes maps of its own for the earlier state file, so a
        // half-read one is dropped as a whole.
        const nlohmann::json values = nlohmann::json::parse(content);
        if (values.contains("items"))
            for (const auto& entry : values.at("items").items()) {
                // Item 0 is left out, as GetItem answers it from _ready.
                const int id = std::stoi(entry.key());
                if (id != 0)
                    items[id]
                        = { entry.value().at(0).get<std::string>(), entry.value().at(1).get<std::string>() };
            }
        if (values.contains("texts"))
            for (const auto& entry : values.at("texts").items())
                texts[std::stoi(entry.key())] = entry.value().get<std::string>();
        if (values.contains("wifi"))
            wifi = { values.at("wifi").at(0).get<std::string>(), values.at("wifi").at(1).get<std::string>() };
        return true;
    } catch (const std::exception& e) {
        g_printerr("vesk-manager: %s unreadable: %s\n", path.c_str(), e.what());
        return false;
    }
}

// Serves both the start and Reset. The seed goes to memory only and is not written to the
// database, which holds what was imported or set by calls.
void ManagerService::applySeed()
{
    if (!_options.seedPath.empty())
        loadValues(_options.seedPath, _items, _texts, _wifi);
}

// Opens the database, imports an earlier JSON state file once, and lays the
// stored values over the seed.
void ManagerService::openState()
{
    if (_options.statePath.empty())
        return;
    StateStore::Timers timers;
    StateStore::Alarms alarms;
    if (!_store.open()) {
        g_printerr(
            "vesk-manager: state database not writable, writes are refused: %s\n", _store.error().c_str());
        // The stored values are still served and their timers armed, although nothing can be
        // written for now. storable tries to open the database again when the next write comes.
        _store.loadReadOnly(_items, _texts, _wifi, timers, alarms);
        restoreTimers(timers, alarms);
        return;
    }
    const std::string& legacy = _options.legacyStatePath;
    if (!legacy.empty() && legacy != _options.statePath && g_file_test(legacy.c_str(), G_FILE_TEST_EXISTS)
        && !_store.wasImported()) {
        // Read into maps of their own: the values go into the database first, and the load below
        // brings them into memory with the rest of the state.
        StateStore::Items items;
        StateStore::Texts texts;
        StateStore::Wifi wifi;
        if (!loadValues(legacy, items, texts, wifi)) {
            // Kept for inspection; the seed serves.
            std::rename(legacy.c_str(), (legacy + ".bad").c_str());
        } else if (_store.importAll(items, texts, wifi)) {
            std::rename(legacy.c_str(), (legacy + ".imported").c_str());
        } else {
            // The file keeps its name, so a later start can try the import again.
            g_printerr("vesk-manager: %s not imported: %s\n", legacy.c_str(), _store.error().c_str());
        }
    }
    if (!_store.load(_items, _texts, _wifi) || !_store.loadTimers(timers, alarms))
        g_printerr("vesk-manager: state not read: %s\n", _store.error().c_str());
    restoreTimers(timers, alarms);
}

// Whether a write can be stored: a database that could not be opened at the
// start is tried again. Without a state path every write is kept in memory.
bool ManagerService::storable()
{
    if (_options.statePath.empty() || _store.isOpen())
        return true;
    if (!_store.open())
        return false;
    // Until now memory held the seed and whatever could be read without write access; stored
    // values win over those. They are merged entry by entry, so a seed value without a stored
    // counterpart stays. No value set in the meantime is overwritten, since such writes were
    // refused while the database was closed.
    StateStore::Items items;
    StateStore::Texts texts;
    StateStore::Wifi wifi;
    _store.load(items, texts, wifi);
    for (auto& entry : items)
        _items[entry.first] = entry.second;
    for (auto& entry : texts)
        _texts[entry.first] = entry.second;
    // Two empty strings count as no stored pair and must not wipe out the one from the seed.
    if (!wifi.first.empty() || !wifi.second.empty())
        _wifi = wifi;
    return true;
}

// Takes the service back to its seed, with _mutex held by the caller. The seed is applied before
// the store is cleared, and does not go into it, so the database ends up empty while memory holds
// the seed values. The catalogues stay loaded.
void ManagerService::resetState()
{
    while (!_timers.empty())
        cancelTimer(_timers.begin()->first);
    while (!_alarms.empty())
        cancelAlarm(_alarms.begin()->first);
    _items.clear();
    _texts.clear();
    _wifi = {};
    _failures.clear();
    _journal.clear();
    _journalBytes = 0;
    _timeScale = _options.timeScale;
    // Ready afterwards even if the service was started with holdReady.
    _ready = true;
    applySeed();
    // An emptied database agrees with the empty timer maps, so no rows are missing any more.
    if (_store.isOpen() && !_store.clear())
        g_printerr("vesk-manager: stored state not cleared: %s\n", _store.error().c_str());
    else if (_store.isOpen())
        _timerRowsMissing = false;
}

// Runs every second on the main thread. The function given to keepTimerRows is only a placeholder:
// with _timerRowsMissing set, keepTimerRows writes all rows from memory and does not call it.
gboolean ManagerService::onSync(gpointer self)
{
    auto* service = static_cast<ManagerService*>(self);
    std::lock_guard<std::mutex> lock(service->_mutex);
    // Rows not stored are written once the disk takes writes again.
    if (service->_timerRowsMissing)
        service->keepTimerRows([] { return true; });
    service->_store.sync();
    return G_SOURCE_CONTINUE;
}
