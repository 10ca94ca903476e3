// What veskTransport sends and leaves unsent: the login wait, starts while
// online, map messages, the node's calls and the central heartbeat.
#include "NodeMessages.h"
#include "SessionFixture.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <csignal>

using nlohmann::json;

namespace {

// Every frame from the hub that carries this message id.
std::vector<json> framesWithId(CloudNode& node, const std::string& messageId)
{
    std::vector<json> list;
    for (const auto& frame : node.records("frame"))
        if (frame["json"].is_object() && frame["json"]["messageID"] == messageId)
            list.push_back(frame);
    return list;
}

} // namespace

using TransportMessagesTest = SessionFixture;

TEST_F(TransportMessagesTest, ALoginWithoutASessionIdWithinTheWaitEndsInSessionIsEmpty)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    const std::vector<json> answers = {
        { { "silent", true } }, // no answer at all
        { { "noSession", true } }, // "01" without a "sessionID" argument
    };
    size_t sessions = 0;
    for (const json& answer : answers) {
        node.script({ { "answers", { { "0x311", answer } } } });
        ++sessions;
        ASSERT_TRUE(startUntilUpgrades(node, sessions)) << answer;
        ASSERT_TRUE(logHas(*daemon, "Session is empty", static_cast<int>(sessions))) << answer;
        // Stopped: the session is announced as ended and the connection closed.
        ASSERT_TRUE(waitRecords(node, "closed", sessions)) << answer << daemon->errors();
        EXPECT_EQ(node.frames("0x3FF").size(), 0u) << answer;
    }
    EXPECT_EQ(daemon->errors().find("Session Id"), std::string::npos);
    // The next start logs in again.
    node.script(json::object());
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportMessagesTest, AStartWhileOnlineOpensNoSecondConnection)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    for (int i = 0; i < 3; ++i)
        _items->setSignal(401);
    ASSERT_TRUE(logHas(*daemon, "webSocket is connecting to Cloud.", 3)) << daemon->errors();
    // The session goes on: one more ping on the same connection.
    const size_t pings = node.frames("0x3FF").size();
    ASSERT_TRUE(waitFrames(node, "0x3FF", pings + 1)) << daemon->errors();
    EXPECT_EQ(node.records("upgrade").size(), 1u);
    EXPECT_EQ(node.frames("0x311").size(), 1u);
    EXPECT_TRUE(node.records("closed").empty());
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportMessagesTest, OnlyChangedParametersOfTypeOneWhileOnlineGoToTheNode)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    // Stopped (state 3).
    ASSERT_EQ(_items->setMapMessage(3, 1, { { "0x01", "true" } }), 0);
    ASSERT_TRUE(logHas(*daemon, "onPropertyUpdateMapMessageSignal::STATE=[3]")) << daemon->errors();
    // Logging in (state 1): the node holds its answer back meanwhile.
    node.script({ { "answers", { { "0x311", { { "delay", 2 } } } } } });
    ASSERT_TRUE(startUntilUpgrades(node, 1));
    ASSERT_TRUE(logHas(*daemon, "deviceLoginNodeReq::Data")) << daemon->errors();
    ASSERT_EQ(_items->setMapMessage(3, 1, { { "0x01", "false" } }), 0);
    ASSERT_TRUE(logHas(*daemon, "onPropertyUpdateMapMessageSignal::STATE=[1]")) << daemon->errors();
    ASSERT_TRUE(logHas(*daemon, "Session Id =[***]")) << daemon->errors();
    // Online, but another type.
    ASSERT_EQ(_items->setMapMessage(3, 2, { { "0x04", "other" } }), 0);
    ASSERT_TRUE(logHas(*daemon, "DBUS_MAP_SIGNAL_TYPE not recognized[2].")) << daemon->errors();

    // Reports leave in order: once this one is there, no other came before.
    ASSERT_EQ(_items->setMapMessage(3, 1, { { "0x04", "last" } }), 0);
    ASSERT_TRUE(waitFrames(node, "0x318", 1)) << daemon->errors();
    const auto reports = node.frames("0x318");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["problems"], json::array());
    const std::string xml = reports[0]["xml"];
    EXPECT_NE(xml.find("ParamID=\"0x04\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("last"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("ParamID=\"0x01\""), std::string::npos) << xml;
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportMessagesTest, TheNodesCallsAreAnsweredWithTheirNameAndPriorityAndOnlyTheFirstMessage)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    const std::string get = "<VESK_PROTOCOL><VESK Version=\"1.0\" Group=\"1\"><VESK_Message MessageID=\"g\" "
                            "MessageType=\"0x5002\" "
                            "MessageName=\"N.A\"><VESK_Properties DesID=\"hub\" DesType=\"1\" "
                            "SourceID=\"node\" SourceType=\"2\"/>"
                            "<VESK_Params/></VESK_Message></VESK></VESK_PROTOCOL>";
    // The server takes the calls one by one in order: once the last one is
    // answered, the others have had their turn.
    node.script({ { "actions",
        { { { "arguments", json::array() }, { "messageID", "none" }, { "functionName", "nodeAsks" },
              { "priority", "7" } },
            { { "arguments", { setMessage("0x01", "true"), setMessage("0x01", "false") } },
                { "messageID", "two" } },
            { { "call314", setMessage("0x01", "false") }, { "functionID", "0x311" },
                { "messageID", "node-login" } },
            { { "call314", get }, { "messageID", "last" } } } } });
    ASSERT_TRUE(waitUntil([&] { return !framesWithId(node, "last").empty(); }, std::chrono::seconds(60)))
        << daemon->errors();

    const auto none = framesWithId(node, "none");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]["problems"], json::array());
    EXPECT_TRUE(none[0]["json"]["functionArgument"].is_null());
    EXPECT_EQ(none[0]["json"]["functionName"], "nodeAsks");
    EXPECT_EQ(none[0]["json"]["priority"], "7");

    const auto two = framesWithId(node, "two");
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0]["problems"], json::array());
    EXPECT_EQ(two[0]["json"]["functionArgument"].size(), 3u);
    EXPECT_EQ(two[0]["json"]["priority"], "3");
    EXPECT_EQ(item(901), "true");

    EXPECT_TRUE(framesWithId(node, "node-login").empty());
    const auto last = framesWithId(node, "last");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["problems"], json::array());
    EXPECT_EQ(node.frames("0x314").size(), 3u);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(TransportMessagesTest, TheCentralHeartbeatRepeatsOnItsTimer)
{
    auto daemon = startDaemon();
    // Raised at the start, then again each time its 30-second timer expires.
    for (int count = 2; count <= 3; ++count) {
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const auto& timer : bus().listTimers())
                    if (std::get<0>(timer) == 4 && std::get<1>(timer) == 12345 && std::get<3>(timer) == 30000)
                        return bus().fireTimer(4, 12345);
                return false;
            },
            std::chrono::seconds(60)))
            << count;
        EXPECT_TRUE(bus().waitForJournal("signal 604", count, 60000)) << count << daemon->errors();
    }
    EXPECT_EQ(daemon->stop(), SIGTERM);
}
