/*
 * Exercises DbusManagerClient against the manager service on a private bus, partly with
 * central_bus_peer as a second process. A test enables the kinds of message it wants, connects and
 * then registers its client; records from the service, or pushed straight into the client's
 * queues, reach the registered client on the dispatch thread. The recording clients turn callbacks
 * into lines of text under a mutex, and the test thread waits on a condition variable for the
 * lines it expects. The fixture shares one bus between tests, so a change to the service has to be
 * undone before the next one.
 */
#include "central/DbusGMainLoop.h"
#include "central/DbusManagerClient.h"
#include "central/TimerInfoStore.h"
#include "common/veskEncry.h"
#include "records/JsonMap.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Records every callback it gets, as text.
class RecordingClient : public DbusManagerClient {
public:
    explicit RecordingClient(int appId = 0)
        : _appId(appId)
    {
    }
    int getAppId() override { return _appId; }
    // Counting replaces the default, which ends the program, so a test can go on after a failed
    // call and check how many there were.
    void onServiceError() override { ++serviceErrors; }
    void onServiceNotReady() override { ++notReady; }
    void waitLoopDataBaseReady() override
    {
        // Counts the poll and then forwards to the base class, so the waiting itself stays as it
        // is in a real client.
        ++readinessPolls;
        DbusManagerClient::waitLoopDataBaseReady();
    }

    int onPropertyUpdateWebServerUserChanged(std::string user, std::string password) override
    {
        return record("user " + user + " " + password);
    }
    int onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string passphrase) override
    {
        return record("ssid " + ssid + " " + passphrase);
    }
    int onPropertyUpdateWebServerProcessStopped(int signalId) override
    {
        // A default-constructed shared_future is not valid, so signal 2 passes straight through
        // unless a test has set block. When set, the wait holds the dispatch thread here, and the
        // event is recorded only after the release.
        if (block.valid())
            block.wait();
        return record("signal " + std::to_string(signalId));
    }
    int onPropertyUpdateWebServerProcessRestarted(int signalId) override
    {
        return record("signal " + std::to_string(signalId));
    }
    int onPropertyUpdateWebServerUserIsLoggedIn(int signalId) override
    {
        return record("signal " + std::to_string(signalId));
    }
    int onPropertyUpdateWebServerPhysButtonsChanged(int signalId) override
    {
        std::string key;
        std::string value;
        // Calls the service from inside a callback, which shows that the dispatch thread may do
        // so. The value read becomes part of the event, so a sender has to store item 604 before
        // it raises the signal.
        getItem(604, key, value);
        return record("signal " + std::to_string(signalId) + " " + value);
    }
    int onRequestNotificationByTelegram(std::string message) override
    {
        return record("telegram " + message);
    }
    int onRequestReportEmail(int format, int days, std::string sensorType) override
    {
        return record(
            "report-email " + std::to_string(format) + " " + std::to_string(days) + " " + sensorType);
    }
    int onRequestReportTelegram(int format, int days, std::string sensorType) override
    {
        return record(
            "report-telegram " + std::to_string(format) + " " + std::to_string(days) + " " + sensorType);
    }
    int onPropertyUpdatePriorityMessageSignal(int appId, int code, std::string textId) override
    {
        return record("priority " + std::to_string(appId) + " " + std::to_string(code) + " " + textId);
    }
    int onPropertyUpdateMapMessageSignal(
        int appId, int type, std::map<std::string, std::string> data) override
    {
        // The map and its event are stored under one lock, so a test that has seen the "map" event
        // finds lastMap filled. recordLocked is used because record would lock _mutex a second
        // time and std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(_mutex);
        lastMap = data;
        return recordLocked("map " + std::to_string(appId) + " " + std::to_string(type));
    }
    int onPropertyUpdateTimeOut(int appId, int timerId) override
    {
        return record("timeout " + std::to_string(appId) + " " + std::to_string(timerId));
    }
    int onPropertyUpdateAlarm(int appId, int alarmId) override
    {
        return record("alarm " + std::to_string(appId) + " " + std::to_string(alarmId));
    }
    int onAppHeartbeat(int appId) override { return record("heartbeat " + std::to_string(appId)); }

    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<int>(std::count(_events.begin(), _events.end(), event));
    }
    // Counts the events since the client was made, not since the call: to wait for a second
    // "signal 4" a test passes 2. An event that is already there satisfies the wait at once, so
    // nothing is lost if it came before the call. Returns false when the time runs out.
    bool waitFor(const std::string& event, int times = 1, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(
            lock, timeout, [&] { return std::count(_events.begin(), _events.end(), event) >= times; });
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }
    // The distinct threads that ran recorded callbacks; a size of 1 means that a single thread
    // delivered them.
    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _threads;
    }

    // Atomic because the callbacks may count on another thread than the one that checks the
    // numbers.
    std::atomic<int> serviceErrors { 0 };
    std::atomic<int> notReady { 0 };
    std::atomic<int> readinessPolls { 0 };
    // Not guarded by _mutex: set it before raising signal 2, since the dispatch thread reads it in
    // the callback.
    std::shared_future<void> block;
    std::map<std::string, std::string> lastMap;

private:
    int record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return recordLocked(event);
    }
    // The caller must hold _mutex. The event is stored before the notification, and a waiter
    // checks its condition again under the same mutex, so it cannot miss the event.
    int recordLocked(const std::string& event)
    {
        _events.push_back(event);
        _threads.insert(std::this_thread::get_id());
        _changed.notify_all();
        return 0;
    }

    int _appId;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _events;
    std::set<std::thread::id> _threads;
};

// Registers a client for the scope of a test.
struct Registration {
    // Declare it after the client and after enableSignals and connect. Locals are destroyed in
    // reverse order, so the client is then taken out of dispatching while it is still whole.
    explicit Registration(DbusManagerClient* client)
        : client(client)
    {
        DbusManagerClient::setInstance(client);
    }
    ~Registration() { DbusManagerClient::clearInstance(client); }
    // Not owned; the client must outlive the registration.
    DbusManagerClient* client;
};

// central_bus_peer as a child process, read line by line.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args, const std::string& busAddress = "")
        : _process(command(args), options(busAddress))
    {
    }

    // Waits for a line that starts with the prefix; every line read is kept.
    bool waitForLine(
        const std::string& prefix, std::string* found = nullptr, std::chrono::milliseconds timeout = 5s)
    {
        // The deadline is fixed once, so a peer that keeps printing other lines cannot stretch the
        // wait beyond the timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto matches = [&](const std::string& line) {
            // With a start position of 0, rfind looks at the beginning of the line only, which
            // makes this a starts-with test. "signal 11" would therefore also match "signal 110
            // ...", so tests compare the whole line where that matters.
            if (line.rfind(prefix, 0) != 0)
                return false;
            if (found)
                *found = line;
            return true;
        };
        // Lines read by an earlier call come first, since the peer may have printed the wanted
        // line while another one was awaited. They are not used up, so the same line can match
        // again.
        for (const auto& line : lines)
            if (matches(line))
                return true;
        std::string line;
        while (_process.readLine(line,
            std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()))) {
            lines.push_back(line);
            if (matches(line))
                return true;
        }
        return false;
    }

    // Closes standard input, reads what is left and returns the exit status.
    int finish()
    {
        // Closing the input ends the read loop of a peer in listen mode. The output is drained
        // before the wait, so the child is not left blocked on a full pipe while its exit is
        // awaited.
        _process.closeInput();
        std::string line;
        while (_process.readLine(line))
            lines.push_back(line);
        return _process.wait();
    }

    std::vector<std::string> lines;

private:
    static std::vector<std::string> command(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = { CENTRAL_BUS_PEER };
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static ChildProcess::Options options(const std::string& busAddress)
    {
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Pipe;
        // The bus address is taken from the environment, so only a child can be sent to another
        // bus without disturbing this process. An empty address sets no override.
        if (!busAddress.empty())
            options.env = { { "DBUS_SYSTEM_BUS_ADDRESS", busAddress } };
        return options;
    }

    ChildProcess _process;
};

class ClientBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = &PrivateBus::shared();
        // A test may have left the manager stopped, so it is started again here, and a failure to
        // start ends the test before it uses the bus.
        ASSERT_TRUE(bus->startManager());
        // HeartbeatRepeatsUnderATimeScale, for one, does not restore its time scale itself, so the
        // tests after it depend on this reset.
        bus->reset();
        DbusGMainLoop::getInstance()->start();
    }

    // Points to the shared bus; the fixture does not own it.
    PrivateBus* bus = nullptr;
};

TEST_F(ClientBusTest, ItemAndSignalReachAnotherProcessAndTheSender)
{
    Peer peer({ "listen", "5" });
    // The peer prints "ready" only after it has registered its client, so a signal raised from
    // here on finds it listening.
    ASSERT_TRUE(peer.waitForLine("ready 1"));

    RecordingClient client(6);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    const std::string buttons = "[{\"id\":\"btn0\",\"type\":\"button\",\"value\":[\"true\"]}]";
    // Stored before the signal is raised, because both receivers fetch item 604 while they handle
    // signal 11.
    ASSERT_EQ(client.setItem(604, "buttons", buttons), 0);
    client.signalWebServerPhysButtonsChanged();

    std::string line;
    ASSERT_TRUE(peer.waitForLine("signal 11", &line));
    // The peer prints "dispatch" when the callback runs neither on its main thread nor on the GLib
    // loop thread. The rest of the line is the item as the other process read it.
    EXPECT_EQ(line, "signal 11 dispatch " + buttons);
    // The sender gets its own signal as well, on one thread that is not the thread of the test.
    ASSERT_TRUE(client.waitFor("signal 11 " + buttons));
    ASSERT_EQ(client.threads().size(), 1u);
    EXPECT_NE(*client.threads().begin(), std::this_thread::get_id());
    EXPECT_EQ(peer.finish(), 0);
}

TEST_F(ClientBusTest, TimersReachOnlyTheirAppAndStopWhenCancelled)
{
    // App 4 only listens. It starts no timers, so a time-out line in its output would mean that an
    // expiry for app 3 was delivered to the wrong app.
    Peer peer({ "listen", "4" });
    ASSERT_TRUE(peer.waitForLine("ready 1"));
    RecordingClient client(3);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    ASSERT_EQ(client.getTimerInfoStore()->startTimeout(1, 20), 0);
    ASSERT_TRUE(client.waitFor("timeout 3 1"));

    // The third argument is the operation: 3 starts a repeating timer, here every 20 ms, which is
    // why three expiries can be awaited after one call. The 4 below cancels it, and the period of
    // 0 given there plays no part in the test.
    ASSERT_EQ(client.setTimeout(3, 2, 3, 20), 0);
    ASSERT_TRUE(client.waitFor("timeout 3 2", 3));
    ASSERT_EQ(client.setTimeout(3, 2, 4, 0), 0);
    std::this_thread::sleep_for(100ms); // expiries already under way arrive
    const int afterCancel = client.count("timeout 3 2");
    std::this_thread::sleep_for(200ms);
    // At a period of 20 ms a timer that was still running would add about ten expiries in the 200
    // ms, so an unchanged count shows that the cancel took effect.
    EXPECT_EQ(client.count("timeout 3 2"), afterCancel);
    EXPECT_EQ(client.count("timeout 3 1"), 1); // a one-shot fires once
    // Both timers are gone from the service too: the one-shot by expiring, the repeating one by
    // the cancel.
    EXPECT_TRUE(bus->listTimers().empty());

    // finish comes before the loop because it adds the remaining output to peer.lines.
    EXPECT_EQ(peer.finish(), 0);
    for (const auto& line : peer.lines)
        EXPECT_EQ(line.rfind("timeout", 0), std::string::npos) << line;
}

TEST_F(ClientBusTest, HeartbeatRepeatsUnderATimeScale)
{
    bus->setTimeScale(0.002); // 30 s become 60 ms
    RecordingClient client(9);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    client.registerWatchDog();
    // Unscaled, four heartbeats 30 s apart would span 90 s, far beyond the 5 s that waitFor allows
    // by default.
    ASSERT_TRUE(client.waitFor("heartbeat 9", 4));
    // The heartbeat runs on an ordinary service timer with id 12345, whose expiries the journal
    // lists. The client turns them into heartbeats and must not pass them to
    // onPropertyUpdateTimeOut, hence the count of 0 in the next check.
    EXPECT_TRUE(bus->waitForJournal("timeout 9 12345", 3));
    EXPECT_EQ(client.count("timeout 9 12345"), 0);
}

TEST_F(ClientBusTest, PriorityAndMapMessagesArriveUnchanged)
{
    RecordingClient client(3);
    client.enableSignals();
    client.enablePriorityMessages();
    client.enableMapMessages();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    // Sent for app 10 and received by a client of app 3: unlike time-outs, priority messages are
    // not limited to the app they name.
    ASSERT_EQ(client.setPriorityMessage(10, 4, "TextId_Net_0006"), 0);
    EXPECT_TRUE(client.waitFor("priority 10 4 TextId_Net_0006"));

    // Quotes, braces, a non-ASCII letter and an empty value are the entries that careless encoding
    // would damage or drop on the way through the service.
    const std::map<std::string, std::string> data
        = { { "0x00", "true" }, { "0x1C", "21.50" }, { "name", "Bật \"x\" {}" }, { "empty", "" } };
    ASSERT_EQ(client.setMapMessage(3, 1, data), 0);
    ASSERT_TRUE(client.waitFor("map 3 1"));
    EXPECT_EQ(client.lastMap, data);
}

TEST_F(ClientBusTest, TextIdsFollowTheLanguageItems)
{
    RecordingClient client;
    ASSERT_EQ(client.connect(), 1);
    std::wstring text;
    ASSERT_EQ(client.getTextId("TextId_Gpio_0003", text), 0);
    EXPECT_EQ(text, L" On ");
    // Items 700 and 701 both select the language: this one switches to "vi" and the later one back
    // to "en". The client keeps no old text, since the same id gives the new language in the very
    // next call.
    ASSERT_EQ(client.setItem(700, "Language", "vi"), 0);
    ASSERT_EQ(client.getTextId("TextId_Gpio_0003", text), 0);
    EXPECT_EQ(text, L" Bật ");
    ASSERT_EQ(client.getTextId("Text_id_setup_0510", text), 0);
    EXPECT_EQ(text, L"Brightness"); // missing in vi: the English text
    ASSERT_EQ(client.setItem(701, "Language", "en"), 0);
    ASSERT_EQ(client.getTextId("TextId_Gpio_0003", text), 0);
    EXPECT_EQ(text, L" On ");
    // An unknown id is not an error: the call returns 0 and the output is emptied. text still
    // holds " On " from the call before, so the check proves that it was overwritten.
    ASSERT_EQ(client.getTextId("TextId_none", text), 0);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(client.serviceErrors, 0);
}

TEST_F(ClientBusTest, ConnectWaitsForReadinessAtMost100Polls)
{
    // While readiness is held back, connect gives up waiting after 100 polls and still returns 1.
    // A result of 1 therefore means that the connection exists, not that the service has reported
    // itself ready.
    bus->holdReady(true);
    {
        RecordingClient client;
        EXPECT_EQ(client.connect(), 1);
        EXPECT_EQ(client.readinessPolls, 100);
    }
    bus->holdReady(false);
    RecordingClient client;
    EXPECT_EQ(client.connect(), 1);
    // With the service ready, the first look is enough and waitLoopDataBaseReady is not entered at
    // all.
    EXPECT_EQ(client.readinessPolls, 0);
}

TEST_F(ClientBusTest, MissingServiceOrBus)
{
    bus->stopManager();
    {
        // The proxy is made, but every readiness poll fails.
        RecordingClient client;
        EXPECT_EQ(client.connect(), 1);
        // One error for each of the 100 polls. With the default callback the first of them would
        // have ended the program, so this can be watched only in a client that overrides it.
        EXPECT_EQ(client.serviceErrors, 100);
        EXPECT_EQ(client.notReady, 0);
    }
    ASSERT_TRUE(bus->startManager());

    // No socket exists at this path, so here the connection itself fails: connect returns 0 and
    // onServiceNotReady is called once. This is the counterpart to the case above, where the bus
    // is there but the service is not.
    Peer peer({ "nobus" }, "unix:path=" + bus->dir() + "/no-such-bus");
    EXPECT_TRUE(peer.waitForLine("connect 0 notready 1"));
    EXPECT_EQ(peer.finish(), 0);
}

TEST_F(ClientBusTest, InjectedFailureReachesOnServiceErrorAndEndsADefaultClientWithNonZero)
{
    RecordingClient client;
    ASSERT_EQ(client.connect(), 1);
    // The failure is good for one GetItem call. The first getItem returns -1 and leaves value at
    // "v"; the second one succeeds and replaces it.
    bus->injectFailure("GetItem", 1);
    std::string key = "k";
    std::string value = "v";
    EXPECT_EQ(client.getItem(5, key, value), -1);
    EXPECT_EQ(client.serviceErrors, 1);
    EXPECT_EQ(value, "v");
    EXPECT_EQ(client.getItem(5, key, value), 0);
    EXPECT_EQ(value, "Mirad-Socket");

    // The peer's first readiness poll fails: the default callback ends it.
    bus->injectFailure("GetItem", 1);
    Peer peer({ "failexit" });
    // The status alone could also come from a failed connect, which makes the peer return 3, so
    // the loop below checks as well that it never got past its getItem.
    EXPECT_NE(peer.finish(), 0);
    for (const auto& line : peer.lines)
        EXPECT_NE(line, "survived");
}

// A failed call ends the program at once, whatever thread made it: its log
// is written out first, and no exit handler runs (one that waits on a
// stopping thread would hold the program for ever).
TEST_F(ClientBusTest, AFailedCallEndsTheProgramFromAnyThreadWithItsLogWritten)
{
    TestRoot root;
    // Switches on the log of the peer, whose program name is central_bus_peer; VESK_ROOT below
    // makes the peer look for this file, and write its log, under the temporary root.
    root.writeFile("/opt/vesk/config/central_bus_peer.log.ini", "[DEBUG]\nENABLE=1\n");
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Pipe;
    options.env = { { "VESK_ROOT", root.dir() } };
    ChildProcess peer({ CENTRAL_BUS_PEER, "failhang" }, options);
    std::string line;
    ASSERT_TRUE(peer.readLine(line, 30s)) << "the peer did not start";
    ASSERT_EQ(line, "ready");
    // Injected only after "ready", when the peer's connect is over. Earlier, a readiness poll
    // could have used up the failure, and the call from the second thread would have succeeded.
    bus->injectFailure("GetItem", 1);
    // Releases the peer from its read on standard input; it then logs a line and makes the failing
    // call from a second thread.
    ASSERT_TRUE(peer.writeInput("go\n"));
    // The peer holds a static object whose destructor never returns, so an ordinary exit would
    // hang and the wait would give -1. Status 1 shows that the program ended without running exit
    // handlers; 3 and 4 would be the peer's own early returns.
    EXPECT_EQ(peer.wait(60s), 1) << "-1: the peer did not end within 60 s of its failed call";
    while (peer.readLine(line, 1s))
        EXPECT_NE(line, "survived");

    std::string log;
    // Read only after the peer has ended, so what is found here was written out before its end.
    // The files are joined because the test does not depend on the name of the log file.
    GDir* dir = g_dir_open(root.path("/opt/vesk/log").c_str(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    while (const gchar* name = g_dir_read_name(dir))
        log += root.readFile(std::string("/opt/vesk/log/") + name);
    g_dir_close(dir);
    EXPECT_NE(log.find("the call that fails comes next"), std::string::npos) << log;
    EXPECT_NE(log.find("onServiceError: The program is terminated here."), std::string::npos) << log;
}

TEST_F(ClientBusTest, SignalArgumentsAreReadForTheCallbacks)
{
    RecordingClient client(10);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    // The signals carry only an id: for signal 0 the client fetches item 100 and text 2, for
    // signal 1 the Wi-Fi data. These must be stored before the signals are raised.
    client.setItem(100, "UserEmail", "owner@example.org");
    client.setText(2, "pw", 2);
    client.setWifi("home", "secret");
    client.setSignal(0);
    client.setSignal(1);
    EXPECT_TRUE(client.waitFor("user owner@example.org pw"));
    EXPECT_TRUE(client.waitFor("ssid home secret"));

    // 1104 with an empty request calls nothing; 9999 is dropped. Signal 4
    // marks how far the dispatch has come: requests are read when dispatched.
    client.setSignal(1104);
    client.setSignal(9999);
    client.setSignal(4);
    ASSERT_TRUE(client.waitFor("signal 4"));
    client.setText(102, veskEncry::base64Encode("hello"), 8);
    client.setSignal(1104);
    client.setSignal(4);
    // The count is 2 because the first "signal 4" is still in the record; waiting for 1 would
    // return at once, before 1104 was handled.
    ASSERT_TRUE(client.waitFor("signal 4", 2));
    int telegrams = 0;
    for (const auto& event : client.events()) {
        if (event.rfind("telegram ", 0) != 0)
            continue;
        ++telegrams;
        // 9 is the length of "telegram ", the prefix the recorder puts before the message. What
        // follows is Base64 again: the client has decoded the request, put the time before it and
        // encoded the result.
        const std::string message = veskEncry::base64Decode(event.substr(9));
        // 19 characters of date and time, 3 for the line break and two blanks, and 5 for "hello"
        // make 27. The time itself varies, so only its length and the slash after the four-digit
        // year are checked.
        ASSERT_EQ(message.size(), 19u + 3 + 5) << message; // "YYYY/MM/DD hh:mm:ss\n  hello"
        EXPECT_EQ(message.substr(19), "\n  hello");
        EXPECT_EQ(message[4], '/');
    }
    // One and not two: the first 1104 found no request text and called nothing.
    EXPECT_EQ(telegrams, 1);

    JsonMap report;
    report.putInt("reportFormat", 1);
    report.putInt("day", 7);
    report.putString("SensorType", "T");
    std::string json;
    report.toJson(json);
    // Signal 1105 reads its report request from text 103 and 1106 reads its own from text 104.
    // Only 103 is filled, so raising both must give one e-mail report and no Telegram report.
    client.setText(103, veskEncry::base64Encode(json), 0);
    client.setSignal(1105);
    client.setSignal(1106);
    client.setSignal(4);
    ASSERT_TRUE(client.waitFor("signal 4", 3));
    EXPECT_EQ(client.count("report-email 1 7 T"), 1);
    for (const auto& event : client.events())
        EXPECT_NE(event.rfind("report-telegram", 0), 0u) << "text 104 is empty: " << event;
}

TEST_F(ClientBusTest, OneRecordOfEachKindPerPassInFixedOrder)
{
    RecordingClient client(3);
    client.enableSignals();
    client.enablePriorityMessages();
    client.enableMapMessages();
    ASSERT_EQ(client.connect(), 1);

    // Queued while no client is registered, they wait for the registration,
    // which wakes the dispatch thread.
    client.addNotificationSignal(2);
    client.addNotificationSignal(3);
    client.addNotificationSignal(4);
    // Pushed in the reverse of the order in which a pass takes them, so that the expected result
    // can come only from the fixed order and not from the order of arrival.
    client.addMapMessageSignal(3, 1, { { "k", "v" } });
    client.addPriorityMessageSignal(3, 1, "T");
    client.addAlarmClockSignal(3, 1);
    client.addTimeoutSignal(3, 1);
    Registration registration(&client);
    ASSERT_TRUE(client.waitFor("signal 4", 1, 60s));
    // The first pass takes signal 2 and then one time-out, alarm, priority message and map
    // message. Signals 3 and 4 need a pass each, so they come last, although they were queued
    // before the other kinds.
    EXPECT_EQ(client.events(),
        (std::vector<std::string> {
            "signal 2", "timeout 3 1", "alarm 3 1", "priority 3 1 T", "map 3 1", "signal 3", "signal 4" }));
}

// Says when the callback of signal 2 starts, then waits for the release.
class HoldingClient : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
    int onPropertyUpdateWebServerProcessStopped(int signalId) override
    {
        // Set before the base class starts to wait, or the test would never learn that the
        // callback is running. A promise can be set only once, so a HoldingClient must get signal
        // 2 no more than once.
        entered.set_value();
        return RecordingClient::onPropertyUpdateWebServerProcessStopped(signalId);
    }
    std::promise<void> entered;
};

// The events of one kind ("timeout", "signal"), in the order they came.
std::vector<std::string> eventsOf(RecordingClient& client, const std::string& kind)
{
    std::vector<std::string> found;
    for (const auto& event : client.events())
        if (event.rfind(kind + " ", 0) == 0)
            found.push_back(event);
    return found;
}

// Records of one kind that wait together each reach their callback, in the
// order they came: expiries of one timer are as many expiries.
TEST_F(ClientBusTest, RecordsThatWaitTogetherAreEachDelivered)
{
    // The repeats of timer 1 would show up as missing if equal records were merged. Timer 9 occurs
    // once, at the end, so its arrival means that the others have been delivered.
    const std::vector<std::string> expiries
        = { "timeout 3 1", "timeout 3 2", "timeout 3 1", "timeout 3 1", "timeout 3 9" };
    {
        RecordingClient client(3);
        client.enableSignals();
        ASSERT_EQ(client.connect(), 1);
        // They wait while no client is registered, as behind a long callback.
        for (int timerId : { 1, 2, 1, 1, 9 })
            client.addTimeoutSignal(3, timerId);
        client.addNotificationSignal(3);
        client.addNotificationSignal(3);
        Registration registration(&client);
        ASSERT_TRUE(client.waitFor("timeout 3 9", 1, 60s));
        // Time-outs and signals wait in separate queues and a pass takes one of each, so the end
        // of one kind does not prove the end of the other; both are awaited.
        ASSERT_TRUE(client.waitFor("signal 3", 2, 60s));
        EXPECT_EQ(eventsOf(client, "timeout"), expiries);
        EXPECT_EQ(client.count("signal 3"), 2);
    }

    // Through the service, while a callback holds the dispatch thread.
    HoldingClient client(3);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);
    // An hour is far longer than the test, so these timers do not expire by themselves and the
    // only expiries are those made by fireTimer.
    for (int timerId : { 1, 2, 9 })
        ASSERT_EQ(client.getTimerInfoStore()->startInterval(timerId, 3600000), 0);
    std::promise<void> release;
    // In place before signal 2 is raised, so the callback is certain to find it and wait.
    client.block = release.get_future().share();
    client.setSignal(2);
    // From here on the dispatch thread is held inside the callback, so what is sent before the
    // release has to wait together in the queues.
    ASSERT_EQ(client.entered.get_future().wait_for(60s), std::future_status::ready);
    for (int timerId : { 1, 2, 1, 1, 9 })
        ASSERT_TRUE(bus->fireTimer(3, timerId));
    client.setSignal(3);
    client.setSignal(3);
    release.set_value();
    ASSERT_TRUE(client.waitFor("timeout 3 9", 1, 60s));
    ASSERT_TRUE(client.waitFor("signal 3", 2, 60s));
    EXPECT_EQ(eventsOf(client, "timeout"), expiries);
    // Signal 2 comes first because it is recorded when its callback returns, before the next
    // record is taken.
    EXPECT_EQ(eventsOf(client, "signal"), (std::vector<std::string> { "signal 2", "signal 3", "signal 3" }));
}

TEST_F(ClientBusTest, ClearInstanceWaitsForARunningCallbackAndLeftRecordsDoNotSpin)
{
    HoldingClient client(3);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    // No Registration here: the instance is cleared from another thread in the middle of the test,
    // while a callback is running.
    DbusManagerClient::setInstance(&client);

    std::promise<void> release;
    client.block = release.get_future().share();
    client.addNotificationSignal(2);
    ASSERT_EQ(client.entered.get_future().wait_for(5s), std::future_status::ready);
    // The push waits for the running pass: the wake-up is ordered with the
    // dispatch thread's wait.
    auto pushed = std::async(std::launch::async, [&] { client.addNotificationSignal(3); });

    // A program's destructor starts with clearInstance, then frees what the
    // callback uses: clearInstance must wait for it.
    auto cleared = std::async(std::launch::async, [&] { DbusManagerClient::clearInstance(&client); });
    // It has taken the instance away and waits; released earlier, signal 3
    // would still find the client.
    ASSERT_TRUE(waitUntil([] { return DbusManagerClient::getInstance() == nullptr; }));
    // Still waiting after 200 ms: clearInstance has already taken the client away but does not
    // return while its callback runs. The destructors of the clients rely on this when they call
    // it first.
    EXPECT_EQ(cleared.wait_for(200ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(cleared.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(pushed.wait_for(60s), std::future_status::ready);
    // Signal 3 was pushed after the client had been taken away, so it must not have reached the
    // callback.
    EXPECT_EQ(client.events(), (std::vector<std::string> { "signal 2" }));

    // Signal 3 stays queued with no client to take it; the dispatch thread
    // must wait rather than spin on it.
    const std::clock_t before = std::clock();
    std::this_thread::sleep_for(300ms);
    // std::clock counts the processor time of the whole process, not elapsed time. A spinning
    // thread would use about 0.3 s during the sleep, while a waiting one stays well below the
    // limit of 0.1 s.
    EXPECT_LT(std::clock() - before, CLOCKS_PER_SEC / 10);

    // A client registered again gets it.
    Registration registration(&client);
    EXPECT_TRUE(client.waitFor("signal 3", 1, 60s));
}

// Notes the kernel id of the thread that runs the callback of signal 3.
class ThreadIdClient : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
    int onPropertyUpdateWebServerProcessRestarted(int signalId) override
    {
        // The kernel's thread id is needed to find the thread under /proc; std::thread::id does
        // not give it. It is stored before the event is recorded, so a test that has seen "signal
        // 3" reads a valid tid.
        tid = static_cast<long>(::syscall(SYS_gettid));
        return RecordingClient::onPropertyUpdateWebServerProcessRestarted(signalId);
    }
    std::atomic<long> tid { 0 };
};

// A field of /proc/self/task/<tid>/status, -1 when the thread is gone.
long taskStatus(long tid, const std::string& field)
{
    // The task directory disappears with its thread. The stream then fails to open, no line is
    // read, and the function falls through to -1.
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

bool isSleeping(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself contain one, so the last closing
    // parenthesis marks its end. The state letter follows, S for an interruptible sleep. When the
    // thread is gone the text is empty and the result is false.
    const auto end = text.rfind(')'); // the name may hold blanks
    return end != std::string::npos && text.compare(end, 4, ") S ") == 0;
}

TEST_F(ClientBusTest, AnIdleDispatchThreadSleepsUntilWorkComesAndStopWakesIt)
{
    // Held by pointer so that the test can destroy the client at a chosen moment and then check
    // that its thread has ended.
    auto client = std::make_unique<ThreadIdClient>(6);
    client->enableSignals();
    ASSERT_EQ(client->connect(), 1);
    DbusManagerClient::setInstance(client.get());

    // Each signal is pushed as soon as the previous one was dispatched, so
    // the push often meets the thread on its way back to its wait: a lost
    // wake-up would leave the signal queued for good.
    for (int round = 1; round <= 1000; ++round) {
        client->addNotificationSignal(3);
        // round is also the total number of "signal 3" events so far, which is what waitFor
        // compares. The loop therefore goes on only when the signal just pushed has been recorded.
        ASSERT_TRUE(client->waitFor("signal 3", round, 60s)) << "round " << round;
    }
    const long tid = client->tid;
    ASSERT_NE(tid, 0);

    // Asleep, it stays asleep: no wake-up of its own, however long it idles.
    ASSERT_TRUE(waitUntil([&] { return isSleeping(tid); }, 60s));
    const long switches = taskStatus(tid, "voluntary_ctxt_switches");
    std::this_thread::sleep_for(1s);
    // The counter grows when the thread gives up the processor to wait, so a thread polling every
    // 100 ms would add about ten in this second. One is allowed for.
    EXPECT_LE(taskStatus(tid, "voluntary_ctxt_switches") - switches, 1);

    // A signal raised through the service reaches the sleeping thread.
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(waitUntil([&] { return isSleeping(tid); }, 60s));
        ASSERT_EQ(client->setSignal(3), 0);
        // The 1000 events of the first loop are still counted, so round 1 waits for 1001 and round
        // 5 for 1005.
        ASSERT_TRUE(client->waitFor("signal 3", 1000 + round, 60s)) << "round " << round;
    }

    // Stop wakes it: with no time-out of its own, nothing else would end
    // its wait, and the destructor joins it.
    ASSERT_TRUE(waitUntil([&] { return isSleeping(tid); }, 60s));
    DbusManagerClient::clearInstance(client.get());
    auto stopped = std::async(std::launch::async, [&] { client.reset(); });
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready);
    // -1 means that the thread's entry under /proc is gone, so destroying the client has ended the
    // thread and not merely detached it.
    EXPECT_EQ(taskStatus(tid, "Pid"), -1);
}

TEST_F(ClientBusTest, AlarmClockFiresAtTheSecondOfTheServiceLocalDay)
{
    // The service runs seven hours east of UTC.
    bus->stopManager();
    // In the POSIX notation the sign is reversed: -7 means seven hours east of UTC, and <+07> is
    // only the name of the zone. The manager takes the setting over when it starts, and it is
    // removed again before the result is checked, so that a failed start does not leave it behind.
    setenv("TZ", "<+07>-7", 1);
    const bool started = bus->startManager();
    unsetenv("TZ");
    ASSERT_TRUE(started);

    // Seconds since midnight in the service's zone, worked out without the local zone of this
    // process. At 20:00:00 UTC, 72000 + 25200 = 97200, and the remainder by 86400 is 10800, which
    // is 03:00:00 of the next day.
    const long local = (static_cast<long>(std::time(nullptr)) + 7 * 3600) % 86400;
    if (local > 86400 - 5)
        GTEST_SKIP() << "too close to the service's midnight";
    RecordingClient client(3);
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);
    // The second argument is the operation: 1 sets alarm 1 to a second of the day, two seconds
    // from now, and the 2 further down removes it. The service lists the alarm under the client's
    // app id, 3.
    ASSERT_EQ(client.setAlarmClock(1, 1, static_cast<int>(local + 2)), 0);
    EXPECT_EQ(bus->listAlarms(),
        (std::vector<std::tuple<int, int, int>> { { 3, 1, static_cast<int>(local + 2) } }));
    EXPECT_TRUE(client.waitFor("alarm 3 1", 1, 5s));
    EXPECT_EQ(bus->listAlarms().size(), 1u); // re-armed for the next day

    ASSERT_EQ(client.setAlarmClock(1, 2, 0), 0);
    EXPECT_TRUE(bus->listAlarms().empty());

    // Restarts the manager without the TZ setting, so that the tests after this one do not run
    // against a service seven hours ahead.
    bus->stopManager();
    ASSERT_TRUE(bus->startManager());
}

// Names each callback it gets, with its argument.
class EveryCallbackClient : public DbusManagerClient {
public:
    int getAppId() override { return 3; }
    void onServiceError() override { }

// Defines an override that records its own name, made into text by the # operator, followed by its
// argument. A signal that reaches the wrong callback is thus recorded under the wrong name.
#define VESK_NAMED_CALLBACK(callback)                                                                        \
    int callback(int value) override                                                                         \
    {                                                                                                        \
        return record(#callback " " + std::to_string(value));                                                \
    }
    // The callbacks listed here receive the signal id itself as their value, as the table in the
    // test below expects.
    VESK_NAMED_CALLBACK(onPropertyUpdateWebServerProcessStopped)
    VESK_NAMED_CALLBACK(onPropertyUpdateWebServerProcessRestarted)
    VESK_NAMED_CALLBACK(onPropertyUpdateWebServerUserIsLoggedIn)
    VESK_NAMED_CALLBACK(onPropertyUpdatePortalHttpsEnabled)
    VESK_NAMED_CALLBACK(onPropertyEnabledOledChanged)
    VESK_NAMED_CALLBACK(onPropertyEnabledSensorChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateTouchButtonEnabled)
    VESK_NAMED_CALLBACK(onPropertyUpdateTouchButtonDisabled)
    VESK_NAMED_CALLBACK(onPropertyConfigOLEDChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateWebServerPhysButtonsChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateBlocklyEnabled)
    VESK_NAMED_CALLBACK(onPropertyUpdateASEnabled)
    VESK_NAMED_CALLBACK(onPropertyUpdateInterpreterScriptChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateInterpreterScriptASChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateMLEnabled)
    VESK_NAMED_CALLBACK(onPropertyUpdateInterpreterScriptMLChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateNetworkSignal100)
    VESK_NAMED_CALLBACK(onPropertyUpdateNetworkSignal101)
    VESK_NAMED_CALLBACK(onPropertyUpdateWorkStationStopped)
    VESK_NAMED_CALLBACK(onPropertyUpdateWorkStationStarted)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulUserInvalided)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulSignal201)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulUserLoggedIn)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulUserLoggedOut)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulProcessStopped)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulProcessStarted)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulDeviceRegistered)
    VESK_NAMED_CALLBACK(onPropertyUpdateRESTfulDeviceDeleted)
    VESK_NAMED_CALLBACK(onRequestUnregisterDevice)
    VESK_NAMED_CALLBACK(onPropertyUpdateAccessPointStopped)
    VESK_NAMED_CALLBACK(onPropertyUpdateAccessPointStarted)
    VESK_NAMED_CALLBACK(onPropertyUpdateTransportStopped)
    VESK_NAMED_CALLBACK(onPropertyUpdateTransportStarted)
    VESK_NAMED_CALLBACK(onPropertyUpdateTransportSignal402)
    VESK_NAMED_CALLBACK(onPropertyUpdateElectricDeviceChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateFanEnabled)
    VESK_NAMED_CALLBACK(onPropertyUpdateBuzzerEnabled)
    VESK_NAMED_CALLBACK(onRequestReportAllSensorsToZPC)
    VESK_NAMED_CALLBACK(onShowErrorNotificationOnLed)
    VESK_NAMED_CALLBACK(onPropertyUpdateLocationChanged)
    VESK_NAMED_CALLBACK(onPropertySensorPCF8591Changed)
    VESK_NAMED_CALLBACK(onPropertySensorMCP4725Changed)
    VESK_NAMED_CALLBACK(onPropertySensorSignal552)
    VESK_NAMED_CALLBACK(onPropertySensorMCP23017Changed)
    VESK_NAMED_CALLBACK(onPropertyUpdateInternetErrorConnection)
    VESK_NAMED_CALLBACK(onPropertyUpdateSignal750)
    VESK_NAMED_CALLBACK(onPropertyUpdateSignal1000)
    VESK_NAMED_CALLBACK(onRequestTelegramUnregister)
    VESK_NAMED_CALLBACK(onRequestTelegramRegister)
    VESK_NAMED_CALLBACK(onRequestWebHook)
    VESK_NAMED_CALLBACK(onRequestTelegramChannel)
    VESK_NAMED_CALLBACK(onPropertyUpdateMqttChanged)
    VESK_NAMED_CALLBACK(onPropertyUpdateWeatherDataChanged)
    VESK_NAMED_CALLBACK(onRequestWeatherForcastGPS)
    VESK_NAMED_CALLBACK(onPropertyUpdateMulticastDeviceInfo)
#undef VESK_NAMED_CALLBACK

    int onPropertyUpdateWebServerUserChanged(std::string user, std::string password) override
    {
        return record("onPropertyUpdateWebServerUserChanged " + user + " " + password);
    }
    int onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string passphrase) override
    {
        return record("onPropertyUpdateWebServerSsidChanged " + ssid + " " + passphrase);
    }
    int onRequestSendEmail(std::string message) override
    {
        return record("onRequestSendEmail " + message);
    }
    int onRequestSendSMS(std::string message) override
    {
        return record("onRequestSendSMS " + message);
    }
    int onRequestReportTelegram(int format, int days, std::string sensorType) override
    {
        return record("onRequestReportTelegram " + std::to_string(format) + " " + std::to_string(days) + " "
            + sensorType);
    }
    int onRequestWeatherForcast(int value) override
    {
        // The value is not the signal id but the number the client reads from text 105, which is
        // 42 in the test.
        return record("onRequestWeatherForcast " + std::to_string(value));
    }
    int onAppHeartbeat(int appId) override
    {
        return record("onAppHeartbeat " + std::to_string(appId));
    }

    // The events once there are count of them (or at the deadline).
    std::vector<std::string> waitForEvents(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The result of the wait is ignored on purpose: at the deadline the events so far are
        // returned, and the comparison in the test then shows which are missing.
        _changed.wait_for(lock, 10s, [&] { return _events.size() >= count; });
        return _events;
    }

private:
    int record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.push_back(event);
        _changed.notify_all();
        return 0;
    }
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _events;
};

// Every sender raises its own id and every id reaches its own callback.
TEST_F(ClientBusTest, EverySignalReachesItsCallback)
{
    EveryCallbackClient client;
    client.enableSignals();
    ASSERT_EQ(client.connect(), 1);
    Registration registration(&client);

    using C = DbusManagerClient;
    // Pointers to member functions let one loop call the senders. The text beside each is the line
    // its callback must record: the callback's name with the signal id or, in the first two rows,
    // with the values stored below.
    const std::vector<std::pair<int (C::*)(), std::string>> senders = {
        { &C::signalWebServerUserChanged, "onPropertyUpdateWebServerUserChanged owner@example.org pw" },
        { &C::signalWebServerSsidChanged, "onPropertyUpdateWebServerSsidChanged home secret" },
        { &C::signalWebServerProcessStopped, "onPropertyUpdateWebServerProcessStopped 2" },
        { &C::signalWebServerProcessRestarted, "onPropertyUpdateWebServerProcessRestarted 3" },
        { &C::signalWebServerUserIsLoggedIn, "onPropertyUpdateWebServerUserIsLoggedIn 4" },
        { &C::signalPortalHttpsEnabled, "onPropertyUpdatePortalHttpsEnabled 5" },
        { &C::signalEnabledOledChanged, "onPropertyEnabledOledChanged 6" },
        { &C::signalEnabledSensorChanged, "onPropertyEnabledSensorChanged 7" },
        { &C::signalTouchButtonEnabled, "onPropertyUpdateTouchButtonEnabled 8" },
        { &C::signalTouchButtonDisabled, "onPropertyUpdateTouchButtonDisabled 9" },
        { &C::signalConfigOLEDChanged, "onPropertyConfigOLEDChanged 10" },
        { &C::signalWebServerPhysButtonsChanged, "onPropertyUpdateWebServerPhysButtonsChanged 11" },
        { &C::signalBlocklyEnabled, "onPropertyUpdateBlocklyEnabled 12" },
        { &C::signalASEnabled, "onPropertyUpdateASEnabled 13" },
        { &C::signalInterpreterScriptChanged, "onPropertyUpdateInterpreterScriptChanged 14" },
        { &C::signalInterpreterScriptASChanged, "onPropertyUpdateInterpreterScriptASChanged 15" },
        { &C::signalMLEnabled, "onPropertyUpdateMLEnabled 16" },
        { &C::signalInterpreterScriptMLChanged, "onPropertyUpdateInterpreterScriptMLChanged 17" },
        { &C::signalNetwork100, "onPropertyUpdateNetworkSignal100 100" },
        { &C::signalNetwork101, "onPropertyUpdateNetworkSignal101 101" },
        { &C::signalWorkStationStopped, "onPropertyUpdateWorkStationStopped 102" },
        { &C::signalWorkStationStarted, "onPropertyUpdateWorkStationStarted 103" },
        { &C::signalRESTfulUserInvalided, "onPropertyUpdateRESTfulUserInvalided 200" },
        { &C::signalRESTful201, "onPropertyUpdateRESTfulSignal201 201" },
        { &C::signalRESTfulUserLoggedIn, "onPropertyUpdateRESTfulUserLoggedIn 202" },
        { &C::signalRESTfulUserLoggedOut, "onPropertyUpdateRESTfulUserLoggedOut 203" },
        { &C::signalRESTfulProcessStopped, "onPropertyUpdateRESTfulProcessStopped 204" },
        { &C::signalRESTfulProcessStarted, "onPropertyUpdateRESTfulProcessStarted 205" },
        { &C::signalRESTfulDeviceRegistered, "onPropertyUpdateRESTfulDeviceRegistered 206" },
        { &C::signalRESTfulDeviceDeleted, "onPropertyUpdateRESTfulDeviceDeleted 207" },
        { &C::signalRequestUnregisterDevice, "onRequestUnregisterDevice 208" },
        { &C::signalAccessPointStopped, "onPropertyUpdateAccessPointStopped 300" },
        { &C::signalAccessPointStarted, "onPropertyUpdateAccessPointStarted 301" },
        { &C::signalTransportStopped, "onPropertyUpdateTransportStopped 400" },
        { &C::signalTransportStarted, "onPropertyUpdateTransportStarted 401" },
        { &C::signalTransport402, "onPropertyUpdateTransportSignal402 402" },
        { &C::signalElectricDeviceChanged, "onPropertyUpdateElectricDeviceChanged 500" },
        { &C::signalFanEnabled, "onPropertyUpdateFanEnabled 501" },
        { &C::signalBuzzerEnabled, "onPropertyUpdateBuzzerEnabled 502" },
        { &C::signalRequestReportAllSensorsToZPC, "onRequestReportAllSensorsToZPC 503" },
        { &C::signalShowErrorNotificationOnLed, "onShowErrorNotificationOnLed 504" },
        { &C::signalLocationChanged, "onPropertyUpdateLocationChanged 505" },
        { &C::signalSensorPCF8591Changed, "onPropertySensorPCF8591Changed 550" },
        { &C::signalSensorMCP4725Changed, "onPropertySensorMCP4725Changed 551" },
        { &C::signalSensor552, "onPropertySensorSignal552 552" },
        { &C::signalSensorMCP23017Changed, "onPropertySensorMCP23017Changed 553" },
        { &C::signalInternetErrorConnection, "onPropertyUpdateInternetErrorConnection 700" },
        { &C::signal750, "onPropertyUpdateSignal750 750" },
        { &C::signal1000, "onPropertyUpdateSignal1000 1000" },
        { &C::signalRequestTelegramUnregister, "onRequestTelegramUnregister 1100" },
        { &C::signalRequestTelegramRegister, "onRequestTelegramRegister 1101" },
        { &C::signalRequestWebHook, "onRequestWebHook 1107" },
        { &C::signalRequestTelegramChannel, "onRequestTelegramChannel 1108" },
        { &C::signalMqttChanged, "onPropertyUpdateMqttChanged 1109" },
        { &C::signalWeatherDataChanged, "onPropertyUpdateWeatherDataChanged 1121" },
        { &C::signalRequestWeatherForcastGPS, "onRequestWeatherForcastGPS 1122" },
        { &C::signalMulticastDeviceInfo, "onPropertyUpdateMulticastDeviceInfo 1200" },
    };
    // The client reads these values when it dispatches a signal, so they are stored before the
    // first one is raised and stay unchanged until the end.
    client.setItem(100, "UserEmail", "owner@example.org");
    client.setText(2, "pw", 2);
    client.setWifi("home", "secret");
    client.setText(100, "mail text", 9);
    client.setText(101, "sms text", 8);
    client.setText(105, "42", 2);
    JsonMap report;
    // No SensorType is put in, so the client passes an empty one. That is why the expected line
    // "onRequestReportTelegram 2 3 " ends with a blank.
    report.putInt("reportFormat", 2);
    report.putInt("day", 3);
    std::string json;
    report.toJson(json);
    client.setText(104, veskEncry::base64Encode(json), 0);

    std::vector<std::string> expected;
    for (const auto& sender : senders) {
        (client.*sender.first)();
        expected.push_back(sender.second);
    }
    // 9999 has no callback; its empty text means that no line is expected. 601 and 699 are
    // heartbeats, whose app id is the signal id less 600, giving 1 and 99.
    const std::vector<std::pair<int, std::string>> requests
        = { { 1102, "onRequestSendEmail mail text" }, { 1103, "onRequestSendSMS sms text" },
              { 1106, "onRequestReportTelegram 2 3 " }, { 1120, "onRequestWeatherForcast 42" }, { 9999, "" },
              { 601, "onAppHeartbeat 1" }, { 699, "onAppHeartbeat 99" } };
    for (const auto& request : requests) {
        client.setSignal(request.first);
        if (!request.second.empty())
            expected.push_back(request.second);
    }
    // Compares the complete sequence, so a missing callback, a wrong one or a change of order
    // makes the test fail. The order holds because signals wait in a single queue.
    EXPECT_EQ(client.waitForEvents(expected.size()), expected);
}

} // namespace
