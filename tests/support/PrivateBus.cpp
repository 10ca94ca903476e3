#include "support/PrivateBus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const gManagerBin = VESK_BINARY_DIR "/platform/manager/vesk-manager";
const char* const gBusConfig = VESK_SOURCE_DIR "/platform/dbus/vesk-bus.conf";
const char* const gControl = "org.vesk.ManagerControl";

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (true) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    return line;
}

bool processGone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    // A zombie that nobody reaps counts as gone.
    std::string stat;
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return true;
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    stat.assign(buffer, n);
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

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

PrivateBus& PrivateBus::shared()
{
    static std::unique_ptr<PrivateBus> bus(new PrivateBus());
    return *bus;
}

void PrivateBus::startBus()
{
    int addressPipe[2];
    int pidPipe[2];
    if (pipe(addressPipe) != 0 || pipe(pidPipe) != 0)
        throw std::runtime_error("pipe failed");
    const std::string listen = "--address=unix:path=" + _dir + "/bus";
    const std::string config = std::string("--config-file=") + gBusConfig;
    pid_t child = fork();
    if (child == 0) {
        dup2(addressPipe[1], 3);
        dup2(pidPipe[1], 4);
        for (int fd : { addressPipe[0], addressPipe[1], pidPipe[0], pidPipe[1] })
            if (fd > 4)
                close(fd);
        execlp("dbus-daemon", "dbus-daemon", config.c_str(), listen.c_str(), "--fork", "--print-address=3",
            "--print-pid=4", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(addressPipe[1]);
    close(pidPipe[1]);
    _address = readLine(addressPipe[0]);
    const std::string pid = readLine(pidPipe[0]);
    close(addressPipe[0]);
    close(pidPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (_address.empty() || pid.empty())
        throw std::runtime_error("dbus-daemon did not start");
    _busPid = static_cast<pid_t>(std::stol(pid));

    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        _hadOldAddress = true;
        _oldAddress = old;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", _address.c_str(), 1);

    GError* error = nullptr;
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
    if (_busPid > 0) {
        // The process's own system-bus connection must not end the test
        // program when the bus goes away.
        if (GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(system, FALSE);
            g_object_unref(system);
        }
        kill(_busPid, SIGTERM);
        for (int i = 0; i < 200 && !processGone(_busPid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        _busPid = -1;
    }
    if (_hadOldAddress)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", _oldAddress.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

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

bool PrivateBus::startManager(const std::vector<std::string>& args)
{
    if (_managerPid > 0)
        return true;
    std::vector<std::string> argv = { gManagerBin, "--state", statePath() };
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> raw;
        for (auto& arg : argv)
            raw.push_back(arg.data());
        raw.push_back(nullptr);
        execv(gManagerBin, raw.data());
        _exit(127);
    }
    _managerPid = child;
    for (int i = 0; i < 500; ++i) {
        if (managerOwnsName())
            return true;
        int status = 0;
        if (waitpid(_managerPid, &status, WNOHANG) == _managerPid) {
            _managerPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void PrivateBus::stopManager()
{
    if (_managerPid <= 0)
        return;
    kill(_managerPid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(_managerPid, &status, WNOHANG) == _managerPid) {
            _managerPid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (_managerPid > 0) {
        kill(_managerPid, SIGKILL);
        waitpid(_managerPid, &status, 0);
        _managerPid = -1;
    }
    // Until the bus has dropped the name, a new manager could not own it.
    for (int i = 0; i < 500 && managerOwnsName(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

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

bool PrivateBus::waitForJournal(const std::string& entry, int count, int timeoutMillis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    do {
        int seen = 0;
        for (const auto& line : journal())
            seen += line == entry ? 1 : 0;
        if (seen >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
