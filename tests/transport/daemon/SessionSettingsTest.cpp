// veskTransport's options and the settings it reads: the ping period, the
// time-token divisor, the endpoints and their failover.
#include "NodeMessages.h"
#include "SessionFixture.h"

#include "central/TimerInfoStore.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <regex>

using nlohmann::json;

namespace {

// The number in "<marker>N]" after the count-th occurrence of after; -1 while
// there is none.
int numberAfter(const std::string& log, const std::string& after, int count, const std::string& marker)
{
    // Steps to the count-th occurrence first and takes the marker that follows it, so numbers
    // logged for earlier sessions are passed over. With count 2, "S x=[5] S x=[7]" gives 7 for the
    // marker "x=[".
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = log.find(after, i == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return -1;
    }
    at = log.find(marker, at);
    // A missing marker and a line without its closing bracket both end in npos. The caller polls a
    // growing log, so either case only means that it should look again.
    const size_t end = at == std::string::npos ? at : log.find(']', at);
    if (end == std::string::npos)
        return -1;
    return std::stoi(log.substr(at + marker.size(), end - at - marker.size()));
}

std::string lastField(const std::string& path)
{
    // Without a slash, rfind gives npos, and adding one wraps to zero, so the whole path is
    // returned.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

using TransportSettingsTest = SessionFixture;

// Each run must print exactly the expected text, end with code 0 and leave no trace of a central
// client on the bus.
TEST_F(TransportSettingsTest, VersionAndUsageEndTheProgramBeforeAnythingIsBuilt)
{
    const std::string usage = "veskTransport.out -h \nveskTransport.out. --help \nveskTransport.out --logs "
                              "\nveskTransport.out --test \nveskTransport.out  --version\n";
    const std::string version
        = "This file was built with:\n\t\tDate:\t[^\n]+\n\t\tUser:\t[^\n]+\n\t\tVersion:\t1\\.0\n";
    const std::string hint = "export LANG=LANG=en_US.UTF-8\n";
    struct Case {
        std::vector<std::string> args;
        const char* lang;
        std::string expected; // a regular expression of the whole output
    };
    // The dots in the usage text are escaped because the expected strings are regular expressions.
    // The third case shows that --logs prints nothing here and that --version ends the run before
    // --help is looked at.
    const std::vector<Case> cases = {
        { { "--version" }, "C", hint + version },
        { { "-h" }, "C", hint + std::regex_replace(usage, std::regex("\\."), "\\.") },
        { { "--logs", "--version", "--help" }, "C", hint + version },
        // The locale hint points to a reference page in an English locale.
        { { "--help" }, "en_US.UTF-8",
            hint + "[^\n]+\n" + std::regex_replace(usage, std::regex("\\."), "\\.") },
    };
    for (const Case& c : cases) {
        // startDaemon is not used here, as it fixes LANG to C, while the cases need their own
        // locale.
        std::vector<std::string> argv = { programPath("transport/daemon/veskTransport") };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _root->dir();
        options.env = { { "LANG", c.lang } };
        ChildProcess daemon(argv, options);
        EXPECT_EQ(daemon.wait(std::chrono::seconds(30)), 0) << c.args[0];
        // regex_match must cover the whole output, so an additional line fails the test too.
        EXPECT_TRUE(std::regex_match(daemon.output(), std::regex(c.expected)))
            << c.args[0] << " " << c.lang << ":\n"
            << daemon.output();
    }
    // The signal is the one startDaemon waits for as a sign of life; here it must be absent.
    for (const std::string& entry : bus().journal())
        EXPECT_EQ(entry.find("signal 604"), std::string::npos) << "a central client was built";
}

// One daemon goes through all cases, with a new session for each. The period is taken from the log
// line that follows the login of that session.
TEST_F(TransportSettingsTest, ThePingPeriodIsItem304WithinSixtyToOneThousandSecondsElseThirty)
{
    // Item 304 in milliseconds; the store raises it to 60000 at least.
    struct Case {
        const char* millis; // "" leaves the item missing
        int seconds;
    };
    // Milliseconds are cut down to whole seconds before the upper limit applies: 1000999 gives
    // 1000 and is accepted, 1001000 gives 1001 and falls back to 30. The case without the item
    // must come first, because a stored item stays for the cases after it.
    const std::vector<Case> cases = {
        { "", 60 },
        { "29000", 60 },
        { "30000", 60 },
        { "1000000", 1000 },
        { "1000999", 1000 },
        { "1001000", 30 },
    };
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    int sessions = 0;
    for (const Case& c : cases) {
        if (*c.millis)
            _items->setItem(304, "heartBeatPeriod", c.millis);
        ASSERT_TRUE(goOnline(*daemon, ++sessions)) << c.millis << daemon->errors();
        // The wait after the login is the period.
        int seconds = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The log still holds the earlier sessions, so the search starts at the login with
                // this session's number.
                seconds = numberAfter(daemon->errors(), "Session Id =[***]", sessions, "run::timeSleep=[");
                return seconds >= 0;
            },
            std::chrono::seconds(60)));
        EXPECT_EQ(seconds, c.seconds) << c.millis;
        // The session has to be closed before the next case, since a start while online opens no
        // new connection and the changed item would go unnoticed.
        ASSERT_TRUE(stopSession(node, sessions)) << c.millis;
    }
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

// The divisor shows up twice, as the last segment of the upgrade path and as a login argument, and
// both must carry the clamped value.
TEST_F(TransportSettingsTest, TheTimeTokenDivisorIsItem216ClampedToItsRange)
{
    struct Case {
        const char* stored; // "" leaves item 216 missing
        const char* divisor;
    };
    // The pairs around 1800 and 43200 test both ends of the range: 1799 is raised by one and 43201
    // lowered by one, while the limits themselves pass. The case without the item has to run
    // first, before anything is stored.
    const std::vector<Case> cases = {
        { "", "3600" },
        { "1799", "1800" },
        { "1800", "1800" },
        { "7200", "7200" },
        { "43200", "43200" },
        { "43201", "43200" },
    };
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    size_t sessions = 0;
    for (const Case& c : cases) {
        // The node expects the stored value clamped as the hub's store does.
        writeCloudState(c.stored);
        if (*c.stored)
            _items->setItem(216, "unix_timer_devisor", c.stored);
        ASSERT_TRUE(goOnline(*daemon, static_cast<int>(++sessions))) << c.stored << daemon->errors();
        // The records pile up over the sessions, so the last one belongs to this case. Its list of
        // problems is empty only if the node had no objection to the request.
        const json upgrade = node.records("upgrade").back();
        EXPECT_EQ(upgrade["problems"], json::array()) << c.stored;
        EXPECT_EQ(lastField(upgrade["path"]), c.divisor) << c.stored;
        const json login = node.frames("0x311").back();
        EXPECT_EQ(login["problems"], json::array()) << c.stored;
        EXPECT_EQ(argumentValue(login, "syncUnixTimeDivisor"), c.divisor) << c.stored;
        ASSERT_TRUE(stopSession(node, sessions)) << c.stored;
    }
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

// The path of the endpoint is kept in front of the device id instead of being replaced by it.
TEST_F(TransportSettingsTest, AnEndpointWithAPathOfItsOwnKeepsIt)
{
    CloudNode::Options options;
    options.name = "prefixed";
    options.prefix = "/ws/v1";
    // Uses the directory and state of the shared nodes, so the same CA and identity apply. It is
    // declared before the daemon and therefore outlives it.
    CloudNode node(nodes().dir, nodes().statePath, options);
    node.clear();
    _items->setItem(300, "WsEndpoinUrl", node.url());
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    const auto upgrades = node.records("upgrade");
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0]["problems"], json::array()) << upgrades[0]["path"];
    // rfind with position 0 can only match at the start, so a result of 0 means that the path
    // begins with this prefix.
    EXPECT_EQ(upgrades[0]["path"].get<std::string>().rfind("/ws/v1/" + std::string(kDeviceId) + "/", 0), 0u);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

// Three sessions with one daemon: the first two go to the primary node although item 300 changes
// between them, and only the third, after the signal, goes to the alternate one.
TEST_F(TransportSettingsTest, SignalTwoHundredSixRereadsTheSettings)
{
    CloudNode& primary = *nodes().primary;
    CloudNode& alternate = *nodes().alternate;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon, 1)) << daemon->errors();
    ASSERT_TRUE(stopSession(primary, 1));
    // The endpoint read at the first start stays until the settings are
    // read again.
    _items->setItem(300, "WsEndpoinUrl", alternate.url());
    ASSERT_TRUE(goOnline(*daemon, 2)) << daemon->errors();
    ASSERT_TRUE(stopSession(primary, 2));
    EXPECT_TRUE(alternate.records("upgrade").empty());

    // Raised while no session is open, so the next start is the first one to use the new address.
    _items->setSignal(206);
    ASSERT_TRUE(goOnline(*daemon, 3)) << daemon->errors();
    EXPECT_EQ(alternate.records("upgrade").size(), 1u);
    EXPECT_EQ(primary.records("upgrade").size(), 2u);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

// The timer is fired twice, first with item 301 empty and then with the alternate address. Only
// the second time does item 300 change.
TEST_F(TransportSettingsTest, TimerTwoMakesItem301TheEndpoint)
{
    CloudNode& primary = *nodes().primary;
    CloudNode& alternate = *nodes().alternate;
    auto daemon = startDaemon();
    // Timer 2 of the transport is armed by no program here: a client with
    // the transport's app id arms it, the manager fires it.
    BusClient armer(4);
    ASSERT_EQ(armer.connect(), 1);
    // The timer is armed anew before each firing. Its own timeout of 3600000 ms is an hour, far
    // longer than the test, so it goes off only when the manager fires it.
    const auto fireTimerTwo = [&] {
        armer.getTimerInfoStore()->startTimeout(2, 3600000);
        return bus().fireTimer(4, 2);
    };

    // An empty item 301 changes nothing.
    _items->setItem(301, "WsEndpoinUrl01", "");
    ASSERT_TRUE(fireTimerTwo());
    ASSERT_TRUE(goOnline(*daemon, 1)) << daemon->errors();
    EXPECT_EQ(primary.records("upgrade").size(), 1u);
    EXPECT_EQ(item(300), primary.url());
    ASSERT_TRUE(stopSession(primary, 1));

    _items->setItem(301, "WsEndpoinUrl01", alternate.url());
    ASSERT_TRUE(fireTimerTwo());
    // The switch happens in the daemon some time after the timer fires. A start raised before item
    // 300 has changed could still go to the primary node.
    ASSERT_TRUE(waitUntil([&] { return item(300) == alternate.url(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(goOnline(*daemon, 2)) << daemon->errors();
    EXPECT_EQ(alternate.records("upgrade").size(), 1u);
    EXPECT_EQ(primary.records("upgrade").size(), 1u);
    EXPECT_EQ(armer.errors, 0);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

// In both cases the alternate address is the first one that is not empty, once in item 301 and
// once in item 302. The address found is also stored as item 300.
TEST_F(TransportSettingsTest, AnEmptyEndpointFallsBackToItem301ThenItem302)
{
    CloudNode& primary = *nodes().primary;
    CloudNode& alternate = *nodes().alternate;
    struct Case {
        std::string item301;
        std::string item302;
    };
    const std::vector<Case> cases = {
        { alternate.url(), primary.url() },
        { "", alternate.url() },
    };
    for (const Case& c : cases) {
        // The nodes are shared and keep their records, so without clearing them the count of one
        // upgrade would fail in the second case.
        primary.clear();
        alternate.clear();
        _items->setItem(300, "WsEndpoinUrl", "");
        _items->setItem(301, "WsEndpoinUrl01", c.item301);
        _items->setItem(302, "WsEndpoinUrl02", c.item302);
        // Each case gets a daemon of its own, because a running one keeps the endpoint it has
        // read.
        auto daemon = startDaemon();
        ASSERT_TRUE(goOnline(*daemon)) << c.item301 << daemon->errors();
        EXPECT_EQ(alternate.records("upgrade").size(), 1u) << c.item301;
        EXPECT_TRUE(primary.records("upgrade").empty()) << c.item301;
        EXPECT_EQ(item(300), alternate.url()) << c.item301;
        EXPECT_EQ(daemon->stop(), SIGTERM);
    }
}

// Items 300, 301 and 302 point to three different nodes, of which the first two refuse. The number
// of upgrades each node records shows after how many failures the daemon moved on.
TEST_F(TransportSettingsTest, AfterAFailoverTheNextSwitchComesAtTheFourthFailureCountingAgain)
{
    CloudNode::Options options;
    options.name = "third";
    CloudNode third(nodes().dir, nodes().statePath, options);
    third.clear();
    CloudNode& primary = *nodes().primary;
    CloudNode& alternate = *nodes().alternate;
    _items->setItem(302, "WsEndpoinUrl02", third.url());
    primary.script({ { "refuse", true } });
    alternate.script({ { "refuse", true } });
    // Summed over the three nodes, because an attempt may go to another node than the one before.
    const auto attempts = [&] {
        return primary.records("upgrade").size() + alternate.records("upgrade").size()
            + third.records("upgrade").size();
    };
    // One start, one attempt; a start while the last attempt still ends is
    // lost and sent again.
    const auto startUntil = [&](CloudNode& node, size_t upgrades) {
        return waitUntil(
            [&] {
                if (node.records("upgrade").size() >= upgrades)
                    return true;
                // Taken before the signal is raised, so that an attempt which follows at once
                // still counts as new.
                const size_t before = attempts();
                _items->setSignal(401);
                waitUntil([&] { return attempts() > before; }, std::chrono::seconds(5));
                // Leads to another round in any case, where the check at the top decides. An
                // attempt on another node counts as progress but does not end the wait.
                return false;
            },
            std::chrono::seconds(180));
    };
    auto daemon = startDaemon();
    ASSERT_TRUE(startUntil(third, 1)) << daemon->errors();
    // Four failures on item 300's endpoint switch to item 301's; the count
    // starts again at one, so three more switch to item 302's.
    ASSERT_EQ(primary.records("upgrade").size(), 4u);
    // The alternate node gets one attempt fewer than the primary: the count stands at one after
    // the switch, and three failures bring it to four.
    ASSERT_EQ(alternate.records("upgrade").size(), 3u);
    EXPECT_EQ(item(300), third.url());
    ASSERT_TRUE(logHas(*daemon, "Session Id =[***]")) << daemon->errors();

    // A connect that succeeded starts the count afresh: four more failures,
    // then back to item 301's.
    ASSERT_TRUE(stopSession(third, 1));
    // The roles change: the node that was just online now refuses, and the empty script lets the
    // alternate one accept again.
    third.script({ { "refuse", true } });
    alternate.script(json::object());
    // The alternate node already has three refused upgrades, so the fourth is the first after the
    // switch back.
    ASSERT_TRUE(startUntil(alternate, 4)) << daemon->errors();
    // One successful upgrade and four refused ones make five. Had the earlier failures still
    // counted, the switch would have come sooner.
    EXPECT_EQ(third.records("upgrade").size(), 5u);
    EXPECT_EQ(primary.records("upgrade").size(), 4u);
    EXPECT_EQ(item(300), alternate.url());
    // The second login in the log of the same daemon shows that the switch ended in a working
    // session, not just in an attempt.
    ASSERT_TRUE(logHas(*daemon, "Session Id =[***]", 2)) << daemon->errors();
    EXPECT_EQ(daemon->stop(), SIGTERM);
}
