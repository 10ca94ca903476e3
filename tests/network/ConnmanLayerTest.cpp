// The ConnMan clients, the agent and the facades against the fake ConnMan.
#include "FakeConnman.h"

#include "central/DbusGMainLoop.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/DbusConnmanAgentServer.h"
#include "network/connman/DbusConnmanManagerClient.h"
#include "network/connman/DbusConnmanServiceClient.h"
#include "network/connman/DbusConnmanTechnologyClient.h"
#include "network/connman/VeskConnmanConnect.h"
#include "network/connman/VeskConnmanInfo.h"
#include "network/connman/VeskConnmanTether.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Holds one method call to "/vesk/agent" on the loop's thread at the point
// where the generated skeleton code asks for the call's method info: GLib has
// already found the object exported, and the handler has no reference to the
// skeleton yet. Watches the skeleton's finalization meanwhile.
class DispatchPause {
public:
    // With hold false, the next call is only watched, not held.
    void arm(bool hold = true)
    {
        // Clears what the previous round left, because one global object serves several tests. It
        // has to run before the call it is meant to catch is sent.
        std::lock_guard<std::mutex> lock(_mutex);
        _armed = true;
        _hold = hold;
        _paused = _released = _finalized = _finalizedWhilePaused = false;
    }
    // True once a call is held.
    bool paused()
    {
        // Gives up after ten seconds and returns false, so a call that never arrives fails the
        // test instead of hanging it.
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(10), [this] { return _paused; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _changed.notify_all();
    }
    bool finalized()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _finalized;
    }
    // Tells a skeleton freed under its held call from one freed later: finalized() alone is true
    // for both.
    bool finalizedWhilePaused()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _finalizedWhilePaused;
    }
    // Runs on the thread that dispatches the call. It takes the first call to the agent's path
    // after arm() and disarms itself, so later calls and calls to other objects pass straight
    // through.
    void hold(GDBusMethodInvocation* invocation)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_armed || g_strcmp0(g_dbus_method_invocation_get_object_path(invocation), "/vesk/agent") != 0)
            return;
        _armed = false;
        // The invocation's user data is the skeleton. A weak reference does not keep it alive, so
        // watching does not change when it is freed; it is set before the pause so that a release
        // during the pause is seen.
        g_object_weak_ref(G_OBJECT(g_dbus_method_invocation_get_user_data(invocation)), onFinalized, this);
        if (!_hold)
            return;
        _paused = true;
        _changed.notify_all();
        // The wait gives up the mutex, which lets paused(), release() and onFinalized() run on
        // other threads meanwhile. After 30 seconds the call goes on by itself, so a test that
        // never releases it cannot block the loop for good.
        _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _released; });
    }

private:
    static void onFinalized(gpointer data, GObject*)
    {
        auto* self = static_cast<DispatchPause*>(data);
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_finalized = true;
        // _paused stays true after the release, so both flags are needed to tell whether the call
        // was still being held.
        self->_finalizedWhilePaused = self->_paused && !self->_released;
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    bool _armed = false;
    bool _hold = true;
    bool _paused = false;
    bool _released = false;
    bool _finalized = false;
    bool _finalizedWhilePaused = false;
};

// Global because the C function below gets nothing but the invocation and has no other way to
// reach it.
DispatchPause dispatchPause;

} // namespace

// The generated skeleton code of the test binary calls this one, which holds
// the call when asked to and then hands over to GIO's.
extern "C" const GDBusMethodInfo* g_dbus_method_invocation_get_method_info(GDBusMethodInvocation* invocation)
{
    using Function = const GDBusMethodInfo* (*)(GDBusMethodInvocation*);
    // RTLD_NEXT finds the next definition after this binary's own, which is GIO's; a plain lookup
    // by name could find this function again and recurse. The static makes the lookup happen once.
    static const auto gio
        = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "g_dbus_method_invocation_get_method_info"));
    dispatchPause.hold(invocation);
    return gio(invocation);
}

namespace {

// The service's id, which is also the last part of kHomePath. The fake's journal and the settings
// folder go by the id, while D-Bus calls take the path.
const char* const kHome = "wifi_0011_486f6d65_managed_psk";
const char* const kHomePath = "/net/connman/service/wifi_0011_486f6d65_managed_psk";

// The bus, the main loop and the fake ConnMan are started once and shared by the whole suite. Each
// test begins by resetting the fake, so services, failures and journal entries of one test do not
// reach the next.
class ConnmanLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the main loop's thread starts, since changing the environment while another
        // thread may be reading it is a data race.
        setenv("VESK_TIME_SCALE", "0.01", 1);
        PrivateBus::shared();
        DbusGMainLoop::getInstance()->start();
        fake = new FakeConnman();
    }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    void SetUp() override
    {
        GVariant* reply = fake->control("Reset", nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        ConnmanCalls::resume();
    }

    // Static because the suite-wide setup has no test object; root, in contrast, is new for each
    // test, and so is its journal of commands.
    static FakeConnman* fake;
    TestRoot root;
};

FakeConnman* ConnmanLayer::fake = nullptr;

TEST_F(ConnmanLayer, ServiceListNamesHiddenAndWiredServices)
{
    // An empty name and a strength of -1 stand for values the service does not give. The name is
    // then chosen by kind of service, "Hidden Network" for wifi and "Ethernet" for a cable, and
    // the strength reads "N/A".
    fake->addService(kHome, "Home", 57, "idle", "secret123");
    fake->addService("wifi_0011_hidden_managed_psk", "", -1, "idle", "");
    fake->addService("ethernet_0a0b0c_cable", "", -1, "online", "");
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    DbusConnmanManagerClient::ServiceList list;
    int count = -1;
    ASSERT_TRUE(manager.getServices(list, count));
    EXPECT_EQ(count, 3);
    using Texts = std::vector<std::string>;
    // The four lists run in parallel: index 0 in each is Home, index 2 the cable. The one called
    // "psk" holds object paths.
    EXPECT_EQ(list["ssid"], (Texts { "Home", "Hidden Network", "Ethernet" }));
    EXPECT_EQ(list["psk"],
        (Texts { kHomePath, "/net/connman/service/wifi_0011_hidden_managed_psk",
            "/net/connman/service/ethernet_0a0b0c_cable" }));
    EXPECT_EQ(list["strength"], (Texts { "57", "N/A", "N/A" }));
    EXPECT_EQ(list["state"], (Texts { "idle", "idle", "online" }));

    // Uses the filled list again to show that old entries are dropped. The four keys stay, each
    // with an empty list, so callers can index them without a check.
    fake->control("Reset", nullptr, nullptr);
    ASSERT_TRUE(manager.getServices(list, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(list["ssid"].empty());
}

TEST_F(ConnmanLayer, TechnologyTableMergesPropertiesAndListsEachTechnology)
{
    // Makes the two technologies differ, wifi on and ethernet off, so that the merged value shows
    // which one won.
    fake->setTechnologyPowered("ethernet", false);
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    std::map<std::string, std::string> table;
    int count = 0;
    ASSERT_TRUE(manager.getTechnologies(table, count));
    EXPECT_EQ(count, 2);
    // path, name and type collect one element per technology into JSON text. Other properties are
    // plain values under one key, so a later technology overwrites an earlier one.
    EXPECT_EQ(table["path"], R"(["/net/connman/technology/wifi", "/net/connman/technology/ethernet"])");
    EXPECT_EQ(table["name"], R"(["WiFi", "Wired"])");
    EXPECT_EQ(table["type"], R"(["wifi", "ethernet"])");
    EXPECT_EQ(table["Powered"], "false"); // the last technology's value

    std::string empty;
    // Text that collected nothing still has to become a valid JSON array.
    DbusConnmanManagerClient::toJsonArray(empty);
    EXPECT_EQ(empty, "[]");
}

TEST_F(ConnmanLayer, ManagerStateAndItsCallback)
{
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    // The numbers are the codes getState() returns. It asks for the current state, so the result
    // is right directly after setState(), whereas the callback's notices arrive later.
    const std::pair<const char*, int> states[] = { { "online", 0 }, { "ready", 1 }, { "idle", 3 },
        { "failure", 4 }, { "association", 5 }, { "configuration", 6 }, { "offline", 7 } };
    for (const auto& state : states) {
        fake->setState(state.first);
        EXPECT_EQ(manager.getState(), state.second) << state.first;
    }

    std::mutex mutex;
    std::vector<std::string> seen;
    // The callback is process-wide and this one captures local variables by reference, so it is
    // taken out again before they go out of scope.
    DbusConnmanManagerClient::setStateCallback([&](const std::string& state) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(state);
    });
    // Changes of the states above may still be on their way: wait for the
    // last two, then see that a technology property never came through.
    fake->setTechnologyPowered("wifi", false);
    // Both state changes follow the technology change. Once they have been seen, a leaked property
    // would already be in the list, as an empty string.
    fake->setState("idle");
    fake->setState("online");
    auto lastTwo = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() >= 2 && seen[seen.size() - 2] == "idle" && seen.back() == "online";
    };
    EXPECT_TRUE(waitUntil(lastTwo));
    DbusConnmanManagerClient::setStateCallback(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& state : seen)
        EXPECT_NE(state, "") << "a property other than State reached the callback";
}

TEST_F(ConnmanLayer, WithoutConnmanEveryCallFailsQuietly)
{
    // A proxy for a name nobody owns: calls fail, the state is undetermined.
    DbusConnmanManagerClient manager;
    // Before init() there is no proxy to ask, and the result is the code that "offline" gives too.
    EXPECT_EQ(manager.getState(), 7);
    EXPECT_FALSE(manager.unregisterAgent());
    ASSERT_TRUE(manager.init());
    EXPECT_FALSE(manager.unregisterAgent()); // nothing registered yet
    DbusConnmanTechnologyClient technology;
    EXPECT_FALSE(technology.scan()); // no proxy: not counted
    // The third answer beside 0 for off and 1 for on: the power state could not be read.
    EXPECT_EQ(technology.isPowered(), 2);
    EXPECT_FALSE(technology.isTethering());
    EXPECT_EQ(root.journal(), "");
}

TEST_F(ConnmanLayer, FourthFailedScanInARowResetsTheBoard)
{
    // Two clients for the same technology show that failures are counted for the process and not
    // for each object.
    DbusConnmanTechnologyClient first;
    DbusConnmanTechnologyClient second;
    ASSERT_TRUE(first.init("/net/connman/technology/wifi"));
    ASSERT_TRUE(second.init("/net/connman/technology/wifi"));
    ASSERT_TRUE(first.scan());
    fake->setScanFails(true);
    // The clients alternate, second, first, second, for three failures in a row. That is one short
    // of the limit, so the success that follows can still clear the count.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE((i % 2 ? first : second).scan());
    fake->setScanFails(false);
    EXPECT_TRUE(first.scan()); // a success starts the count again
    fake->setScanFails(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(first.scan());
    // Three new failures after the success: had the count gone on from the earlier three, the
    // board would already have been reset here.
    EXPECT_EQ(root.journal(), "");
    EXPECT_FALSE(second.scan());
    EXPECT_EQ(root.journal(), "sync; reboot\n");
    // The count starts again after the reset was asked for, so a further failure would be the
    // first of a new row.
    EXPECT_EQ(DbusConnmanTechnologyClient::scanFailures(), 0);
}

TEST_F(ConnmanLayer, InfoScanRefusesWhileWifiIsOff)
{
    VeskConnmanInfo info;
    fake->setTechnologyPowered("wifi", false);
    EXPECT_EQ(info.isPowered(VeskConnmanInfo::TECHNOLOGY_WIFI), 0);
    // With wifi off the scan is refused before ConnMan is asked, which the empty journal shows.
    EXPECT_EQ(info.scan(), -1);
    EXPECT_TRUE(fake->journalWith("Scan").empty());
    EXPECT_EQ(info.setPowered(VeskConnmanInfo::TECHNOLOGY_WIFI, true), 1);
    EXPECT_EQ(info.scan(), 0);
    // The journal had no Scan before wifi was switched on, so setPowered() and scan() together
    // account for both.
    EXPECT_EQ(fake->journalWith("Scan").size(), 2u);
    EXPECT_EQ(info.isPowered(9), -1);
}

TEST_F(ConnmanLayer, AgentAnswersConnmanOnlyAndRecordsItsErrors)
{
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    DbusConnmanAgentServer agent;
    agent.init("Home", "secret123");
    // The object has to be on the bus before ConnMan is told its path, since ConnMan may call it
    // from then on.
    ASSERT_TRUE(DbusConnmanAgentServer::waitExported(5000));
    ASSERT_TRUE(manager.registerAgent("/vesk/agent"));

    // Makes the fake call the agent from its own connection, the one the agent accepts, and hands
    // back the agent's answer.
    GVariant* reply = fake->control("AgentRequestInput", g_variant_new("(o)", kHomePath), "(a{sv})");
    ASSERT_NE(reply, nullptr);
    GVariant* input = g_variant_get_child_value(reply, 0);
    std::map<std::string, std::string> answer;
    variantDictToMap(input, answer);
    g_variant_unref(input);
    g_variant_unref(reply);
    EXPECT_EQ(
        answer, (std::map<std::string, std::string> { { "Name", "Home" }, { "Passphrase", "secret123" } }));

    // The test's own connection is not ConnMan: refused, nothing recorded.
    std::string error;
    GError* failure = nullptr;
    GVariant* refused = g_dbus_connection_call_sync(fake->connection(), "vesk.agent", "/vesk/agent",
        "net.connman.Agent", "ReportError", g_variant_new("(os)", kHomePath, "invalid-key"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    EXPECT_EQ(refused, nullptr);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(std::string(failure->message).find("AccessDenied"), std::string::npos) << failure->message;
    g_error_free(failure);
    // GLib wants an error pointer to be null before it is filled again, and g_error_free() leaves
    // the old address in it; g_clear_error() further down does both steps.
    failure = nullptr;
    GVariant* stolen = g_dbus_connection_call_sync(fake->connection(), "vesk.agent", "/vesk/agent",
        "net.connman.Agent", "RequestInput", g_variant_new("(oa{sv})", kHomePath, nullptr), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    EXPECT_EQ(stolen, nullptr);
    g_clear_error(&failure);
    // The refused ReportError carried "invalid-key" as well, so this shows that the caller is
    // checked before anything is stored.
    EXPECT_EQ(DbusConnmanAgentServer::getLastError(), "");

    // ReportError from ConnMan is answered (the control call returns) and kept.
    reply
        = fake->control("AgentReportError", g_variant_new("(os)", kHomePath, "invalid-key"), nullptr, &error);
    ASSERT_NE(reply, nullptr) << error;
    g_variant_unref(reply);
    EXPECT_EQ(DbusConnmanAgentServer::getLastError(), "invalid-key");
    // A new init() forgets the error of the attempt before, so an old "invalid-key" cannot be
    // taken for the result of the next connect.
    agent.init("Home", "other-pass");
    EXPECT_EQ(DbusConnmanAgentServer::getLastError(), "");
    EXPECT_TRUE(manager.unregisterAgent());
}

// GLib's criticals and warnings from GIO and GObject, which only print.
std::mutex complaintsMutex;
// Kept outside the class because the log handler can be called from any thread that logs;
// complaintsMutex guards it.
std::vector<std::string> complaints;

void recordComplaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    {
        std::lock_guard<std::mutex> lock(complaintsMutex);
        complaints.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
    }
    // Passes the message on so that it is still printed, after the lock is dropped: the default
    // handler does its output without blocking other threads that complain.
    g_log_default_handler(domain, level, message, nullptr);
}

// Collects them while it lives (the handler itself stays harmless after).
class GLibComplaints {
public:
    GLibComplaints()
    {
        {
            std::lock_guard<std::mutex> lock(complaintsMutex);
            // Drops what an earlier collector gathered, so seen() covers only this object's
            // lifetime.
            complaints.clear();
        }
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char* domain : { "GLib-GIO", "GLib-GObject", "GLib" })
            _handlers.emplace_back(domain, g_log_set_handler(domain, levels, recordComplaint, nullptr));
    }
    ~GLibComplaints()
    {
        for (const auto& handler : _handlers)
            g_log_remove_handler(handler.first, handler.second);
    }
    std::vector<std::string> seen() const
    {
        std::lock_guard<std::mutex> lock(complaintsMutex);
        return complaints;
    }

private:
    // Removing a handler takes both the domain and the id, as an id belongs to one domain.
    std::vector<std::pair<const char*, guint>> _handlers;
};

// Keeps the thread that runs the default main context busy until it goes out
// of scope, so that nothing queued for that context runs meanwhile.
class LoopHold {
public:
    // Queues an idle source on the default context, whose callback then blocks the thread that
    // runs it. The constructor does not wait for that; held() does, and has to be checked before
    // the test relies on the hold.
    LoopHold()
        : _state(std::make_shared<State>())
    {
        GSource* source = g_idle_source_new();
        // The source gets its own shared pointer, deleted by the destroy notification. The state
        // therefore lasts until both this object and the callback are done with it, whichever ends
        // last.
        g_source_set_callback(source, hold, new std::shared_ptr<State>(_state),
            [](gpointer state) { delete static_cast<std::shared_ptr<State>*>(state); });
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    ~LoopHold()
    {
        // Only signals the release and does not wait for the loop's thread, which may still be
        // inside hold() when this object is gone.
        std::lock_guard<std::mutex> lock(_state->mutex);
        _state->released = true;
        _state->changed.notify_all();
    }
    // True once the loop's thread is held.
    bool held()
    {
        std::unique_lock<std::mutex> lock(_state->mutex);
        return _state->changed.wait_for(lock, std::chrono::seconds(10), [this] { return _state->held; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    static gboolean hold(gpointer data)
    {
        State& state = **static_cast<std::shared_ptr<State>*>(data);
        std::unique_lock<std::mutex> lock(state.mutex);
        state.held = true;
        state.changed.notify_all();
        // Gives up the mutex while it waits, so held() and the destructor can take it. The
        // 30-second limit keeps a forgotten hold from stopping the loop for good.
        state.changed.wait_for(lock, std::chrono::seconds(30), [&] { return state.released; });
        // Ends the source after this one run; its destroy notification then frees the pointer to
        // the state, after the lock above has been given up.
        return G_SOURCE_REMOVE;
    }
    std::shared_ptr<State> _state;
};

// The unique name that owns name on the bus, "" when nobody does.
std::string nameOwner(GDBusConnection* connection, const char* name)
{
    // The bus answers with an error when nobody owns the name, so a null reply is the ordinary "no
    // owner" case. A bus that fails to answer looks the same.
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return "";
    const gchar* owner = nullptr;
    // "&s" lends a pointer into the reply instead of copying, so the text is copied into result
    // before the reply is released.
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
}

// The unique name of the process's system-bus connection (a new one when
// nothing holds it).
std::string ownUniqueName()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus)
        return "";
    std::string name = g_dbus_connection_get_unique_name(bus);
    g_object_unref(bus);
    return name;
}

TEST_F(ConnmanLayer, AgentOwnsAndReleasesItsNameItself)
{
    // Nothing is left to the loop, which could run it after (or while) the
    // agent is gone: with the loop held, init and uninit still do it all.
    // The manager client keeps the process's bus connection, as in
    // veskNetwork, so a name left owned would show.
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    // Declared before the agent, so the agent is destroyed first, while the loop is still held.
    LoopHold hold;
    ASSERT_TRUE(hold.held());
    DbusConnmanAgentServer agent;
    agent.init("Home", "secret123");
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), ownUniqueName());
    // A timeout of 0 asks for the present state without waiting, so the export must already be
    // complete when init() returns.
    EXPECT_TRUE(DbusConnmanAgentServer::waitExported(0));
    agent.uninit();
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");
    EXPECT_FALSE(DbusConnmanAgentServer::waitExported(0));
}

TEST_F(ConnmanLayer, AgentStaysWhileAnyAgentIsInUseAndNeverQueuesForItsName)
{
    // The manager client keeps the process's connection, as in veskNetwork,
    // so a name left owned or a place in its queue would last.
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    {
        DbusConnmanAgentServer agent;
        agent.init("Home", "secret123");
        // Each agent object counts once, however often it is initialized, so callers need not pair
        // their init() and uninit() calls.
        agent.init("Home", "secret123"); // counted once: one uninit ends it
        agent.uninit();
        EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");
        EXPECT_FALSE(DbusConnmanAgentServer::waitExported(0));
    }
    {
        DbusConnmanAgentServer first;
        DbusConnmanAgentServer second;
        first.init("Home", "secret123");
        first.init("Home", "secret123"); // counted once
        second.init("Home", "secret123");
        // The second uninit() must change nothing: if it took away another use, the name would go
        // although the second agent still needs it.
        first.uninit();
        first.uninit(); // no second release
        EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), ownUniqueName());
        EXPECT_TRUE(DbusConnmanAgentServer::waitExported(0));
    }
    // The second agent was never uninitialized by hand; its destructor at the end of the block
    // gave the name back.
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");

    // Someone else has the name: no object, no place in the name's queue;
    // the next init tries again.
    auto requestName = [&](const char* method, GVariant* parameters) {
        GVariant* reply = g_dbus_connection_call_sync(fake->connection(), "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // ASSERT_NE needs a void function and leaves only this lambda. It checks that the bus
        // replied, not which result code it gave.
        ASSERT_NE(reply, nullptr) << method;
        g_variant_unref(reply);
    };
    requestName("RequestName", g_variant_new("(su)", "vesk.agent", 4u));
    DbusConnmanAgentServer agent;
    agent.init("Home", "secret123");
    EXPECT_FALSE(DbusConnmanAgentServer::waitExported(0));
    requestName("ReleaseName", g_variant_new("(s)", "vesk.agent"));
    // A connection waiting in the queue would become the owner at the moment of release. That
    // nobody owns the name now shows that the failed init() left no request behind.
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");
    agent.init("Home", "secret123");
    EXPECT_TRUE(DbusConnmanAgentServer::waitExported(0));
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), ownUniqueName());
}

TEST_F(ConnmanLayer, AgentBroughtDownWhileConnmansCallIsDispatchedStillAnswersIt)
{
    // ConnMan's RequestInput is held on the loop's thread after GLib found
    // the object exported; meanwhile the agent goes, as when a connect ends.
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    GLibComplaints glib;
    // Held by pointer so that it can be destroyed at a chosen moment, in the middle of the call.
    auto agent = std::make_unique<DbusConnmanAgentServer>();
    agent->init("Home", "secret123");
    ASSERT_TRUE(DbusConnmanAgentServer::waitExported(5000));
    ASSERT_TRUE(manager.registerAgent("/vesk/agent"));
    dispatchPause.arm();
    GVariant* reply = nullptr;
    std::string error;
    // The control call returns only once the agent has answered, and that answer is held back, so
    // it needs a thread of its own.
    std::thread connman([&] {
        reply = fake->control("AgentRequestInput", g_variant_new("(o)", kHomePath), "(a{sv})", &error);
    });
    const bool paused = dispatchPause.paused();
    if (paused)
        agent.reset();
    EXPECT_FALSE(dispatchPause.finalizedWhilePaused()) << "the skeleton was freed under its call";
    // Released and joined before any ASSERT: leaving the test with the thread still joinable would
    // end the process through std::terminate.
    dispatchPause.release();
    connman.join();
    ASSERT_TRUE(paused);
    ASSERT_NE(reply, nullptr) << error;
    GVariant* input = g_variant_get_child_value(reply, 0);
    std::map<std::string, std::string> answer;
    variantDictToMap(input, answer);
    g_variant_unref(input);
    g_variant_unref(reply);
    EXPECT_EQ(answer["Passphrase"], "secret123");
    // The handler may still hold its reference for a moment after the answer is sent, so the end
    // of the skeleton is waited for.
    EXPECT_TRUE(waitUntil([] { return dispatchPause.finalized(); })) << "the skeleton was never freed";
    EXPECT_EQ(glib.seen(), std::vector<std::string> {});
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");
}

TEST_F(ConnmanLayer, AgentBroughtDownAfterTheLoopStoppedIsFreedAtOnce)
{
    // No loop runs the default context, as after veskNetwork's shutdown: the
    // skeleton may not wait for one. Calls are answered by iterating here.
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    DbusGMainLoop::destroyInstance();
    // Starts the loop again when the test ends, also when an ASSERT leaves it early, since later
    // tests depend on it. It is declared outside the block below, so the agent is gone before the
    // loop runs.
    struct Restart {
        ~Restart() { DbusGMainLoop::getInstance()->start(); }
    } restart;
    {
        DbusConnmanAgentServer agent;
        agent.init("Home", "secret123");
        ASSERT_TRUE(manager.registerAgent("/vesk/agent"));
        // Only watches the call. Holding it would block this very thread, which does the
        // dispatching here.
        dispatchPause.arm(false);
        std::atomic<bool> answered { false };
        GVariant* reply = nullptr;
        std::thread connman([&] {
            reply = fake->control("AgentRequestInput", g_variant_new("(o)", kHomePath), "(a{sv})");
            answered = true;
            // The iteration below may be asleep waiting for events. Setting the flag does not wake
            // it, so without this call it could sleep on after the answer had come.
            g_main_context_wakeup(nullptr);
        });
        // This thread takes the loop's place: the agent's RequestInput handler runs inside these
        // iterations while the other thread waits for the reply.
        while (!answered)
            g_main_context_iteration(nullptr, TRUE);
        connman.join();
        EXPECT_NE(reply, nullptr);
        if (reply)
            g_variant_unref(reply);
        agent.uninit();
        // Checked without waiting, because with no loop running nothing would free the skeleton
        // later.
        EXPECT_TRUE(dispatchPause.finalized()) << "the skeleton waits for a loop";
        EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), "");
    }
}

TEST_F(ConnmanLayer, AgentSurvivesQuickInitAndUninitRounds)
{
    // Agents come and go at once, at a spread of gaps to the loop's work,
    // the way a refused connect does; GLib never complains. The manager
    // client keeps the bus connection, as in veskNetwork.
    DbusConnmanManagerClient manager;
    ASSERT_TRUE(manager.init());
    GLibComplaints glib;
    for (int round = 0; round < 1000; ++round) {
        DbusConnmanAgentServer agent;
        agent.init("Home", "secret123");
        // The gap runs from 0 to 195 microseconds in steps of 5: round 3 gives 15, round 40 starts
        // at 0 again. Over 1000 rounds each gap is tried 25 times.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 40 * 5);
        // Spins instead of sleeping, as a sleep would often last longer than these gaps.
        while (std::chrono::steady_clock::now() < until) { }
    }
    for (int round = 0; round < 20; ++round) {
        // The empty name is refused, so the facade, which brings an agent up and down with it,
        // lives for a very short time.
        VeskConnmanConnect connect;
        EXPECT_EQ(connect.connect("", kHomePath, "secret123"), CONNECT_INVALID);
    }
    EXPECT_EQ(glib.seen(), std::vector<std::string> {});

    // After all that, an agent still comes up and answers ConnMan.
    DbusConnmanAgentServer agent;
    agent.init("Home", "secret123");
    ASSERT_TRUE(DbusConnmanAgentServer::waitExported(5000));
    EXPECT_EQ(nameOwner(fake->connection(), "vesk.agent"), ownUniqueName());
    ASSERT_TRUE(manager.registerAgent("/vesk/agent"));
    std::string error;
    GVariant* reply = fake->control("AgentRequestInput", g_variant_new("(o)", kHomePath), "(a{sv})", &error);
    ASSERT_NE(reply, nullptr) << error;
    GVariant* input = g_variant_get_child_value(reply, 0);
    std::map<std::string, std::string> answer;
    variantDictToMap(input, answer);
    g_variant_unref(input);
    g_variant_unref(reply);
    EXPECT_EQ(answer["Passphrase"], "secret123");
    EXPECT_TRUE(manager.unregisterAgent());
}

TEST_F(ConnmanLayer, ConnectWithTheRightAndAWrongPassphrase)
{
    fake->addService(kHome, "Home", 70, "idle", "secret123");
    {
        VeskConnmanConnect connect;
        // A key error ends the attempts at once, unlike other failures, which are tried three
        // times: the same key would be refused again.
        EXPECT_EQ(connect.connect("Home", kHomePath, "wrong-pass"), CONNECT_WRONG_KEY);
        EXPECT_TRUE(connect.hasAuthError());
    }
    EXPECT_EQ(fake->journalWith("Scan").size(), 1u); // one attempt, one scan
    EXPECT_EQ(fake->journalWith("ReportError").size(), 1u);
    {
        VeskConnmanConnect connect;
        EXPECT_EQ(connect.connect("Home", kHomePath, "secret123"), CONNECT_OK);
        EXPECT_FALSE(connect.hasAuthError());
        EXPECT_EQ(connect.getServiceState(kHomePath), CONNMAN_STATE_ONLINE);
        EXPECT_EQ(connect.getState(), CONNMAN_STATE_ONLINE);
    }
    // The agent was registered and withdrawn with each facade.
    EXPECT_EQ(fake->journalWith("RegisterAgent").size(), 2u);
    EXPECT_EQ(fake->journalWith("UnregisterAgent").size(), 2u);
    // Counted over both attempts: the one with the wrong key leaves the service's properties
    // alone.
    EXPECT_EQ(fake->journalWith("SetProperty " + std::string(kHome)).size(), 1u); // AutoConnect off
}

TEST_F(ConnmanLayer, WiredOnlineDoesNotCountAsJoiningTheWifi)
{
    fake->addService("ethernet_0a0b0c_cable", "", -1, "online", "");
    fake->addService(kHome, "Home", 70, "idle", "secret123");
    VeskConnmanConnect connect;
    // getState() covers the whole system, which the cable already brings online, while
    // getServiceState() looks at one service. connect() has to go by the latter, or it would
    // report success without joining the wifi.
    EXPECT_EQ(connect.getState(), CONNMAN_STATE_ONLINE);
    EXPECT_EQ(connect.getServiceState(kHomePath), CONNMAN_STATE_IDLE);
    EXPECT_EQ(connect.connect("Home", kHomePath, "secret123"), CONNECT_OK);
    EXPECT_EQ(fake->journalWith("Connect " + std::string(kHome)).size(), 1u);

    // Already online: no Connect, AutoConnect still switched off.
    VeskConnmanConnect again;
    EXPECT_EQ(again.connect("Home", kHomePath, "secret123"), CONNECT_OK);
    // The counts include the first facade: one Connect in total, but one SetProperty from each of
    // the two.
    EXPECT_EQ(fake->journalWith("Connect " + std::string(kHome)).size(), 1u);
    EXPECT_EQ(fake->journalWith("SetProperty " + std::string(kHome)).size(), 2u);
}

TEST_F(ConnmanLayer, ConnectOfAnAlreadyConnectedServiceSucceeds)
{
    // ConnMan answers such a Connect with net.connman.Error.AlreadyConnected.
    fake->addService(kHome, "Home", 70, "online", "secret123");
    std::string error;
    // Checks first that the fake really gives this error, so that the client's success below means
    // something. This call is journaled as well, which is why two Connects are expected further
    // down.
    GVariant* reply = fake->call(kHomePath, "net.connman.Service", "Connect", nullptr, nullptr, &error);
    EXPECT_EQ(reply, nullptr);
    EXPECT_NE(error.find("net.connman.Error.AlreadyConnected"), std::string::npos) << error;

    DbusConnmanServiceClient service;
    ASSERT_TRUE(service.init(kHomePath));
    // The client turns this one error into success, since the service is in the wanted state
    // anyway.
    EXPECT_TRUE(service.connect());
    EXPECT_EQ(fake->journalWith("Connect " + std::string(kHome)).size(), 2u);
    EXPECT_EQ(service.getState(), CONNMAN_STATE_ONLINE);
}

TEST_F(ConnmanLayer, FakeRefusesPropertyValuesOfTheWrongType)
{
    fake->addService(kHome, "Home", 70, "idle", "secret123");
    const char* const kWifi = "/net/connman/technology/wifi";
    struct Case {
        const char* path;
        const char* interface;
        const char* name;
        const char* value; // GVariant text
    } cases[] = {
        { kWifi, "net.connman.Technology", "Powered", "'no'" },
        { kWifi, "net.connman.Technology", "Tethering", "1" },
        { kWifi, "net.connman.Technology", "TetheringIdentifier", "true" },
        { kWifi, "net.connman.Technology", "TetheringPassphrase", "int32 12345678" },
        { kHomePath, "net.connman.Service", "AutoConnect", "'yes'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <" + c.value + ">");
        // Without a given type the parser takes it from the text: 'no' becomes a string, 1 an
        // int32 and true a boolean, each the wrong type for its property.
        GVariant* value = g_variant_parse(nullptr, c.value, nullptr, nullptr, nullptr);
        ASSERT_NE(value, nullptr);
        std::string error;
        GVariant* reply = fake->call(
            c.path, c.interface, "SetProperty", g_variant_new("(sv)", c.name, value), nullptr, &error);
        EXPECT_EQ(reply, nullptr);
        EXPECT_NE(error.find("net.connman.Error.InvalidArguments"), std::string::npos) << error;
        if (reply)
            g_variant_unref(reply);
    }
    // Nothing changed; values of the right type still go through.
    VeskConnmanInfo info;
    // Wifi is still on, so the refused 'no' was not applied in spite of the error reply.
    EXPECT_EQ(info.isPowered(VeskConnmanInfo::TECHNOLOGY_WIFI), 1);
    GVariant* reply = fake->call(kWifi, "net.connman.Technology", "SetProperty",
        g_variant_new("(sv)", "Powered", g_variant_new_boolean(FALSE)), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    EXPECT_EQ(info.isPowered(VeskConnmanInfo::TECHNOLOGY_WIFI), 0);

    // The control interface checks the types of the properties it knows too.
    std::string error;
    EXPECT_EQ(fake->control("SetTechnologyProperty",
                  g_variant_new("(ssv)", "wifi", "Powered", g_variant_new_string("on")), nullptr, &error),
        nullptr);
    EXPECT_NE(error.find("InvalidArguments"), std::string::npos) << error;
}

TEST_F(ConnmanLayer, ConnectRefusesBadRequests)
{
    // Covers an empty name and path, a line break in the name, a path with "..", one with a space,
    // and a valid object path that is not a service.
    struct Case {
        const char* name;
        const char* path;
        int result;
    } cases[] = {
        { "", kHomePath, CONNECT_INVALID },
        { "Home", "", CONNECT_INVALID },
        { "Home\nName=x", kHomePath, CONNECT_INVALID },
        { "Home", "/net/connman/service/../../etc", CONNECT_INVALID },
        { "Home", "/net/connman/service/wifi x", CONNECT_INVALID },
        { "Home", "/org/vesk/FakeConnman", CONNECT_INVALID },
    };
    for (const Case& c : cases) {
        VeskConnmanConnect connect;
        EXPECT_EQ(connect.connect(c.name, c.path, "secret123"), c.result) << c.name << " " << c.path;
    }
    // Neither ConnMan nor a shell command was reached, so the check comes before any side effect.
    EXPECT_TRUE(fake->journalWith("Connect").empty());
    EXPECT_EQ(root.journal(), "");
}

TEST_F(ConnmanLayer, ThreeFailedConnectsWithoutAKeyErrorFail)
{
    fake->addService(kHome, "Home", 70, "failure", "secret123");
    GVariant* reply = fake->control("SetConnectFails", g_variant_new("(b)", TRUE), nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    VeskConnmanConnect connect;
    EXPECT_EQ(connect.connect("Home", kHomePath, "secret123"), CONNECT_FAILED);
    EXPECT_FALSE(connect.hasAuthError());
    // Each of the three attempts does one scan and one Connect. No key error was reported to the
    // agent, so the result is CONNECT_FAILED and not CONNECT_WRONG_KEY.
    EXPECT_EQ(fake->journalWith("Connect " + std::string(kHome)).size(), 3u);
    EXPECT_EQ(fake->journalWith("Scan").size(), 3u);
}

TEST_F(ConnmanLayer, SettingsFileIsWrittenUnderTheRootAndHostileIdsAreRefused)
{
    VeskConnmanConnect connect;
    connect.writeSettings("Home", kHomePath, "secret123");
    EXPECT_EQ(
        root.readFile(std::string("/var/lib/connman/") + kHome + "/settings"), ""); // no folder: not created

    // An existing file is edited rather than replaced: Name and Passphrase change in place,
    // Autoconnect is added below the section header, and Favorite, which is not ours, stays.
    root.writeFile(std::string("/var/lib/connman/") + kHome + "/settings",
        std::string("[") + kHome + "]\nName=Old\nFavorite=true\nPassphrase=old-pass\n");
    connect.writeSettings("Home", kHomePath, "secret123");
    EXPECT_EQ(root.readFile(std::string("/var/lib/connman/") + kHome + "/settings"),
        std::string("[") + kHome + "]\nAutoconnect=true\nName=Home\nFavorite=true\nPassphrase=secret123\n");

    // An empty file in an existing folder gets the header and all three keys. The folder and the
    // section are both named after the last part of the service path, here fresh_id.
    root.writeFile("/var/lib/connman/fresh_id/settings", "");
    connect.writeSettings("My Net", "/net/connman/service/fresh_id", "pass word");
    EXPECT_EQ(root.readFile("/var/lib/connman/fresh_id/settings"),
        "[fresh_id]\nAutoconnect=true\nPassphrase=pass word\nName=My Net\n\n");

    // The id becomes part of a file path and of a command line, so separators, quotes, blanks,
    // line breaks and an empty id are all refused by both methods.
    const char* hostile[]
        = { "/net/connman/service/../x", "/net/connman/service/a/b", "/net/connman/service/a\"b",
              "/net/connman/service/a b", "/net/connman/service/a\nb", "/net/connman/service/" };
    for (const char* path : hostile) {
        connect.writeSettings("Home", path, "secret123");
        connect.connectWithCtl("Home", path, "secret123");
    }
    // A line break in a value would start a new line in the settings file; the first value would
    // even open a section. Each is tried as the name and as the passphrase.
    const char* values[] = { "Home\n[other]", "Home\r", "Home\x01" };
    for (const char* value : values) {
        connect.writeSettings(value, "/net/connman/service/fresh_id", "secret123");
        connect.writeSettings("Home", "/net/connman/service/fresh_id", value);
    }
    EXPECT_EQ(root.readFile("/var/lib/connman/fresh_id/settings"),
        "[fresh_id]\nAutoconnect=true\nPassphrase=pass word\nName=My Net\n\n");
    EXPECT_EQ(root.journal(), "");

    connect.connectWithCtl("Home", "/net/connman/service/fresh_id", "secret123");
    // The command holds only the id; the passphrase does not appear on the command line.
    EXPECT_EQ(root.journal(), "connmanctl connect fresh_id\n");
}

TEST_F(ConnmanLayer, TetherSetsIdentifierPassphraseAndSwitchInOrder)
{
    VeskConnmanTether tether;
    ASSERT_TRUE(tether.init());
    const std::string name32(32, 'n');
    // The limits are tested from both sides: a name of 33 characters is refused and one of 32
    // accepted below, a passphrase of 7 is refused and one of 8 accepted.
    struct Case {
        std::string name;
        std::string passphrase;
    } refused[] = { { std::string(33, 'n'), "12345678" }, { "", "12345678" }, { name32, "1234567" },
        { "Hub\nName", "12345678" } };
    for (const Case& c : refused)
        EXPECT_FALSE(tether.start(c.name, c.passphrase)) << c.name;
    EXPECT_TRUE(fake->journalWith("SetProperty").empty());

    EXPECT_FALSE(tether.isTethering());
    EXPECT_TRUE(tether.start(name32, "12345678"));
    EXPECT_TRUE(tether.isTethering());
    // Name and passphrase must be set before the switch, so that the access point does not come up
    // with old values. The fake writes the passphrase to its journal as asterisks.
    EXPECT_EQ(fake->journalWith("SetProperty wifi"),
        (std::vector<std::string> { "SetProperty wifi TetheringIdentifier=" + name32,
            "SetProperty wifi TetheringPassphrase=***", "SetProperty wifi Tethering=True" }));
    // The old entry shows that the list is emptied even when no client is connected.
    std::vector<std::string> clients { "stale" };
    EXPECT_TRUE(tether.getTetheringClients(clients));
    EXPECT_TRUE(clients.empty());
    EXPECT_TRUE(tether.stop());
    EXPECT_FALSE(tether.isTethering());
    EXPECT_EQ(root.journal(), "");

    // A refused switch resets the board.
    fake->failSetProperty("Tethering", true);
    EXPECT_FALSE(tether.start(name32, "12345678"));
    EXPECT_EQ(root.journal(), "sync; reboot\n");
}

TEST_F(ConnmanLayer, LinkStateOfTheWirelessInterface)
{
    std::string name = "unchanged";
    int state = -1;
    // With no interface at all the call returns false but still sets the state, to 2.
    EXPECT_FALSE(VeskConnmanInfo::getLinkState(name, state));
    EXPECT_EQ(state, 2);

    // eth0 is up but has no "wireless" folder, which is what marks an interface as wireless, so it
    // is passed over.
    root.writeFile("/sys/class/net/eth0/operstate", "up\n");
    EXPECT_FALSE(VeskConnmanInfo::getLinkState(name, state));
    struct Case {
        const char* operstate;
        int state;
    } cases[] = { { "up\n", 0 }, { "down\n", 1 }, { "dormant\n", 2 } };
    for (const Case& c : cases) {
        root.writeFile("/sys/class/net/wlan1/operstate", c.operstate);
        // Comes after writeFile(), which creates the wlan1 folder it needs. In the second and
        // third round the folder exists already and the failure does not matter.
        mkdir(root.path("/sys/class/net/wlan1/wireless").c_str(), 0755);
        EXPECT_TRUE(VeskConnmanInfo::getLinkState(name, state));
        EXPECT_EQ(name, "wlan1");
        EXPECT_EQ(state, c.state) << c.operstate;
    }
}

// Needs no bus and no fake, so it stands outside the ConnmanLayer fixture.
TEST(ConnmanValues, ErrorNamesAndDictionaries)
{
    EXPECT_EQ(connmanErrorCode(nullptr), 0);
    EXPECT_EQ(connmanErrorCode("invalid-key"), 7);
    EXPECT_EQ(connmanErrorCode("blocked"), 8);
    EXPECT_EQ(connmanErrorCode("out-of-range"), 1);
    // Names are compared with their case: a different spelling gives 0, the same as no error name,
    // while "out-of-range" gives 1.
    EXPECT_EQ(connmanErrorCode("Invalid-Key"), 0);

    // Strings, bytes, booleans and int32 values become text. A nested dictionary is flattened, so
    // Address appears without IPv4, and the string array and the uint64 are left out.
    GVariant* dict = g_variant_parse(G_VARIANT_TYPE("a{sv}"),
        "{'Name': <'Home'>, 'Strength': <byte 57>, 'Favorite': <true>, 'IPv4': <{'Address': <'10.0.0.2'>}>, "
        "'Nameservers': <['1.1.1.1']>, 'Speed': <uint64 5>, 'Count': <int32 -3>}",
        nullptr, nullptr, nullptr);
    ASSERT_NE(dict, nullptr);
    // An entry that is already there shows that a value from the dictionary replaces it.
    std::map<std::string, std::string> map { { "Name", "old" } };
    variantDictToMap(dict, map);
    g_variant_unref(dict);
    EXPECT_EQ(map,
        (std::map<std::string, std::string> { { "Name", "Home" }, { "Strength", "57" },
            { "Favorite", "true" }, { "Address", "10.0.0.2" }, { "Count", "-3" } }));
}

} // namespace
