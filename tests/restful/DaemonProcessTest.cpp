/*
 * Runs the real daemon program as a child process against the mock cloud and the private bus, and
 * judges it from outside: by its exit, its captured output, the bus journal and the requests the
 * mock recorded. A test that needs a session starts the daemon, waits for its heartbeat and only
 * then sends signal 205, which sets off the registration or the resumed polling. The journal keeps
 * growing within a test, so a later daemon is awaited by a higher count of an entry, not by its
 * mere presence.
 */
#include "RestfulFixture.h"

#include "support/ChildProcess.h"
#include "support/TlsVersionServer.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <regex>

using nlohmann::json;
using ::testing::Contains;

namespace {

class VeskRestfulProcessTest : public RestfulFixture {
protected:
    // The caller owns the process. Its output is captured below the test's own root, so a test can
    // search it while the daemon runs or compare it after the exit.
    std::unique_ptr<ChildProcess> startDaemon(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = { programPath("restful/veskRestful") };
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _root->dir();
        return std::make_unique<ChildProcess>(argv, options);
    }

    // Waits for the daemon's central client (its heartbeat signal).
    bool waitDaemonReady(int count = 1) { return waitJournal("signal 602", count); }

    // No secret of the session in the text.
    void expectNoSecrets(const std::string& log)
    {
        // The tokens are read from the cloud at the time of the call, so the check belongs after
        // the traffic under test: a token issued later would not be looked for.
        const json state = cloud().state();
        std::vector<std::string> secrets = { kAccountPassword };
        // An empty token is left out, because searching for an empty string matches at position 0
        // of any text and would fail the check below on every log.
        for (const char* key : { "access", "refresh", "nodeAccessToken" })
            if (state.contains(key) && !state[key].get<std::string>().empty())
                secrets.push_back(state[key]);
        for (const auto& secret : secrets)
            EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
    }
};

TEST_F(VeskRestfulProcessTest, HelpPrintsTheUsageLines)
{
    auto daemon = startDaemon({ "--help" });
    EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(daemon->output(),
        "veskHttpClient.out -h   --help \nveskHttpClient.out -v  --version\nveskHttpClient.out --logs  "
        "--test \n");
}

TEST_F(VeskRestfulProcessTest, VersionPrintsTheWholeBanner)
{
    auto daemon = startDaemon({ "--version" });
    EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), 0);
    EXPECT_TRUE(std::regex_match(daemon->output(),
        std::regex("This file was built with:\n\t\tDate:\t[^\n]+\n\t\tUser:\t[^\n]*\n"
                   "\t\tVersion:\t1\\.0\n\t\tBuild type::\tRelease\n")))
        << daemon->output();
}

TEST_F(VeskRestfulProcessTest, RegistersAndARestartResumesPollingWithoutRegistering)
{
    auto daemon = startDaemon();
    ASSERT_TRUE(waitDaemonReady());
    _items->setSignal(205);
    ASSERT_TRUE(waitUntil([&] { return item(211) == "true"; }, waitLimit())) << daemon->errors();
    // The first run must have got past the registration to its configuration request before it is
    // stopped, so that the restart has a complete session to restore.
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathConfigs, 1));

    kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), SIGTERM);
    // A copy, because the object that holds the first run's output is replaced when the second
    // daemon starts.
    std::string log = daemon->errors();
    EXPECT_NE(log.find("storeInfo deviceId"), std::string::npos) << "the registration was not logged";
    // Lines whose text has no final line feed are written whole.
    EXPECT_NE(log.find("onPropertyUpdateRESTfulProcessStarted\n"), std::string::npos) << log;

    daemon = startDaemon();
    // The journal still holds the first daemon's heartbeat, so a count of 1 would be met at once;
    // only the second entry shows that the new process is up.
    ASSERT_TRUE(waitDaemonReady(2));
    // The restored session polls once the network reports the internet.
    ASSERT_TRUE(waitUntil([&] { return timerArmed(VeskHttpClient::TimerPollNode); }, waitLimit()));
    _items->setSignal(205);
    ASSERT_TRUE(waitJournal("signal 205", 2));
    // The dispatch may take a timer expiry before a signal sent earlier: the
    // poll is fired once the daemon has taken signal 205.
    ASSERT_TRUE(waitUntil(
        [&] { return daemon->errors().find("onPropertyUpdateRESTfulProcessStarted") != std::string::npos; },
        waitLimit()))
        << daemon->errors();
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathStatus, 1)) << daemon->errors();
    EXPECT_TRUE(cloud().primary->records(kPathStatus)[0]["problems"].empty());
    // Still one registration and one token call after two runs: the second daemon polled with the
    // stored session.
    EXPECT_EQ(cloud().primary->records(kPathRegister).size(), 1u);
    EXPECT_EQ(cloud().primary->records(kPathToken).size(), 1u);

    kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), SIGTERM);
    expectNoSecrets(log + daemon->errors());
}

TEST_F(VeskRestfulProcessTest, ServerOutsideTheTrustedCaIsRefused)
{
    CloudMock::Options options;
    options.name = "rogue";
    options.rogue = true;
    CloudMock rogue(cloud().dir, options);
    _items->setItem(207, "QuorDefaultURL", rogue.url());
    auto daemon = startDaemon();
    ASSERT_TRUE(waitDaemonReady());
    _items->setSignal(205);
    // Signal 700 marks the failed attempt. Without this wait the record could be empty merely
    // because the daemon had not tried yet.
    ASSERT_TRUE(waitJournal("signal 700")) << daemon->errors();
    // The certificate check fails during the TLS handshake, before any HTTP request is written, so
    // the mock has nothing to record.
    EXPECT_TRUE(rogue.records().empty());
    EXPECT_EQ(item(211), "false");
    EXPECT_EQ(daemon->stop(), SIGTERM);
    const std::string log = daemon->errors();
    EXPECT_NE(log.find("Could't Connect to=[" + rogue.url() + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("certificate verify failed"), std::string::npos) << log;
}

// A server below TLS 1.2 gets no request: the account's password would be
// the first thing sent. One of TLS 1.2 gets it.
TEST_F(VeskRestfulProcessTest, ServerBelowTls12IsRefusedBeforeAnythingIsSent)
{
    for (const char* version : { "1.0", "1.1", "1.2" }) {
        SCOPED_TRACE(version);
        // The std::string makes this a comparison of the text; two char pointers would compare
        // addresses.
        const bool served = version == std::string("1.2");
        TlsVersionServer server(_root->dir(), cloud().dir + "/certs", version);
        const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
        _items->setItem(207, "QuorDefaultURL", url);
        _items->setItem(208, "QuorEndpoinUrl01", "");
        // A snapshot taken before the daemon starts. All three rounds share one journal, so each
        // waits for one entry more than the snapshot holds: with one signal 700 from the first
        // round, the second waits for two.
        const auto journal = bus().journal();
        const auto count = [&](const char* entry) {
            return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
        };
        const int failures = count("signal 700");
        auto daemon = startDaemon();
        ASSERT_TRUE(waitDaemonReady(count("signal 602") + 1));
        _items->setSignal(205);
        // Expected for 1.2 as well: that server completes the handshake, but the daemon still ends
        // with a failed connection. The rounds differ only in what the server saw.
        ASSERT_TRUE(waitJournal("signal 700", failures + 1)) << daemon->errors();
        // The events and the byte count are read once the connection is closed, when nothing more
        // can arrive on it.
        ASSERT_TRUE(server.waitClosed(1));
        EXPECT_THAT(server.events(), Contains(served ? "handshake" : "refused"));
        // Checks both directions: 1.0 and 1.1 must have received 0 bytes, and 1.2 more than 0,
        // which shows that the counter does notice a request.
        EXPECT_EQ(server.bytesReceived() > 0, served);
        EXPECT_EQ(daemon->stop(), SIGTERM);
        const std::string log = daemon->errors();
        EXPECT_NE(log.find("Could't Connect to=[" + url + "]"), std::string::npos) << log;
    }
}

TEST_F(VeskRestfulProcessTest, SigtermEndsARequestInFlight)
{
    cloud().primary->script({ { kPathToken, { { { "delay", 3600 } } } } });
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Capture;
    options.outputDir = _root->dir();
    // At the fixture's scale of 0.05 this time-out would be 3 s, and a daemon that merely waited
    // it out would still stop within the 20 s allowed below.
    options.env = { { "VESK_TIME_SCALE", "1" } }; // the request's own time-out: 60 s
    ChildProcess daemon({ programPath("restful/veskRestful") }, options);
    ASSERT_TRUE(waitDaemonReady());
    _items->setSignal(205);
    // SIGTERM may go out only when the mock has the request; sent earlier, it would stop an idle
    // daemon and prove nothing about a request in flight.
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathToken, 1));
    const auto start = std::chrono::steady_clock::now();
    kill(daemon.pid(), SIGTERM);
    // Generous for a busy machine, far below the request's time-out.
    EXPECT_EQ(daemon.wait(std::chrono::seconds(20)), SIGTERM);
    const auto took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 20000);
    RecordProperty("stopMillis", static_cast<int>(took.count()));
}

} // namespace
