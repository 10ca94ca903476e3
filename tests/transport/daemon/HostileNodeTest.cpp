// veskTransport against a node that sends binary frames or floods it.
#include "NodeMessages.h"
#include "SessionFixture.h"

#include "support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <regex>

using HostileNodeTest = SessionFixture;

// The node sends one set call flagged as binary. The test follows it from the answer's return code
// through item 901 to the daemon's log, where no complaint about the message type may appear.
TEST_F(HostileNodeTest, ABinaryFrameIsTakenAsItsText)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    node.script({ { "actions",
        { { { "call314", setMessage("0x01", "true") }, { "messageID", "binary-set" },
            { "binary", true } } } } });
    // While no answer has come, answerTo gives null and argumentValue turns that into an empty
    // string, so one expression polls for both a missing and an incomplete answer.
    ASSERT_TRUE(waitUntil([&] { return !argumentValue(answerTo(node, "binary-set"), "returnCode").empty(); },
        std::chrono::seconds(60)))
        << daemon->errors();
    EXPECT_EQ(argumentValue(answerTo(node, "binary-set"), "returnCode"), "01");
    EXPECT_EQ(item(901), "true");
    EXPECT_EQ(daemon->errors().find("Invalid message type"), std::string::npos);
    EXPECT_EQ(daemon->stop(), SIGTERM);
}

TEST_F(HostileNodeTest, AFloodOfCallsLogsItsDropsAtMostOnceASecondPerQueue)
{
    CloudNode& node = *nodes().primary;
    auto daemon = startDaemon();
    ASSERT_TRUE(goOnline(*daemon)) << daemon->errors();
    const auto start = std::chrono::steady_clock::now();
    node.script({ { "actions", { { { "call314", setMessage("0x01", "true") }, { "repeat", 5000 } } } } });
    // This wait must come before waitAnswersSettle, which starts from a count of zero and would
    // report a settled state at once if no answer had arrived yet.
    ASSERT_TRUE(waitUntil([&] { return node.records("sent").size() >= 5000; }, std::chrono::seconds(120)));
    // The flood is over once the answers stop.
    ASSERT_TRUE(waitAnswersSettle(node));
    const size_t answers = node.frames("0x314").size();
    // The cast cuts off the fraction, so the limit further down adds one second: a flood of 7.9 s
    // counts as 7 and allows 5 * (7 + 1) = 40 reports.
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();

    const std::string log = daemon->errors();
    long lines = 0;
    for (size_t at = log.find("queue full"); at != std::string::npos; at = log.find("queue full", at + 1))
        ++lines;
    long dropped = 0;
    // Group 1 is the number of dropped entries in one report, so "queue full: 12 texts dropped"
    // adds 12 to the sum while it counts as a single line.
    const std::regex report("queue full: ([0-9]+) (texts|events) dropped");
    for (auto at = std::sregex_iterator(log.begin(), log.end(), report); at != std::sregex_iterator(); ++at)
        dropped += std::stol((*at)[1]);
    RecordProperty("answers", static_cast<int>(answers));
    RecordProperty("dropReports", static_cast<int>(lines));
    RecordProperty("dropped", static_cast<int>(dropped));
    // Five queues (the hub's and four observers'), each at most once a second.
    EXPECT_LE(lines, 5 * (seconds + 1)) << lines << " reports in " << seconds << " s";
    EXPECT_GT(dropped, 0) << "the flood dropped nothing (" << answers << " answers): it proves nothing here";
    // With 4000 answers, for example, the reports may add up to 1000 drops at most; a higher sum
    // would mean that a call was counted twice.
    EXPECT_LE(dropped + static_cast<long>(answers), 5000);
    EXPECT_TRUE(daemon->running());
    EXPECT_EQ(daemon->stop(), SIGTERM);
}
