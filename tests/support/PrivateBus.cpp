/*
 * Runs a message bus and the manager on it as child processes and drives the manager over D-Bus.
 * The constructor starts the bus, redirects the system-bus address to it and then starts the
 * manager; teardown stops the manager first, because stopManager() asks the bus about the name.
 * Control calls and name queries share _connection, which exists between startBus() and stopBus().
 * The control methods go through call() and unpack or drop the reply, so a failed call does not
 * throw: those with a result give false or an empty list.
 */
#include "support/PrivateBus.h"

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char* const gManagerBin = VESK_BINARY_DIR "/platform/manager/vesk-manager";
const char* const gBusConfig = VESK_SOURCE_DIR "/platform/dbus/vesk-bus.conf";
const char* const gControl = "org.vesk.ManagerControl";

} // namespace

PrivateBus::PrivateBus(const std::vector<std::string>& managerArgs)
    : _managerArgs(managerArgs)
{
    std::string pattern = (fs::temp_directory_path() / "vesk-bus-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    _dir = pattern;
    startBus();
    if (!startManager(_managerArgs)) {
        stopBus();
        throw std::runtime_error("the manager service did not start");
    }
}

PrivateBus::~PrivateBus()
{
    stopManager();
    stopBus();
    std::error_code ec;
    fs::remove_all(_dir, ec);
}

pid_t PrivateBus::managerPid() const
{
    return _manager ? _manager->pid() : -1;
}

PrivateBus& PrivateBus::shared()
{
    static std::unique_ptr<PrivateBus> bus(new PrivateBus());
    return *bus;
}

void PrivateBus::startBus()
{
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Pipe;
    options.deathSignal = SIGTERM;
    _bus = std::make_unique<ChildProcess>(
        std::vector<std::string> { "dbus-daemon", std::string("--config-file=") + gBusConfig,
            "--address=unix:path=" + _dir + "/bus", "--nofork", "--print-address=1" },
        options);
    // The daemon prints its address on standard output once it listens, so a line here also means
    // that clients can connect.
    if (!_bus->readLine(_address, std::chrono::seconds(60)) || _address.empty())
        throw std::runtime_error("dbus-daemon did not start");

    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        _hadOldAddress = true;
        _oldAddress = old;
    }
    // GLib reads this variable when it first opens its shared system-bus connection, so it has to
    // be set before the code under test asks for that bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", _address.c_str(), 1);

    GError* error = nullptr;
    // A connection separate from GLib's shared one. The message-bus flag makes GLib send the Hello
    // that a bus demands before other calls.
    _connection = g_dbus_connection_new_for_address_sync(_address.c_str(),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!_connection) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot connect to the private bus: " + message);
    }
}

void PrivateBus::stopBus()
{
    if (_connection) {
        g_dbus_connection_close_sync(_connection, nullptr, nullptr);
        g_object_unref(_connection);
        _connection = nullptr;
    }
    if (_bus) {
        // The process's own system-bus connection must not end the test
        // program when the bus goes away.
        if (GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(system, FALSE);
            g_object_unref(system);
        }
        _bus->stop(SIGTERM, std::chrono::seconds(1));
        _bus.reset();
    }
    // This comes last because g_bus_get_sync above must still see the private address: it opens a
    // connection there if the process had none.
    if (_hadOldAddress)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", _oldAddress.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// A failed query counts as not owned, so a wait for the name to appear goes on and a wait for it
// to vanish ends.
bool PrivateBus::managerOwnsName()
{
    GVariant* reply
        = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.vesk.Manager"),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Returns once the name is owned, the process has ended or 60 s have passed. While _manager is set
// it returns true at once and args go unused.
bool PrivateBus::startManager(const std::vector<std::string>& args)
{
    if (_manager)
        return true;
    // Each start names the same state file, which lets state outlive a restart; args are those of
    // this call, not the constructor's.
    std::vector<std::string> argv = { gManagerBin, "--state", statePath() };
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    options.deathSignal = SIGTERM;
    _manager = std::make_unique<ChildProcess>(argv, options);
    // A busy machine may take a long while to start it.
    bool owned
        = waitUntil([this] { return managerOwnsName() || !_manager->running(); }, std::chrono::seconds(60));
    // An ended process also ends the wait with true, so owned alone does not prove success.
    // Dropping the dead child lets a later call start a new one.
    if (!_manager->running())
        _manager.reset();
    return owned && _manager;
}

void PrivateBus::stopManager()
{
    if (!_manager)
        return;
    _manager->stop(SIGTERM, std::chrono::seconds(5));
    _manager.reset();
    // Until the bus has dropped the name, a new manager could not own it.
    waitUntil([this] { return !managerOwnsName(); });
}

// The call takes over floating parameters, so callers pass g_variant_new() results without
// releasing them; a non-null reply is the caller's to release. A reply of another type than
// replyType is an error, and so is none within 10 s.
GVariant* PrivateBus::call(const char* interface, const char* method, GVariant* parameters,
    const char* replyType, std::string* error)
{
    GError* callError = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(_connection, "org.vesk.Manager", "/org/vesk/Manager",
        interface, method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &callError);
    if (!reply) {
        if (error)
            *error = callError->message;
        g_error_free(callError);
    }
    return reply;
}

static void drop(GVariant* reply)
{
    if (reply)
        g_variant_unref(reply);
}

void PrivateBus::reset()
{
    drop(call(gControl, "Reset", nullptr, nullptr));
}

bool PrivateBus::fireTimer(int appId, int timerId)
{
    GVariant* reply = call(gControl, "FireTimer", g_variant_new("(ii)", appId, timerId), "(b)");
    // GLib's "b" writes an int-sized gboolean, for which a C++ bool would be too small. It stays
    // FALSE when the call failed.
    gboolean fired = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &fired);
    drop(reply);
    return fired;
}

bool PrivateBus::fireAlarm(int appId, int alarmId)
{
    GVariant* reply = call(gControl, "FireAlarm", g_variant_new("(ii)", appId, alarmId), "(b)");
    gboolean fired = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &fired);
    drop(reply);
    return fired;
}

void PrivateBus::setTimeScale(double scale)
{
    drop(call(gControl, "SetTimeScale", g_variant_new("(d)", scale), nullptr));
}

void PrivateBus::holdReady(bool hold)
{
    drop(call(gControl, "HoldReady", g_variant_new("(b)", hold), nullptr));
}

void PrivateBus::injectFailure(const std::string& method, int count)
{
    drop(call(gControl, "InjectFailure", g_variant_new("(si)", method.c_str(), count), nullptr));
}

std::vector<std::string> PrivateBus::journal()
{
    std::vector<std::string> entries;
    GVariant* reply = call(gControl, "Journal", nullptr, "(as)");
    if (!reply)
        return entries;
    GVariantIter* iter = nullptr;
    const gchar* entry = nullptr;
    g_variant_get(reply, "(as)", &iter);
    // "&s" lends a pointer into the reply's data, so each entry is copied before the reply is
    // released.
    while (g_variant_iter_next(iter, "&s", &entry))
        entries.emplace_back(entry);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return entries;
}

std::vector<std::tuple<int, int, int, int>> PrivateBus::listTimers()
{
    std::vector<std::tuple<int, int, int, int>> timers;
    GVariant* reply = call(gControl, "ListTimers", nullptr, "(a(iiii))");
    if (!reply)
        return timers;
    GVariantIter* iter = nullptr;
    gint32 app = 0, timer = 0, mode = 0, ms = 0;
    // The array arrives as a heap-allocated iterator, to be freed as well as the reply; a row (7,
    // 2, 0, 500) means app 7, timer 2, mode 0, 500 ms.
    g_variant_get(reply, "(a(iiii))", &iter);
    while (g_variant_iter_next(iter, "(iiii)", &app, &timer, &mode, &ms))
        timers.emplace_back(app, timer, mode, ms);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return timers;
}

std::vector<std::tuple<int, int, int>> PrivateBus::listAlarms()
{
    std::vector<std::tuple<int, int, int>> alarms;
    GVariant* reply = call(gControl, "ListAlarms", nullptr, "(a(iii))");
    if (!reply)
        return alarms;
    GVariantIter* iter = nullptr;
    gint32 app = 0, alarm = 0, seconds = 0;
    g_variant_get(reply, "(a(iii))", &iter);
    while (g_variant_iter_next(iter, "(iii)", &app, &alarm, &seconds))
        alarms.emplace_back(app, alarm, seconds);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return alarms;
}

// Each poll fetches the whole journal and counts exact matches: with A, B, A, waiting for A twice
// succeeds. A failed fetch counts as zero matches.
bool PrivateBus::waitForJournal(const std::string& entry, int count, int timeoutMillis)
{
    return waitUntil(
        [&] {
            const std::vector<std::string> lines = journal();
            return std::count(lines.begin(), lines.end(), entry) >= count;
        },
        std::chrono::milliseconds(timeoutMillis));
}
