#include "support/PrivateBus.h"
#include "support/ProcessMemory.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"
#include "system/HeldThread.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// The tests mount small file systems for the service's state. In a mount
// namespace of this process's own, taken before any thread starts, no mount
// outlives the process; the service started from here shares it.
[[maybe_unused]] const bool gPrivateMounts
    = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

class ManagerStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        ASSERT_TRUE(bus->startManager());
        bus->reset();
    }

    void TearDown() override
    {
        if (!_stateArgs.empty()) {
            // Back to the shared bus's own state for the next test.
            bus->stopManager();
            bus->startManager();
        }
        if (_mounted)
            ::umount2(_mount.c_str(), MNT_DETACH);
    }

    // Mounts a tmpfs of the given size and runs the service with its state there.
    bool startOnSmallDisk(const char* size)
    {
        if (geteuid() != 0 || !gPrivateMounts)
            return false;
        _mount = _root.dir() + "/state";
        ::mkdir(_mount.c_str(), 0700);
        _mounted = ::mount("tmpfs", _mount.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        if (!_mounted)
            return false;
        _stateArgs = { "--state", _mount + "/state.db" };
        bus->stopManager();
        return bus->startManager(_stateArgs);
    }

    bool restart()
    {
        bus->stopManager();
        return bus->startManager(_stateArgs);
    }

    // The D-Bus error name of a call, "" when it succeeded.
    std::string callError(const char* method, GVariant* parameters)
    {
        std::string error;
        GVariant* reply = bus->call("org.vesk.Manager", method, parameters, nullptr, &error);
        if (reply)
            g_variant_unref(reply);
        return error;
    }

    std::string itemValue(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        if (!reply)
            return "(no reply)";
        const gchar* key = nullptr;
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s&s)", &key, &value);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }

    std::string text(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetText", g_variant_new("(i)", id), "(si)");
        if (!reply)
            return "(no reply)";
        const gchar* value = nullptr;
        gint32 length = 0;
        g_variant_get(reply, "(&si)", &value, &length);
        std::string result = value;
        g_variant_unref(reply);
        return result;
    }

    PrivateBus* bus = nullptr;
    TestRoot _root;
    std::string _mount;
    bool _mounted = false;
    std::vector<std::string> _stateArgs;
};

TEST_F(ManagerStorageTest, AKilledServiceKeepsEveryAcknowledgedWrite)
{
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<int> acknowledged { 0 };
        std::thread writer([&] {
            for (int i = 1;; ++i) {
                const std::string value = std::to_string(i);
                GVariant* reply = bus->call(
                    "org.vesk.Manager", "SetItem", g_variant_new("(iss)", 77, "n", value.c_str()), nullptr);
                if (!reply)
                    return;
                g_variant_unref(reply);
                acknowledged = i;
            }
        });
        while (acknowledged < 20 * round)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(bus->managerPid(), SIGKILL);
        writer.join();
        bus->stopManager(); // collects the killed process
        ASSERT_TRUE(bus->startManager());
        // The write in flight may have been stored without its reply.
        const int stored = std::stoi("0" + itemValue(77));
        EXPECT_TRUE(stored == acknowledged || stored == acknowledged + 1)
            << stored << " stored, " << acknowledged << " acknowledged";
    }
}

TEST_F(ManagerStorageTest, AFullOrReadOnlyDiskRefusesWritesAndLosesNoAcknowledgedOne)
{
    if (!startOnSmallDisk("160k"))
        GTEST_SKIP() << "needs root to mount a file system";
    // A read-only file system: what is stored reads, and its timers and alarm
    // clocks are armed; writes are refused. Timers and alarm clocks are armed
    // and cancelled all the same, without their rows. The service is killed,
    // so the last writes are still in the write-ahead log.
    ASSERT_EQ(callError("SetText", g_variant_new("(isi)", 500, "kept", 4)), "");
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 600000)), "");
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 1, 1, 3600)), "");
    ::kill(bus->managerPid(), SIGKILL);
    bus->stopManager();
    ASSERT_EQ(::mount(nullptr, _mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ASSERT_TRUE(bus->startManager(_stateArgs));
    EXPECT_NE(callError("SetText", g_variant_new("(isi)", 500, "lost", 4)), "");
    EXPECT_NE(callError("SetItem", g_variant_new("(iss)", 9, "k", "v")), "");
    EXPECT_NE(callError("SetWifi", g_variant_new("(ss)", "home", "pass")), "");
    EXPECT_EQ(bus->listTimers(), (std::vector<std::tuple<int, int, int, int>> { { 3, 1, 3, 600000 } }));
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 1, 3600 } }));
    const std::pair<const char*, GVariant*> kept[] = {
        { "SetTimeout", g_variant_new("(iiii)", 3, 2, 1, 600000) },
        { "SetTimeout", g_variant_new("(iiii)", 3, 1, 4, 0) },
        { "SetAlarmClock", g_variant_new("(iiii)", 3, 2, 1, 60) },
        { "SetAlarmClock", g_variant_new("(iiii)", 3, 1, 2, 0) },
    };
    for (const auto& call : kept)
        EXPECT_EQ(callError(call.first, call.second), "") << call.first;
    EXPECT_EQ(bus->listTimers(), (std::vector<std::tuple<int, int, int, int>> { { 3, 2, 1, 600000 } }));
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 2, 60 } }));
    EXPECT_EQ(text(500), "kept");
    EXPECT_EQ(itemValue(9), "");
    ASSERT_EQ(::mount(nullptr, _mount.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    EXPECT_EQ(callError("SetItem", g_variant_new("(iss)", 9, "k", "v")), "") << "writable again";
    EXPECT_EQ(itemValue(9), "v");
    // Writable again, the next timer stores every row: what was armed and
    // cancelled meanwhile is what a restart restores.
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 3, 3, 600000)), "");
    ::kill(bus->managerPid(), SIGKILL);
    ASSERT_TRUE(restart());
    EXPECT_EQ(bus->listTimers(),
        (std::vector<std::tuple<int, int, int, int>> { { 3, 2, 1, 600000 }, { 3, 3, 3, 600000 } }));
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 2, 60 } }));

    // A full one; ids above the seed's.
    const std::string page(4096, 't');
    std::set<int> stored;
    std::string refusal;
    for (int id = 1001; id <= 1100; ++id) {
        const std::string error = callError("SetText", g_variant_new("(isi)", id, page.c_str(), 4096));
        if (error.empty())
            stored.insert(id);
        else if (refusal.empty())
            refusal = error;
    }
    EXPECT_NE(refusal.find("org.vesk.Manager.Error.Storage"), std::string::npos) << refusal;
    ASSERT_FALSE(stored.empty());
    ASSERT_LT(stored.size(), 100u);
    for (int id = 1001; id <= 1100; ++id)
        EXPECT_EQ(text(id).size(), stored.count(id) ? 4096u : 0u) << "text " << id << " while running";

    ASSERT_TRUE(restart());
    for (int id = 1001; id <= 1100; ++id)
        EXPECT_EQ(text(id).size(), stored.count(id) ? 4096u : 0u) << "text " << id << " after a restart";
    EXPECT_EQ(text(500), "kept");
}

// A one-shot whose row is stored, while a change of another timer is not (the
// disk took no writes): when the disk takes writes again and the one-shot's
// firing is the first timer write, every row is written anew without it, so a
// restart neither arms nor fires it again. Done three times: the service's
// own store of the rows, once a second, may come first.
TEST_F(ManagerStorageTest, AOneShotFiredFirstAfterTheDiskTakesWritesAgainStaysGone)
{
    if (!startOnSmallDisk("4m"))
        GTEST_SKIP() << "needs root to mount a file system";
    using Timers = std::vector<std::tuple<int, int, int, int>>;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int oneShot = 40 + round;
        const int other = 50 + round;
        ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, oneShot, 1, 600000)), "");
        ::kill(bus->managerPid(), SIGKILL);
        bus->stopManager();
        ASSERT_EQ(::mount(nullptr, _mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        ASSERT_TRUE(bus->startManager(_stateArgs));
        ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, other, 3, 600000)), "");
        ASSERT_EQ(::mount(nullptr, _mount.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
        ASSERT_TRUE(bus->fireTimer(3, oneShot));
        ::kill(bus->managerPid(), SIGKILL);
        ASSERT_TRUE(restart());
        const Timers timers = bus->listTimers();
        EXPECT_EQ(std::count(timers.begin(), timers.end(), std::make_tuple(3, oneShot, 1, 600000)), 0)
            << "the one-shot that fired is armed again after a restart";
        EXPECT_EQ(std::count(timers.begin(), timers.end(), std::make_tuple(3, other, 3, 600000)), 1)
            << "the timer armed while the disk took no writes is not restored";
    }
}

TEST_F(ManagerStorageTest, AJsonStateFileIsImportedOnce)
{
    if (!startOnSmallDisk("4m"))
        GTEST_SKIP() << "needs root to mount a file system";
    bus->stopManager();
    ::unlink((_mount + "/state.db").c_str());
    ::unlink((_mount + "/state.db-wal").c_str());
    ::unlink((_mount + "/state.db-shm").c_str());
    {
        std::ofstream json(_mount + "/state.json");
        json << R"({"items": {"604": ["buttons", "[1]"]}, "texts": {"2": "old"}, "wifi": ["home", "pw"]})";
    }
    ASSERT_TRUE(bus->startManager(_stateArgs));
    EXPECT_EQ(itemValue(604), "[1]");
    EXPECT_EQ(text(2), "old");
    EXPECT_EQ(itemValue(5), "Mirad-Socket") << "the seed still serves";
    EXPECT_FALSE(std::ifstream(_mount + "/state.json").good());
    EXPECT_TRUE(std::ifstream(_mount + "/state.json.imported").good());

    ASSERT_EQ(callError("SetItem", g_variant_new("(iss)", 604, "buttons", "[2]")), "");
    {
        std::ofstream json(_mount + "/state.json");
        json << R"({"items": {"604": ["buttons", "[3]"]}})";
    }
    ASSERT_TRUE(restart());
    EXPECT_EQ(itemValue(604), "[2]");
}

// A database of earlier versions, without the tables of timers and alarm
// clocks: its values serve and it gains them.
TEST_F(ManagerStorageTest, ADatabaseOfEarlierVersionsGainsTheTimerTables)
{
    const std::string path = _root.dir() + "/earlier.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                  "PRAGMA journal_mode=WAL;"
                  "CREATE TABLE items (id INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL);"
                  "CREATE TABLE texts (id INTEGER PRIMARY KEY, text TEXT NOT NULL);"
                  "CREATE TABLE wifi (id INTEGER PRIMARY KEY CHECK (id = 0), ssid TEXT NOT NULL, "
                  "passphrase TEXT NOT NULL);"
                  "CREATE TABLE marks (name TEXT PRIMARY KEY);"
                  "INSERT INTO items VALUES (604, 'buttons', '[7]');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    _stateArgs = { "--state", path };
    ASSERT_TRUE(restart());
    EXPECT_EQ(itemValue(604), "[7]");
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 600000)), "");
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 1, 1, 3600)), "");
    ::kill(bus->managerPid(), SIGKILL);
    ASSERT_TRUE(restart());
    EXPECT_EQ(itemValue(604), "[7]");
    EXPECT_EQ(bus->listTimers(), (std::vector<std::tuple<int, int, int, int>> { { 3, 1, 3, 600000 } }));
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 1, 3600 } }));
}

// A one-shot stored with a due time further ahead than its period (the
// clock was set back since) waits its period at most.
TEST_F(ManagerStorageTest, AStoredOneShotWaitsNoLongerThanItsPeriod)
{
    const std::string path = _root.dir() + "/ahead.db";
    _stateArgs = { "--state", path };
    ASSERT_TRUE(restart());
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 9, 1, 600000)), "");
    bus->stopManager();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const long long tenDays = 10LL * 24 * 3600 * 1000;
    const std::string sql = "UPDATE timers SET ms = 1000, due = due + " + std::to_string(tenDays)
        + " WHERE app = 3 AND timer = 9;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    ASSERT_TRUE(bus->startManager(_stateArgs));
    EXPECT_TRUE(bus->waitForJournal("timeout 3 9", 1, 30000)) << "the one-shot waits for its stored due time";
}

TEST_F(ManagerStorageTest, LargeMessagesLeaveTheMemoryBounded)
{
    const long before = statusValue(bus->managerPid(), "VmRSS:");
    const std::string message(1000 * 1000, 'm');
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(callError("SetPriorityMessage", g_variant_new("(iis)", 3, i, message.c_str())), "");
    std::vector<std::string> journal = bus->journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "priority 3 99 " + message);
    size_t bytes = 0;
    for (const std::string& entry : journal)
        bytes += entry.size();
    EXPECT_LE(bytes, 5u * 1024 * 1024);
    const long grown = statusValue(bus->managerPid(), "VmRSS:") - before;
    const long limit = allowedGrowthKb(48 * 1024);
    EXPECT_LT(grown, limit) << "kB grown";
}

// The local second of the day of a wall-clock instant in milliseconds.
int secondOfDay(long long milliseconds)
{
    const time_t seconds = static_cast<time_t>(milliseconds / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

long long nowMillis()
{
    return g_get_real_time() / 1000;
}

// An alarm clock whose instant passed while the service was down fires once
// when it runs again within that instant's minute, and not after it.
TEST_F(ManagerStorageTest, AnAlarmClockDueWhileTheServiceIsDownFiresOnceWithinItsMinute)
{
    const std::string path = _root.dir() + "/alarms.db";
    _stateArgs = { "--state", path };
    ASSERT_TRUE(restart());
    // A repeating timer marks the time passed after a start.
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 200)), "");
    // Killed before its instant, started again after it.
    long long armedAt = nowMillis();
    if (secondOfDay(armedAt) > 86400 - 10) {
        std::this_thread::sleep_for(std::chrono::seconds(12)); // past midnight
        armedAt = nowMillis();
    }
    const int second = secondOfDay(armedAt) + 5;
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 21, 1, second)), "");
    // Stored rows as an earlier service left them: due 10 s ago, and due
    // two minutes ago (beyond its minute).
    ::kill(bus->managerPid(), SIGKILL);
    bus->stopManager();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const auto& row : { std::make_pair(22, 10000LL), std::make_pair(23, 120000LL) }) {
        const long long due = (nowMillis() - row.second) / 1000 * 1000 + 500;
        const std::string sql = "INSERT INTO alarms (app, alarm, seconds, due) VALUES (3, "
            + std::to_string(row.first) + ", " + std::to_string(secondOfDay(due)) + ", " + std::to_string(due)
            + ");";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    // Past the instant of the first.
    while (nowMillis() < (armedAt / 1000 + 5) * 1000 + 1500)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(bus->startManager(_stateArgs));
    EXPECT_TRUE(bus->waitForJournal("alarm 3 21", 1, 30000)) << "the alarm due during the restart";
    EXPECT_TRUE(bus->waitForJournal("alarm 3 22", 1, 30000)) << "the alarm due 10 s before the start";
    ASSERT_TRUE(bus->waitForJournal("timeout 3 1", 5, 30000));
    std::vector<std::string> lines = bus->journal();
    for (int alarm : { 21, 22 })
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "alarm 3 " + std::to_string(alarm)), 1) << alarm;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "alarm 3 23"), 0) << "fired beyond its minute";
    EXPECT_EQ(bus->listAlarms().size(), 3u);

    // Once fired, a restart within the minute does not fire them again.
    ::kill(bus->managerPid(), SIGKILL);
    ASSERT_TRUE(restart());
    ASSERT_TRUE(bus->waitForJournal("timeout 3 1", 5, 30000));
    lines = bus->journal();
    for (int alarm : { 21, 22, 23 })
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "alarm 3 " + std::to_string(alarm)), 0) << alarm;
    EXPECT_EQ(bus->listAlarms().size(), 3u);
}

// An alarm clock that did not fire at its instant (half a second into its
// second) still fires up to 59.5 s after it, to the end of the minute the
// schedule check accepts, and not later. Rows as an earlier service left
// them, each this late at the moment they are written; the start adds its own
// time, which is measured: a row it may have pushed across the bound is not
// judged, and a slow start is tried again.
TEST_F(ManagerStorageTest, AnAlarmClockLateAtTheStartFiresOnlyWithinFiftyNinePointFiveSeconds)
{
    const std::string path = _root.dir() + "/late.db";
    _stateArgs = { "--state", path };
    ASSERT_TRUE(restart());
    const long long bound = 59500;
    const struct {
        int alarm;
        long long late; // milliseconds after its instant, when written
    } rows[] = { { 31, 58000 }, { 32, 59000 }, { 33, 59300 }, { 34, 59700 }, { 35, 60000 }, { 36, 61000 } };
    bool judged = false;
    long long start = 0;
    for (int attempt = 1; attempt <= 10 && !judged; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        bus->stopManager();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // A repeating timer marks the time passed after the start.
        std::string sql = "DELETE FROM alarms; DELETE FROM timers; "
                          "INSERT INTO timers (app, timer, mode, ms, due) VALUES (3, 1, 3, 200, 0);";
        const long long written = nowMillis();
        for (const auto& row : rows) {
            const long long due = written - row.late;
            sql += "INSERT INTO alarms (app, alarm, seconds, due) VALUES (3, " + std::to_string(row.alarm)
                + ", " + std::to_string(secondOfDay(due)) + ", " + std::to_string(due) + ");";
        }
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(bus->startManager(_stateArgs));
        start = nowMillis() - written;
        ASSERT_TRUE(bus->waitForJournal("timeout 3 1", 2, 30000));
        const std::vector<std::string> lines = bus->journal();
        judged = true;
        for (const auto& row : rows) {
            const long fired = std::count(lines.begin(), lines.end(), "alarm 3 " + std::to_string(row.alarm));
            if (row.late >= bound)
                EXPECT_EQ(fired, 0) << "fired " << row.late << " ms or more after its instant";
            else if (row.late + start < bound)
                EXPECT_EQ(fired, 1) << "not fired once " << row.late << " to " << row.late + start
                                    << " ms after its instant";
            else
                judged = false;
        }
        EXPECT_EQ(bus->listAlarms().size(), std::size(rows));
    }
    if (!judged)
        std::cout << "starts took " << start
                  << " ms and more: the rows nearest below the bound were not judged\n";
}

// Counts the alarm-clock signals the service sends (3, 61), on a connection
// of its own: its filter runs on GDBus's worker thread, so it counts while
// the test's thread waits.
class AlarmSignals {
public:
    explicit AlarmSignals(const std::string& address)
    {
        _connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!_connection)
            return;
        // The filter may run until the connection is gone: the count is its own.
        _count = new std::atomic<int>(0);
        g_dbus_connection_add_filter(_connection, &AlarmSignals::onMessage, _count,
            [](gpointer count) { delete static_cast<std::atomic<int>*>(count); });
        GVariant* reply = g_dbus_connection_call_sync(_connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
            g_variant_new("(s)", "type='signal',interface='org.vesk.Manager',member='SendAlarmClockSignal'"),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        _listening = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
    }
    ~AlarmSignals()
    {
        if (_connection) {
            g_dbus_connection_close_sync(_connection, nullptr, nullptr);
            g_object_unref(_connection);
        }
    }
    AlarmSignals(const AlarmSignals&) = delete;
    AlarmSignals& operator=(const AlarmSignals&) = delete;

    bool listening() const { return _listening; }
    // Whether a signal of alarm clock (3, 61) came, waiting up to the timeout.
    bool seen(std::chrono::milliseconds timeout)
    {
        return waitUntil([this] { return _count->load() > 0; }, timeout);
    }

private:
    static GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer count)
    {
        GVariant* body = g_dbus_message_get_body(message);
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL
            && g_strcmp0(g_dbus_message_get_member(message), "SendAlarmClockSignal") == 0 && body
            && g_variant_is_of_type(body, G_VARIANT_TYPE("(ii)"))) {
            gint32 app = 0, alarm = 0;
            g_variant_get(body, "(ii)", &app, &alarm);
            if (app == 3 && alarm == 61)
                ++*static_cast<std::atomic<int>*>(count);
        }
        return message;
    }

    GDBusConnection* _connection = nullptr;
    std::atomic<int>* _count = nullptr;
    bool _listening = false;
};

// A kill of the service right after an alarm clock's signal finds the alarm's
// next instant stored: started again within its minute, the service does not
// fire it again. From the alarm's instant on, the service's main thread is
// held at the entry of each system call until the signal has come (up to
// 200 ms each), and killed there.
TEST_F(ManagerStorageTest, AKillRightAfterAnAlarmClocksSignalDoesNotFireItAgain)
{
    _stateArgs = { "--state", _root.dir() + "/held.db" };
    ASSERT_TRUE(restart());
    AlarmSignals signals(bus->address());
    ASSERT_TRUE(signals.listening());
    long long now = nowMillis();
    if (secondOfDay(now) > 86400 - 10) {
        std::this_thread::sleep_for(std::chrono::seconds(12)); // past midnight
        now = nowMillis();
    }
    const int second = secondOfDay(now) + 2;
    const long long instant = (now / 1000 + 2) * 1000 + 500;
    ASSERT_EQ(callError("SetAlarmClock", g_variant_new("(iiii)", 3, 61, 1, second)), "");

    HeldThread main;
    ASSERT_TRUE(main.hold(bus->managerPid()));
    bool seen = false;
    while (!seen) {
        ASSERT_TRUE(main.step(std::chrono::seconds(60))) << "the service's main thread did not go on";
        ASSERT_LT(nowMillis(), instant + 60000) << "the alarm clock did not fire";
        // Nothing to wait for before its instant.
        if (nowMillis() >= instant - 100)
            seen = signals.seen(std::chrono::milliseconds(200));
    }
    ::kill(bus->managerPid(), SIGKILL);
    bus->stopManager(); // collects the killed process
    main.release();
    ASSERT_TRUE(bus->startManager(_stateArgs));
    // Expiries of a timer armed after the start mark the time passed.
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 200)), "");
    ASSERT_TRUE(bus->waitForJournal("timeout 3 1", 3, 30000));
    const std::vector<std::string> lines = bus->journal();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "alarm 3 61"), 0) << "fired again after the restart";
    EXPECT_EQ(bus->listAlarms(), (std::vector<std::tuple<int, int, int>> { { 3, 61, second } }));
}

// A repeating timer restored at the start keeps its period: one of ten
// minutes does not fire in the next seconds.
TEST_F(ManagerStorageTest, ARestoredRepeatingTimerKeepsItsPeriod)
{
    _stateArgs = { "--state", _root.dir() + "/period.db" };
    ASSERT_TRUE(restart());
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 1, 3, 600000)), "");
    ASSERT_EQ(callError("SetTimeout", g_variant_new("(iiii)", 3, 2, 3, 200)), "");
    ::kill(bus->managerPid(), SIGKILL);
    ASSERT_TRUE(restart());
    EXPECT_EQ(bus->listTimers(),
        (std::vector<std::tuple<int, int, int, int>> { { 3, 1, 3, 600000 }, { 3, 2, 3, 200 } }));
    // Ten expiries of the short one: two seconds or more.
    ASSERT_TRUE(bus->waitForJournal("timeout 3 2", 10, 30000));
    const std::vector<std::string> lines = bus->journal();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "timeout 3 1"), 0);
}

} // namespace
