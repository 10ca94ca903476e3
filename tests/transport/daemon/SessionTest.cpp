// veskTransport against the mock node, with the manager on the private bus.
#include "NodeMessages.h"
#include "SessionFixture.h"

#include "common/veskEncry.h"
#include "support/ProcessMemory.h"
#include "support/TlsVersionServer.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <gmock/gmock.h>

using nlohmann::json;
using ::testing::Contains;

using TransportDaemonTest = SessionFixture;

// The output is compared whole, so any line that --test printed before --help took effect would
// fail the test.
TEST_F(TransportDaemonTest, HelpGivenAfterTestPrintsTheUsageOnly)
{
    auto daemon = startDaemon({ "--test", "--help" });
    EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(daemon->output(),
        "export LANG=LANG=en_US.UTF-8\nveskTransport.out -h \nveskTransport.out. --help \nveskTransport.out "
        "--logs "
        "\nveskTransport.out --test \nveskTransport.out  --version\n");
}

TEST_F(TransportDaemonTest, ConnectsOnTheTimeTokenPathLogsInAndPingsAtThePeriod)
{
    // The single upgrade record shows that one start makes one connection. The node lists in
    // "problems" what it found wrong with a request or frame, so an empty array means its checks
    // passed.
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    CloudNode& node = *nodes().primary;
    ASSERT_EQ(node.records("upgrade").size(), 1u);
    EXPECT_EQ(node.records("upgrade")[0]["problems"], json::array());
    ASSERT_EQ(node.frames("0x311").size(), 1u);
    EXPECT_EQ(node.frames("0x311")[0]["problems"], json::array());
    // Answered pings keep the session.
    ASSERT_TRUE(waitFrames(node, "0x3FF", 2)) << daemon->errors();
    for (const auto& ping : node.frames("0x3FF")) {
        EXPECT_EQ(ping["problems"], json::array());
        EXPECT_TRUE(ping["json"]["functionArgument"].is_null());
    }
    EXPECT_TRUE(node.records("closed").empty());
    // The log is copied before the daemon stops, and the searches below look for the access token,
    // the session id and the login hash in that copy. The last two are read from frames the node
    // received, so the real values of this run are searched for.
    const std::string log = daemon->errors();
    EXPECT_EQ(daemon->stop(), SIGTERM);
    EXPECT_EQ(log.find(kNodeAccessToken), std::string::npos);
    const std::string sessionId = node.frames("0x3FF")[0]["json"]["sessionID"];
    EXPECT_EQ(log.find(sessionId), std::string::npos) << "the session id reached the log";
    // The hash is the fourth argument of the login call, so adding an argument before it would
    // make this check search for something else.
    const std::string hash = node.frames("0x311")[0]["json"]["functionArgument"][3]["argumentValue"];
    EXPECT_EQ(log.find(hash), std::string::npos) << "the login hash reached the log";
}

TEST_F(TransportDaemonTest, AMissingPingAnswerEndsTheSessionAndTheNextStartUsesAFreshUri)
{
    CloudNode& node = *nodes().primary;
    // The script must be in place before the daemon starts, so that the very first ping already
    // goes unanswered.
    node.script({ { "answers", { { "0x3FF", { { "silent", true } } } } } });
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    ASSERT_TRUE(waitFrames(node, "0x3FF", 1));
    // The guard timer of the ping is armed for 60 seconds, once the client
    // has posted the ping: on a busy machine that may be a while after the
    // node saw it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Fields 0 and 1 of a listed timer are the pair that fireTimer takes, and field 3 is
            // its period in milliseconds. A timer 402 with another period counts as not armed yet,
            // so the wait goes on.
            for (const auto& timer : bus().listTimers())
                if (std::get<0>(timer) == 4 && std::get<1>(timer) == 402)
                    return std::get<3>(timer) == 60000;
            return false;
        },
        std::chrono::seconds(60)));
    // Firing the timer by hand stands for the 60 seconds passing without an answer, so the test
    // need not wait them out.
    ASSERT_TRUE(bus().fireTimer(4, 402));
    ASSERT_TRUE(waitRecords(node, "closed", 1)) << daemon->errors();

    // The empty script takes back the silence, or the second session would lose its ping answers
    // too. The count given to goOnline covers the whole test, so 2 means a second session and is
    // not met by the first.
    node.script(json::object());
    ASSERT_TRUE(goOnline(*daemon, 2)) << daemon->errors();
    const auto upgrades = node.records("upgrade");
    ASSERT_EQ(upgrades.size(), 2u);
    EXPECT_EQ(upgrades[1]["problems"], json::array()) << upgrades[1]["path"];
    // The same fields, the path not appended twice; the hash may differ when
    // the time window of the token turned between the two starts.
    const auto withoutHash = [](std::string path) {
        // The marker is 9 characters long, so type + 9 is where the hash begins. "/SHA-256/abc/x"
        // has its next slash at 12, loses 3 characters and becomes "/SHA-256//x". Without the
        // marker, or without a slash after the hash, the path comes back whole.
        const size_t type = path.find("/SHA-256/");
        const size_t end = type == std::string::npos ? type : path.find('/', type + 9);
        return end == std::string::npos ? path : path.erase(type + 9, end - type - 9);
    };
    EXPECT_EQ(withoutHash(upgrades[0]["path"]), withoutHash(upgrades[1]["path"]));
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, ParametersGoToTheNodeAndTheNodeSetsAndGetsThem)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();

    // This is the way out: a map message put on the bus has to reach the node as a 0x318 frame
    // whose XML carries the same id and value.
    ASSERT_EQ(_items->setMapMessage(3, 1, { { "0x01", "true" } }), 0);
    ASSERT_TRUE(waitFrames(node, "0x318", 1)) << daemon->errors();
    const json report = node.frames("0x318")[0];
    EXPECT_EQ(report["problems"], json::array());
    EXPECT_EQ(report["json"]["functionName"], "deviceSendToNodeVESKControlSynMsg");
    const std::string xml = report["xml"];
    EXPECT_NE(xml.find("MessageType=\"0x5003\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("ParamID=\"0x01\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("true"), std::string::npos) << xml;

    // The order matters: the set comes before the get, so the get has to report the new value.
    node.script({ { "actions",
        { { { "call314", setMessage("0x01", "false") }, { "messageID", "set-1" } },
            { { "call314", controlMessage("0x5002", "<VESK_Params/>") }, { "messageID", "get-1" } } } } });
    // Waiting for the get is enough, as it was sent last; the answer to the set is then required
    // to be there already.
    ASSERT_TRUE(waitUntil([&] { return !answerTo(node, "get-1").is_null(); }, std::chrono::seconds(60)))
        << daemon->errors();
    const json set = answerTo(node, "set-1");
    ASSERT_FALSE(set.is_null());
    EXPECT_EQ(set["problems"], json::array());
    EXPECT_EQ(argumentValue(set, "returnCode"), "01");
    EXPECT_EQ(argumentValue(set, "returnCodeName"), "success");
    EXPECT_NE(set["xml"].get<std::string>().find("MessageType=\"0x5011\""), std::string::npos) << set["xml"];
    // Widget values live in item 900 plus the id, so 0x01 is item 901.
    EXPECT_EQ(item(901), "false");
    EXPECT_TRUE(bus().waitForJournal("signal 500", 1, 30000));
    const json get = answerTo(node, "get-1");
    const std::string all = get["xml"];
    EXPECT_NE(all.find("MessageType=\"0x5012\""), std::string::npos) << all;
    EXPECT_NE(all.find("ParamID=\"0x01\">false<"), std::string::npos) << all;
    // The set did not name 0x04, so finding it here shows that a get reports parameters beyond the
    // changed one.
    EXPECT_NE(all.find("ParamID=\"0x04\">hello<"), std::string::npos) << all;
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, RequestsTheControllerRefusesAreAnsweredAsFailures)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    // Each pair is a message id and the XML to send under it; the id is what later matches an
    // answer to its request. The cases are a widget id that is refused, XML cut off inside a tag,
    // and a message type that is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "unknown-widget", setMessage("0x63", "true") },
        { "malformed", "<VESK_PROTOCOL><VESK" },
        { "unknown-type", controlMessage("0x5999", "<VESK_Params/>") },
    };
    json actions = json::array();
    for (const auto& c : cases)
        actions.push_back({ { "call314", c.second }, { "messageID", c.first } });
    // All the requests go out in one script, so a refusal must not keep the daemon from answering
    // those after it.
    node.script({ { "actions", actions } });
    for (const auto& c : cases) {
        ASSERT_TRUE(waitUntil([&] { return !answerTo(node, c.first).is_null(); }, std::chrono::seconds(60)))
            << c.first;
        const json answer = answerTo(node, c.first);
        EXPECT_EQ(argumentValue(answer, "returnCode"), "02") << c.first;
        EXPECT_EQ(argumentValue(answer, "returnCodeName"), "failure") << c.first;
        EXPECT_EQ(answer["problems"], json::array()) << c.first;
    }
    // One refused request carried the value "true", and it must not have ended up in the relay's
    // item.
    EXPECT_EQ(item(901), "false");
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, SignalsFourHundredAndSevenHundredCloseTheSession)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    // The node's records add up over the test, so the running number is both the session to wait
    // for and the count of closed records expected after it.
    int sessions = 0;
    for (int signal : { 400, 700 }) {
        ASSERT_TRUE(goOnline(*daemon, ++sessions)) << daemon->errors();
        _items->setSignal(signal);
        ASSERT_TRUE(waitRecords(node, "closed", sessions)) << signal;
        // The newest record belongs to this signal. Code 1000 is the normal closure of WebSocket,
        // so the daemon has said goodbye and not just cut the connection.
        EXPECT_EQ(node.records("closed").back()["code"], 1000) << signal;
        EXPECT_EQ(node.records("closed").back()["reason"], "Client disconnecting") << signal;
    }
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, TheNodeClosingOrDroppingTheConnectionEndsTheSession)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    int sessions = 0;
    for (const char* how : { "close", "drop" }) {
        ASSERT_TRUE(goOnline(*daemon, ++sessions)) << daemon->errors();
        // The action is { "close": true } in the first round and { "drop": true } in the second,
        // and both must lead to the same log line. The line is counted too, so the second round is
        // not satisfied by the first one's.
        node.script({ { "actions", { { { how, true } } } } });
        ASSERT_TRUE(logHas(*daemon, "onClose fron server cloud", sessions)) << how;
        // Stopped: the next start connects again.
    }
    ASSERT_TRUE(goOnline(*daemon, ++sessions)) << daemon->errors();
    // Three upgrades are the two ended sessions and this one. A daemon that reconnected by itself
    // would show more.
    EXPECT_EQ(node.records("upgrade").size(), 3u);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, TheFourthFailedConnectMovesTheNextToTheAlternateEndpoint)
{
    nodes().primary->script({ { "refuse", true } });
    auto daemon = startDaemon();
    // Each start makes one attempt; a start while the last one still ends
    // may be lost, so it is repeated until the attempt shows.
    for (size_t attempt = 1; attempt <= 4; ++attempt) {
        // The records are looked at before signal 401 is sent, since a slow attempt may have shown
        // up after the last inner wait gave up. Another start would then add an attempt and spoil
        // the exact count of four checked below.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (nodes().primary->records("upgrade").size() >= attempt)
                    return true;
                _items->setSignal(401);
                return waitUntil([&] { return nodes().primary->records("upgrade").size() >= attempt; },
                    std::chrono::seconds(3));
            },
            std::chrono::seconds(90)))
            << attempt;
    }
    // The fifth start has to reach the alternate node. The same repetition is used, now watching
    // the alternate's records.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!nodes().alternate->records("upgrade").empty())
                return true;
            _items->setSignal(401);
            return waitUntil(
                [&] { return !nodes().alternate->records("upgrade").empty(); }, std::chrono::seconds(3));
        },
        std::chrono::seconds(90)))
        << daemon->errors();
    // Exactly four means that the primary was not tried again once the daemon had moved on. Item
    // 300 holds the endpoint, so the move is also written back to the bus.
    EXPECT_EQ(nodes().primary->records("upgrade").size(), 4u);
    EXPECT_EQ(item(300), nodes().alternate->url());
    ASSERT_TRUE(logHas(*daemon, "Session Id =[***]")) << daemon->errors();
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, ANodeWithoutAValidCertificateForItsNameIsRefused)
{
    struct Case {
        const char* name;
        bool rogue;
        const char* host;
    };
    // The cases fail for different reasons: the first certificate is not trusted at all, the
    // second is trusted but does not name the address it is served on. A client that checked only
    // the chain would accept the second.
    const std::vector<Case> cases = {
        { "untrusted", true, "127.0.0.1" },
        // The trusted certificate, which names 127.0.0.1, served on another address.
        { "othername", false, "127.0.0.2" },
    };
    for (const Case& c : cases) {
        CloudNode::Options options;
        options.name = c.name;
        options.rogue = c.rogue;
        options.host = c.host;
        CloudNode node(nodes().dir, nodes().statePath, options);
        // The endpoint must be on the bus before signal 401 makes the daemon connect.
        _items->setItem(300, "WsEndpoinUrl", node.url());
        auto daemon = startDaemon();
        _items->setSignal(401);
        ASSERT_TRUE(logHas(*daemon, "Could't connect to endpoint")) << c.name << daemon->errors();
        // No upgrade record means that the connection ended in the TLS handshake, before the
        // request with its token path was sent.
        EXPECT_TRUE(node.records("upgrade").empty()) << c.name;
        EXPECT_NE(daemon->errors().find("TLS handshake failed"), std::string::npos) << c.name;
        EXPECT_EQ(daemon->errors().find("Session Id"), std::string::npos) << c.name;
        EXPECT_EQ(daemon->stop(), SIGTERM);
        // The reset drops the items on the bus, so the ids that the next daemon needs are written
        // again. The endpoint is set at the top of each round.
        bus().reset();
        _items->setItem(201, "deviceId", kDeviceId);
        _items->setItem(203, "nodeAccessToken", kNodeAccessToken);
    }
}

// A node below TLS 1.2 gets nothing, not even the upgrade request with the
// time-token path; one of TLS 1.2 gets it.
TEST_F(TransportDaemonTest, ANodeBelowTls12IsRefusedBeforeAnythingIsSent)
{
    // Version 1.2 is the control: it shows that the server can be reached and its certificate
    // accepted, so the silence of the other two comes from their version.
    for (const char* version : { "1.0", "1.1", "1.2" }) {
        SCOPED_TRACE(version);
        TlsVersionServer server(_root->dir(), nodes().dir + "/certs", version);
        _items->setItem(300, "WsEndpoinUrl", "wss://127.0.0.1:" + std::to_string(server.port()) + "/node");
        auto daemon = startDaemon();
        _items->setSignal(401);
        if (version == std::string("1.2")) {
            // A failed connect ends the wait as well, so a broken run fails at the next check at
            // once and shows its log.
            EXPECT_TRUE(waitUntil(
                [&] {
                    return server.bytesReceived() > 0
                        || daemon->errors().find("Could't connect to endpoint") != std::string::npos;
                },
                std::chrono::seconds(60)));
            EXPECT_GT(server.bytesReceived(), 0u) << daemon->errors();
        } else {
            ASSERT_TRUE(logHas(*daemon, "Could't connect to endpoint")) << daemon->errors();
            // The byte count is read only after the connection has closed, when nothing more can
            // arrive to change it.
            ASSERT_TRUE(server.waitClosed(1));
            EXPECT_THAT(server.events(), Contains("refused"));
            EXPECT_EQ(server.bytesReceived(), 0u);
        }
        EXPECT_EQ(daemon->stop(), SIGTERM);
    }
}

TEST_F(TransportDaemonTest, MalformedFramesAndAFloodChangeNothing)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    // Memory is measured once the session is up, so the cost of connecting and logging in does not
    // count as growth.
    const long before = statusValue(daemon->pid(), "VmRSS:");
    const std::string rejected = controlMessage("0x5999", "");
    // The single frames are text that is no JSON, fields of the wrong type, an array in place of
    // an object, a frame of 1 << 20 or 1048576 bytes, an unknown function and a bare number. The
    // flood then repeats a call that is refused, so it stores nothing but still asks for answers.
    node.script({ { "actions",
        { { { "text", "not json" } }, { { "text", "{\"messageID\": 5, \"functionID\": [\"0x314\"]}" } },
            { { "text", "[1, 2]" } }, { { "size", 1 << 20 } },
            { { "text", "{\"functionID\": \"0x999\", \"messageID\": \"u\"}" } }, { { "text", "0x00000101" } },
            { { "call314", rejected }, { "repeat", 10000 } } } } });
    // The flood is over once the node has sent it and the answers stop.
    ASSERT_TRUE(waitUntil([&] { return node.records("sent").size() >= 10007; }, std::chrono::seconds(120)));
    ASSERT_TRUE(waitAnswersSettle(node));
    const size_t answers = node.frames("0x314").size();
    const long after = statusValue(daemon->pid(), "VmRSS:");
    RecordProperty("rssBeforeKb", static_cast<int>(before));
    RecordProperty("rssAfterFloodKb", static_cast<int>(after));
    RecordProperty("floodAnswers", static_cast<int>(answers));
    // Both readings are in kB, so 64 * 1024 stands for 64 MB, which allowedGrowthKb turns into the
    // limit.
    EXPECT_LT(after - before, allowedGrowthKb(64 * 1024));

    // Still online: a call after the flood is answered on the same connection.
    node.script(
        { { "actions", { { { "call314", setMessage("0x01", "true") }, { "messageID", "after" } } } } });
    ASSERT_TRUE(waitUntil([&] { return !answerTo(node, "after").is_null(); }, std::chrono::seconds(60)))
        << daemon->errors();
    EXPECT_EQ(argumentValue(answerTo(node, "after"), "returnCode"), "01");
    // One upgrade and no closed record prove that the session outlived the flood; a quick
    // reconnect would show as a second upgrade.
    EXPECT_EQ(node.records("upgrade").size(), 1u);
    EXPECT_TRUE(node.records("closed").empty());
    EXPECT_TRUE(daemon->running());
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, SigtermEndsTheDaemonPromptlyInEveryState)
{
    CloudNode& node = *nodes().primary;
    struct Case {
        const char* state;
        json script;
    };
    // A null script leaves the daemon parked, as no start signal is sent. An empty object is not
    // null, so "online" does start, with the node's normal answers. "connecting" is held at the
    // upgrade and "login" waits for an answer that never comes.
    const std::vector<Case> cases = {
        { "parked", nullptr },
        { "online", json::object() },
        { "connecting", { { "stall", true } } },
        { "login", { { "answers", { { "0x311", { { "silent", true } } } } } } },
    };
    for (const Case& c : cases) {
        // Without clearing, an upgrade record of an earlier state would satisfy the wait for the
        // one of "connecting".
        node.clear();
        auto daemon = startDaemon();
        if (!c.script.is_null()) {
            node.script(c.script);
            _items->setSignal(401);
            const std::string marker = std::string(c.state) == "online" ? "Session Id =[***]"
                : std::string(c.state) == "login"                       ? "deviceLoginNodeReq::Data"
                                                                        : "Transport connect to";
            ASSERT_TRUE(logHas(*daemon, marker)) << c.state << daemon->errors();
            // The log line alone only tells that the connect began; the record shows that the
            // request has reached the node and is now stalled.
            if (std::string(c.state) == "connecting") {
                ASSERT_TRUE(waitRecords(node, "upgrade", 1));
            }
        }
        const auto start = std::chrono::steady_clock::now();
        kill(daemon->pid(), SIGTERM);
        EXPECT_EQ(daemon->wait(std::chrono::seconds(20)), SIGTERM) << c.state;
        const auto took
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The time is only recorded for the report. What can fail the test is the limit of 20
        // seconds above.
        RecordProperty(std::string("stopMillis_") + c.state, static_cast<int>(took.count()));
        // The reset empties the bus, so the ids, the token and the endpoint are put back for the
        // next state.
        bus().reset();
        _items->setItem(200, kNodeId, "Node Seven");
        _items->setItem(201, "deviceId", kDeviceId);
        _items->setItem(203, "nodeAccessToken", kNodeAccessToken);
        _items->setItem(300, "WsEndpoinUrl", nodes().primary->url());
    }
}

TEST_F(TransportDaemonTest, APlainWsNodeServesASessionToo)
{
    CloudNode::Options options;
    options.name = "plain";
    options.plain = true;
    CloudNode node(nodes().dir, nodes().statePath, options);
    // The URL comes from the node itself, so the daemon has to choose the plain connection by the
    // endpoint's scheme. The login is checked as on the TLS path.
    _items->setItem(300, "WsEndpoinUrl", node.url());
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    ASSERT_EQ(node.frames("0x311").size(), 1u);
    EXPECT_EQ(node.frames("0x311")[0]["problems"], json::array());
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportDaemonTest, ALoginWithoutSuccessOrSessionIdEndsTheSession)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    size_t sessions = 0;
    // Each round spoils one field of the login answer: a return code that is not success, then an
    // empty session id.
    for (const json& answer : { json { { "returnCode", "1" } }, json { { "sessionID", "" } } }) {
        node.script({ { "answers", { { "0x311", answer } } } });
        ++sessions;
        // A start can be lost while the previous session is still ending, so signal 401 is
        // repeated until the upgrade shows.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (node.records("upgrade").size() >= sessions)
                    return true;
                _items->setSignal(401);
                return waitUntil(
                    [&] { return node.records("upgrade").size() >= sessions; }, std::chrono::seconds(5));
            },
            std::chrono::seconds(60)))
            << answer;
        ASSERT_TRUE(waitRecords(node, "closed", sessions)) << answer << daemon->errors();
    }
    // This searches the log of both rounds, so neither answer may have been taken as a login.
    EXPECT_EQ(daemon->errors().find("Session Id"), std::string::npos);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}
