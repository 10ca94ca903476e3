// The state machine of veskNetwork as a program: what moves it between the
// access point, the station connection and the internet watch, against the
// fake ConnMan and the manager service, in a network namespace of its own.
#include "FakeConnman.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The service that freshHub() registers under the name "Home". Tests that change its state or add
// it again must use this same id.
const char* const kHome = "wifi_0011_486f6d65_managed_psk";

// Occurrences of needle in text.
int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    // Moves on by one character, not by the needle's length, so overlapping matches count too:
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Fixture that runs the real daemon against a bus, a manager and a fake ConnMan. The namespace and
// the fake last for the whole suite, while the root directory is new for each test. A test first
// prepares items, the Wi-Fi pair and services, then calls start(), and follows the daemon through
// the manager's journal, its timers and the daemon's own log.
class NetworkStates : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps namespaces of test programs running at the same time apart.
        netns = "vesk-states-" + std::to_string(getpid());
        const std::string in = "ip -n " + netns + " ";
        ASSERT_EQ(system(("ip netns add " + netns).c_str()), 0);
        // Veth pairs play the parts of tether and wlan0. The peer ends are brought up as well
        // because a veth interface has no carrier until both ends are up.
        ASSERT_EQ(
            system((in + "link set lo up && " + in + "link add tether type veth peer name tether-peer && "
                + in + "addr add 192.168.0.1/24 dev tether && " + in + "link set tether up && " + in
                + "link set tether-peer up && " + in + "link add wlan0 type veth peer name wlan0-peer && "
                + in + "link set wlan0 up && " + in + "link set wlan0-peer up")
                       .c_str()),
            0);
        PrivateBus::shared();
        fake = new FakeConnman();
    }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
        system(("ip netns del " + netns).c_str());
    }

    void SetUp() override
    {
        bus = &PrivateBus::shared();
        ASSERT_TRUE(bus->startManager());
        mkdir(root.path("/proc").c_str(), 0755);
        mkdir(root.path("/etc").c_str(), 0755);
        // The daemon looks for connmand among the processes under its root.
        std::string pid = std::to_string(fake->pid());
        // Only the fake's entry of the real /proc is linked into the test root, and the link must
        // exist before the daemon starts looking.
        ASSERT_EQ(symlink(("/proc/" + pid).c_str(), root.path("/proc/" + pid).c_str()), 0);
        // The interface outlives a single test, so the private address is put back here in case
        // the previous test left another one.
        setWlanAddress("192.168.1.50/24");
        freshHub();
    }

    // Forgets the hub's items and ConnMan's services.
    void freshHub()
    {
        // SetUp() runs this once per test; tests that loop over cases call it again for each case,
        // since their cases share one fixture.
        bus->reset();
        GVariant* reply = fake->control("Reset", nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        setItem(410, "tetherSSID", "VeskHub");
        // timerZeroArmed() looks for this same 600000 in the timer list, so the two numbers must
        // change together.
        setItem(404, "hotspotPeriod", "600000");
        fake->addService(kHome, "Home", 70, "idle", "secret123");
        fake->addService("wifi_0011_hidden_managed_psk", "", 30, "idle", "");
    }
    // Must come before start(). Tests that use it expect the daemon to scan and connect as a
    // station, where the others first wait for its access point.
    void warmBoot()
    {
        setItem(3, "Warmboot", "true");
        setItem(407, "NetworkMode", "1");
    }
    void setWlanAddress(const std::string& address)
    {
        const std::string in = "ip -n " + netns + " ";
        // Flushing first matters: without it the old address would stay on wlan0 beside the new
        // one, and a test for a public address would still find the private one.
        ASSERT_EQ(
            system((in + "addr flush dev wlan0 && " + in + "addr add " + address + " dev wlan0").c_str()), 0);
    }

    void setItem(int id, const char* key, const std::string& value)
    {
        // A failed ASSERT in a helper like this returns from the helper only; the test is marked
        // as failed but carries on.
        GVariant* reply = bus->call(
            "org.vesk.Manager", "SetItem", g_variant_new("(iss)", id, key, value.c_str()), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    std::string item(int id)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetItem", g_variant_new("(i)", id), "(ss)");
        // A failed call and an empty value look the same to the caller.
        if (!reply)
            return "";
        const char* key = nullptr;
        const char* value = nullptr;
        g_variant_get(reply, "(&s&s)", &key, &value);
        // "&s" lends pointers into the reply, so the value has to be copied before the unref.
        std::string text = value;
        g_variant_unref(reply);
        return text;
    }
    void setWifi(const char* ssid, const char* passphrase)
    {
        GVariant* reply
            = bus->call("org.vesk.Manager", "SetWifi", g_variant_new("(ss)", ssid, passphrase), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    std::pair<std::string, std::string> wifi()
    {
        GVariant* reply = bus->call("org.vesk.Manager", "GetWifi", nullptr, "(ss)");
        if (!reply)
            return {};
        const char* ssid = nullptr;
        const char* passphrase = nullptr;
        g_variant_get(reply, "(&s&s)", &ssid, &passphrase);
        std::pair<std::string, std::string> pair { ssid, passphrase };
        g_variant_unref(reply);
        return pair;
    }
    // Raises a numbered signal in the manager over D-Bus; this has nothing to do with POSIX
    // signals, which the tests send through stop().
    void raise(int signalId)
    {
        GVariant* reply = bus->call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", signalId), nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    int signals(int id)
    {
        auto journal = bus->journal();
        // Compares whole entries, so counting signal 3 does not pick up "signal 301".
        return static_cast<int>(std::count(journal.begin(), journal.end(), "signal " + std::to_string(id)));
    }
    bool timerZeroArmed()
    {
        auto timers = bus->listTimers();
        // All four fields must match. The first two are the pair that fireTimer(5, 0) takes, and
        // the last is the period stored by freshHub().
        return std::find(timers.begin(), timers.end(), std::make_tuple(5, 0, 1, 600000)) != timers.end();
    }

    std::unique_ptr<ChildProcess> start()
    {
        ChildProcess::Options options;
        options.env = { { "VESK_TIME_SCALE", "0.01" } };
        options.io = ChildProcess::Io::Capture;
        options.outputDir = root.dir();
        // Only the daemon enters the namespace. "ip netns exec" replaces itself with the program,
        // so the SIGTERM from stop() reaches the daemon and not a wrapper.
        return std::make_unique<ChildProcess>(
            std::vector<std::string> { "ip", "netns", "exec", netns, programPath("network/veskNetwork") },
            options);
    }
    // Waits until the daemon has logged the line count times.
    bool waitLog(ChildProcess& daemon, const std::string& line, int count)
    {
        // The count covers the log from its beginning. To wait for new lines, add to the present
        // count: with 5 passes logged, asking for 5 + 3 returns at the eighth.
        return waitUntil([&] { return occurrences(daemon.errors(), line) >= count; }, 60s);
    }
    // Up with its access point: timer 0 armed and the pass counted.
    bool waitAccessPoint(ChildProcess& daemon)
    {
        return waitUntil([&] { return signals(301) >= 1 && timerZeroArmed(); }, 30s)
            && waitLog(daemon, "] STATE_ACCESS_POINT", 1);
    }

    static std::string netns;
    // Raw pointer owned by the suite: created in SetUpTestSuite() and deleted in
    // TearDownTestSuite(). What a test does to the fake lasts until the next Reset.
    static FakeConnman* fake;
    PrivateBus* bus = nullptr;
    TestRoot root;
};

std::string NetworkStates::netns;
FakeConnman* NetworkStates::fake = nullptr;

// Each trigger must take the daemon from access point to station. They differ in what becomes of
// timer 0: signal 0 leaves it armed, signal 1 disarms it, and firing it uses it up.
TEST_F(NetworkStates, SignalsZeroAndOneAndTimerZeroLeaveTheAccessPoint)
{
    struct Case {
        const char* what;
        int signal; // or -1 for timer 0
        bool timerStays;
    } const cases[] = {
        { "signal 0", 0, true },
        { "signal 1", 1, false },
        { "timer 0", -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshHub();
        auto daemon = start();
        ASSERT_TRUE(waitAccessPoint(*daemon)) << daemon->errors();
        // The pair is in place before the trigger, because an expiry of timer 0 without a usable
        // pair leaves the access point up, as the next test shows.
        setWifi("Home", "secret123");
        if (c.signal >= 0)
            raise(c.signal);
        else
            ASSERT_TRUE(bus->fireTimer(5, 0));
        // Signal 205 is what these tests take as the sign of being online. The checks below hold
        // only after it, so the wait comes first.
        ASSERT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 60s)) << daemon->errors();
        EXPECT_EQ(signals(103), 1);
        EXPECT_EQ(item(407), "1");
        EXPECT_EQ(item(408), "true");
        EXPECT_EQ(timerZeroArmed(), c.timerStays);
        EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    }
}

// Each case lacks one thing needed to leave the access point: the whole pair, the passphrase, or
// Wi-Fi being enabled.
TEST_F(NetworkStates, TimerZeroNeedsAPairAndWifiAndSignalFourRearmsIt)
{
    struct Case {
        const char* what;
        const char* ssid;
        const char* passphrase;
        const char* wifiEnabled; // item 408
    } const cases[] = {
        { "no pair", "", "", "true" },
        { "no passphrase", "Home", "", "true" },
        { "wifi off", "Home", "secret123", "false" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshHub();
        setItem(408, "WifiEnabled", c.wifiEnabled);
        auto daemon = start();
        ASSERT_TRUE(waitAccessPoint(*daemon)) << daemon->errors();
        setWifi(c.ssid, c.passphrase);
        ASSERT_TRUE(bus->fireTimer(5, 0));
        // This line shows that the expiry has been handled. Counting passes any earlier could
        // include some from before it and prove nothing.
        ASSERT_TRUE(waitLog(*daemon, "onPropertyUpdateTimeOut::isWifiEnabled", 1)) << daemon->errors();
        // The access point stays: more of its passes, no connection.
        const int passes = occurrences(daemon->errors(), "] STATE_ACCESS_POINT");
        ASSERT_TRUE(waitLog(*daemon, "] STATE_ACCESS_POINT", passes + 3)) << daemon->errors();
        EXPECT_EQ(daemon->errors().find("STATE_CONNECTING"), std::string::npos);
        EXPECT_FALSE(timerZeroArmed()) << "the expiry re-armed timer 0";

        // A portal login arms it again.
        raise(4);
        EXPECT_TRUE(waitUntil([&] { return timerZeroArmed(); }, 30s)) << daemon->errors();
        EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    }
}

TEST_F(NetworkStates, AccessPointReminderOnEveryEleventhPassUntilALogin)
{
    auto daemon = start();
    ASSERT_TRUE(waitAccessPoint(*daemon)) << daemon->errors();
    // 35 passes take in the reminders due at 11, 22 and 33, with two to spare.
    ASSERT_TRUE(waitLog(*daemon, "] STATE_ACCESS_POINT", 35)) << daemon->errors();
    raise(4);
    ASSERT_TRUE(waitLog(*daemon, "onPropertyUpdateWebServerUserIsLoggedIn", 1)) << daemon->errors();
    const int loginPass = occurrences(daemon->errors(), "] STATE_ACCESS_POINT");
    // 25 more passes would hold at least two reminders if the login did not stop them. With a
    // login at pass 36, for example, 44 and 55 would be due before pass 61.
    ASSERT_TRUE(waitLog(*daemon, "] STATE_ACCESS_POINT", loginPass + 25)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);

    // The pass after which each reminder went out. The first address line is
    // the access point's own start, in the first pass.
    std::vector<int> reminders;
    // The log is read in order and the pass line comes first, so a reminder sent during pass 11 is
    // stored as 11.
    int passes = 0;
    std::istringstream log(daemon->errors());
    for (std::string line; std::getline(log, line);) {
        if (line.find("] STATE_ACCESS_POINT") != std::string::npos)
            ++passes;
        else if (line.find("startAccessPoint::tether ip=[192.168.0.1]") != std::string::npos)
            reminders.push_back(passes);
    }
    ASSERT_GE(reminders.size(), 4u);
    EXPECT_EQ(reminders[0], 1);
    EXPECT_EQ(reminders[1], 11);
    EXPECT_EQ(reminders[2], 22);
    EXPECT_EQ(reminders[3], 33);
    // After the login (a pass under way may still send one).
    EXPECT_LE(reminders.back(), loginPass + 1);
    // Signal 3 goes out once with each address line, the access point's own start included.
    EXPECT_EQ(signals(3), static_cast<int>(reminders.size()));
}

TEST_F(NetworkStates, NoConnectionAttemptWhileWifiIsSwitchedOff)
{
    warmBoot();
    setItem(408, "WifiEnabled", "false");
    setWifi("Home", "secret123");
    auto daemon = start();
    // Three of these lines show that the daemon kept running with Wi-Fi off, so the missing
    // Connect calls below do not merely mean it had not got that far.
    ASSERT_TRUE(waitLog(*daemon, "Offline Mode.", 3)) << daemon->errors();
    EXPECT_TRUE(fake->journalWith("Connect").empty());
    // The daemon waits in place while Wi-Fi is off and does not go back to scanning.
    EXPECT_EQ(occurrences(daemon->errors(), "] STATE_SCAN"), 1);
    // Switched on under the running daemon, which must notice the change without a restart.
    setItem(408, "WifiEnabled", "true");
    EXPECT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 60s)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
}

TEST_F(NetworkStates, TheFourthFailedConnectInARowScansAgain)
{
    warmBoot();
    // Differs from the "secret123" that freshHub() gives the service, so each connect is refused.
    // No fallback pair is stored either.
    setWifi("Home", "wrong-pass");
    auto daemon = start();
    // Three scans enclose two complete rounds of attempts; the round after the third may be cut
    // short by the stop and is not looked at.
    ASSERT_TRUE(waitLog(*daemon, "] STATE_SCAN", 3)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    std::string log = daemon->errors();
    size_t first = log.find("] STATE_SCAN");
    size_t second = log.find("] STATE_SCAN", first + 1);
    size_t third = log.find("] STATE_SCAN", second + 1);
    // Each slice runs from one scan line up to the next and must hold four attempts and four
    // failures. The second slice shows that the failure count starts afresh after a scan.
    for (auto [from, to] : { std::make_pair(first, second), std::make_pair(second, third) }) {
        const std::string between = log.substr(from, to - from);
        EXPECT_EQ(occurrences(between, "Failed to go online. Retrying.."), 4) << between;
        EXPECT_EQ(occurrences(between, "] STATE_CONNECTING"), 4) << between;
    }
}

TEST_F(NetworkStates, AFailedConnectFallsBackToTheStoredPairs)
{
    struct Case {
        const char* what;
        const char* secondPassphrase; // item 409, for "Home"
        // Serves two purposes: the pair expected in the manager at the end, and, through its
        // passphrase, the only secret the service is given.
        std::pair<std::string, std::string> storedAfterFirstPass;
    } const cases[] = {
        // The item-409 pair connects and becomes the Wi-Fi pair.
        { "second pair works", "secret123", { "Home", "secret123" } },
        // It does not: the item-411 pair replaces the Wi-Fi pair, and the
        // next pass connects with it.
        { "second pair refused", "wrong-pass", { "Home", "secret-411" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshHub();
        // Drops the services that freshHub() has just added, so that "Home" can be added again
        // with this case's passphrase. The manager's items stay.
        GVariant* reply = fake->control("Reset", nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
        fake->addService(kHome, "Home", 70, "idle", c.storedAfterFirstPass.second);
        warmBoot();
        setWifi("Elsewhere", "other-pass"); // not in reach
        setItem(409, "Home", c.secondPassphrase);
        setItem(411, "Home", "secret-411");
        auto daemon = start();
        // In the first case the service takes "secret123", so the item-409 pair gets online. In
        // the second it takes only "secret-411": "wrong-pass" is refused, and being online proves
        // that the item-411 pair was used.
        ASSERT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 60s)) << daemon->errors();
        EXPECT_EQ(wifi(), c.storedAfterFirstPass);
        EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    }
}

TEST_F(NetworkStates, ReadyCountsAsOnlineAndTheThirdMissEndsTheStation)
{
    warmBoot();
    setWifi("Home", "secret123");
    auto daemon = start();
    ASSERT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 60s)) << daemon->errors();
    fake->setServiceState(kHome, "ready");
    // Counted after the change to "ready", so three further signals must come from passes that
    // mostly saw the new state, and none of them may bring signal 204.
    const int online = signals(205);
    EXPECT_TRUE(waitUntil([&] { return signals(205) >= online + 3; }, 60s)) << daemon->errors();
    EXPECT_EQ(signals(204), 0);
    EXPECT_EQ(item(402), "192.168.1.50");
    // wlan0 has a private address here, so no lease is renewed; the last test covers the opposite
    // case.
    EXPECT_EQ(root.journal().find("dhclient"), std::string::npos) << root.journal();

    // Neither online nor idle: each pass counts a miss; the third ends it.
    const int before = occurrences(daemon->errors(), "OK hasInternet()=0");
    fake->setState("association");
    ASSERT_TRUE(waitUntil([&] { return signals(204) >= 1; }, 60s)) << daemon->errors();
    // The first scan belongs to the boot. Waiting for the second ensures that the station has
    // really been left before the log is counted.
    ASSERT_TRUE(waitLog(*daemon, "] STATE_SCAN", 2)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    const std::string log = daemon->errors();
    EXPECT_EQ(occurrences(log, "OK hasInternet()=0") - before, 3) << log;
    EXPECT_EQ(occurrences(log, "No internet after 90 seconds, switch to AP mode."), 1) << log;
}

TEST_F(NetworkStates, OnlineWithoutAPrivateAddressRenewsTheLeasesWiredFirst)
{
    setWlanAddress("198.51.100.7/24"); // public: no address of the home network
    warmBoot();
    setWifi("Home", "secret123");
    auto daemon = start();
    ASSERT_TRUE(waitUntil([&] { return signals(205) >= 1; }, 60s)) << daemon->errors();
    EXPECT_EQ(daemon->stop(SIGTERM, 10s), SIGTERM);
    std::vector<std::string> dhclient;
    std::istringstream journal(root.journal());
    // Keeps only the dhclient commands, in the order they were run; the journal may hold other
    // lines as well.
    for (std::string line; std::getline(journal, line);)
        if (line.rfind("dhclient", 0) == 0)
            dhclient.push_back(line);
    // Later passes may renew again, so only the first four commands are compared: release (-r) and
    // request for eth0, then the same for wlan0.
    ASSERT_GE(dhclient.size(), 4u) << root.journal();
    EXPECT_EQ(std::vector<std::string>(dhclient.begin(), dhclient.begin() + 4),
        (std::vector<std::string> {
            "dhclient -v -r eth0", "dhclient -v eth0", "dhclient -v -r wlan0", "dhclient -v wlan0" }));
    EXPECT_EQ(item(402), "");
}

} // namespace
