/*
 * Runs the client's status and configuration calls against scripted replies of the primary mock
 * and checks the items, signals and failure counts they leave. A test scripts the mock, then calls
 * the client directly or fires its poll timer, and reads the results last. The two calls are
 * chained: a status reply that names a new configuration id makes the client download the
 * configuration. Journal checks depend on order, since the mark has to be moved after a step's
 * setup and before the call under test.
 */
#include "RestfulFixture.h"

#include "central/PrivateSettingInfoStore.h"
#include "common/veskEncry.h"
#include "restful/Configuration.h"
#include "restful/LoginHandler.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

using nlohmann::json;

namespace {

// Reads the bus journal in slices: the journal also holds entries of earlier steps, and a plain
// search could match one of those.
class SessionTest : public RestfulFixture {
protected:
    void SetUp() override
    {
        RestfulFixture::SetUp();
        registerHub();
        // Taken last, so that whatever registration wrote to the journal stays out of the first
        // slice a test asks for.
        _mark = bus().journal().size();
    }

    // Journal entries since the last mark.
    std::vector<std::string> journalSinceMark()
    {
        // One copy serves both the slice and the new mark, so an entry that arrives meanwhile
        // lands in the next slice instead of being lost.
        auto journal = bus().journal();
        // std::min keeps the start inside the copy if the journal is shorter than the mark. With
        // _mark 5 and 8 entries, the slice holds entries 5 to 7.
        std::vector<std::string> recent(journal.begin() + std::min(_mark, journal.size()), journal.end());
        _mark = journal.size();
        return recent;
    }

    static bool has(const std::vector<std::string>& entries, const std::string& entry)
    {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    static json configEntry(const std::string& type, const std::string& name, const std::string& value)
    {
        // The value travels as a string whatever the type says. The empty desc is needed:
        // FailedConfigurationRepliesStoreNothing expects a reply with an entry lacking it to be
        // refused.
        return { { "name", name }, { "desc", "" }, { "type", type }, { "value", value } };
    }

    // The period the login-status poll is armed with (ms), 0 when unarmed.
    int pollPeriod()
    {
        for (const auto& timer : bus().listTimers())
            if (std::get<0>(timer) == VeskHttpClient::kAppId
                && std::get<1>(timer) == VeskHttpClient::TimerPollNode)
                return std::get<3>(timer);
        return 0;
    }

    static std::string hexSize(size_t size)
    {
        // Chunked transfer coding gives sizes in hexadecimal, so 26 bytes are announced as "1a".
        // The buffer has room for the 16 digits of a 64-bit size and the terminator.
        char text[32];
        snprintf(text, sizeof text, "%zx", size);
        return text;
    }

    size_t _mark = 0;
};

TEST_F(SessionTest, StatusRepliesDriveTheTransportAndLoginSignals)
{
    struct Case {
        const char* what;
        json reply;
        const char* alwaysConnect;
        const char* deviceStatusBefore;
        std::vector<std::string> raised;
        std::vector<std::string> notRaised;
        const char* deviceStatusAfter;
    };
    // The three logged-out rows send the same reply and differ in the stored items. With item 303
    // at "2" and item 10 at "7" signal 401 is expected; item 10 at "2" or item 303 at "1" turns it
    // into 400. Replies without deviceStatus leave item 10 as it was. In the last row returnCode
    // 30 outweighs userStatus 7.
    const Case cases[] = {
        { "logged in", { { "returnCode", 1 }, { "userStatus", 7 }, { "deviceStatus", 7 } }, "2", "0",
            { "signal 202", "signal 401" }, { "signal 400" }, "7" },
        { "logged in, device blocked", { { "returnCode", 1 }, { "userStatus", 7 }, { "deviceStatus", 2 } },
            "2", "7", { "signal 202" }, { "signal 401" }, "2" },
        { "logged out, always connect", { { "returnCode", 1 }, { "userStatus", 8 } }, "2", "7",
            { "signal 401", "signal 203" }, { "signal 400" }, "7" },
        { "logged out, blocked, always connect", { { "returnCode", 1 }, { "userStatus", 8 } }, "2", "2",
            { "signal 400", "signal 203" }, { "signal 401" }, "2" },
        { "logged out", { { "returnCode", 1 }, { "userStatus", 8 } }, "1", "7",
            { "signal 400", "signal 203" }, { "signal 401" }, "7" },
        { "status 6", { { "returnCode", 1 }, { "userStatus", 6 } }, "2", "7", { "signal 400" },
            { "signal 202", "signal 203" }, "7" },
        { "unknown status", { { "returnCode", 1 }, { "userStatus", 9 } }, "2", "7", { "signal 400" },
            { "signal 202", "signal 203" }, "7" },
        { "failure code", { { "returnCode", 30 }, { "userStatus", 7 } }, "2", "7", { "signal 504" },
            { "signal 202", "signal 401" }, "7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _items->setItem(303, "AlwaysConnect", c.alwaysConnect);
        _items->setItem(10, "deviceStatus", c.deviceStatusBefore);
        startCase({ { kPathStatus, { { { "body", c.reply } } } } });
        // Throws away what setting the items and starting the case wrote to the journal, so that
        // the next slice belongs to the status call.
        journalSinceMark();
        EXPECT_EQ(_client->isLoginOnZPC(), c.reply["returnCode"] == 1 ? 0 : -1);
        const auto raised = journalSinceMark();
        for (const auto& entry : c.raised)
            EXPECT_TRUE(has(raised, entry)) << entry;
        for (const auto& entry : c.notRaised)
            EXPECT_FALSE(has(raised, entry)) << entry;
        EXPECT_EQ(item(10), c.deviceStatusAfter);
    }
    // Every status call carried a valid time-token hash.
    for (const auto& record : cloud().primary->records(kPathStatus))
        EXPECT_TRUE(record["problems"].empty()) << record.dump();
}

// The client's timers fire only when a test fires them: twice the poll's
// period passes without a request, and the poll fired makes one.
TEST_F(SessionTest, ThePollGoesOutOnlyWhenATestFiresIt)
{
    const int period = pollPeriod();
    // An unarmed poll would give 0, the sleep below would be empty and the silence would prove
    // nothing.
    ASSERT_GT(period, 0);
    const size_t requests = cloud().primary->records().size();
    const size_t polls = cloud().primary->records(kPathStatus).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * period));
    EXPECT_EQ(cloud().primary->records().size(), requests);
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
    EXPECT_TRUE(waitRequests(*cloud().primary, kPathStatus, polls + 1));
}

// A message is compared with the one before it, not with all earlier ones. For hello, hello,
// other, hello the second is dropped as a repeat, while the last differs from "other" and is added
// again: two of hello and one of other in item 852.
TEST_F(SessionTest, StatusReplyKeepsTheNameAndNotifiesEachNewMessageOnce)
{
    auto reply = [](const std::string& message) {
        return json { { "body",
            { { "returnCode", 1 }, { "userStatus", 7 }, { "username", "Ann" },
                { "notifyMessage", message } } } };
    };
    cloud().primary->script(
        { { kPathStatus, { reply("hello"), reply("hello"), reply("other"), reply("hello") } } });
    std::string before = item(852);
    for (int i = 0; i < 4; ++i)
        _client->isLoginOnZPC();
    EXPECT_EQ(item(51), "Ann");
    const std::string pending = item(852);
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        for (size_t at = pending.find(needle); at != std::string::npos; at = pending.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"hello\""), 2u);
    EXPECT_EQ(count("\"other\""), 1u);
}

// The poll slows down in steps as the last login recedes: 43200 seconds (12 hours) give 7000 ms,
// 172800 (two days) 12000 ms. The last row drops from 300000 back to 240000 at 30 days, so the
// periods do not rise throughout.
TEST_F(SessionTest, LoggedOutPollingFollowsTheTimeSinceTheLastLogin)
{
    struct Case {
        long since; // seconds since the last login (negative: in the future)
        const char* period; // item 212
    } const cases[] = {
        { -1000, "6000" },
        { 43150, "6000" },
        { 43200, "7000" },
        { 86400, "9000" },
        { 172800, "12000" },
        { 259200, "40000" },
        { 518400, "80000" },
        { 1209600, "160000" },
        { 1900800, "300000" },
        { 2592000, "240000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        // Time passes before the client looks at the item, so the age it sees can be slightly
        // larger than the row's. That is why the second row stays 50 seconds short of 43200, where
        // the next period begins to apply.
        _items->setItem(50, "LastLogin", std::to_string(static_cast<long>(time(nullptr)) - c.since));
        // No row expects "1", so a match in item 212 means that this call wrote the period.
        _items->setItem(212, "pollingNodePeriodScaled", "1");
        startCase({ { kPathStatus, { { { "body", { { "returnCode", 1 }, { "userStatus", 8 } } } } } } });
        _client->isLoginOnZPC();
        EXPECT_EQ(item(212), c.period);
    }
}

// The divisor goes to both sides, to the client through item 216 and to the mock through
// expectDivisor, because both have to work with the same value for the token hash to match.
TEST_F(SessionTest, TimeTokensFollowTheStoredDivisor)
{
    for (int divisor : { 1800, 7200, 43200 }) {
        SCOPED_TRACE(divisor);
        _items->setItem(216, "unix_timer_devisor", std::to_string(divisor));
        cloud().expectDivisor(divisor);
        const std::string tag = startCase(json::object());
        EXPECT_EQ(_client->isLoginOnZPC(), 0);
        const auto records = cloud().primary->records(kPathStatus, tag);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0]["problems"].empty()) << records[0].dump();
        EXPECT_EQ(records[0]["headers"]["syncUnixTimeDivisor"], std::to_string(divisor));
    }
}

// The refusal is remembered in the shared Configuration object. The second call returns -1 without
// sending anything, so the mock still counts one request.
TEST_F(SessionTest, Http401MarksTheSessionUnauthorized)
{
    cloud().primary->script({ { kPathStatus, { { { "status", 401 } } } } });
    EXPECT_EQ(_client->isLoginOnZPC(), -1);
    EXPECT_TRUE(Configuration::getInstance()->_isUnauthorized);
    EXPECT_TRUE(has(journalSinceMark(), "priority 2 1 TextId_http_code_401"));
    // Unauthorized: no further status call goes out.
    EXPECT_EQ(_client->isLoginOnZPC(), -1);
    EXPECT_EQ(cloud().primary->records(kPathStatus).size(), 1u);
}

TEST_F(SessionTest, NewConfigurationIdDownloadsTheConfiguration)
{
    // With this at "true", the downloaded language is expected in item 701 as well as in 702.
    _items->setItem(703, "LanguageIsSetByZpc", "true");
    // Sent in base64 and expected decoded in item 501, character for character.
    const std::string telegram = R"({"userId":"u-42","telegramToken":"tt","email":"a@b.c"})";
    // Name and type have to fit together, without regard to case: "ALWAYSCONNECT" of type "INT"
    // reaches item 303. Four of the five ignored entries at the end repeat names used above with
    // other values, so taking one by mistake would overwrite a result that is checked below.
    json configs = json::array({
        configEntry("int", "returnCode", "1"),
        configEntry("string", "zpcWSEndpoint1", "wss://ws.one/a"),
        configEntry("string", "zpcWSEndpoint2", "wss://ws.two/b"),
        configEntry("string", "zpcRestfulEndpoint1", "https://rest.one"),
        configEntry("string", "zpcRestfulEndpoint2", "https://rest.two"),
        configEntry("string", "zpcUserStatusRestfulEndpoint1", "https://status.one"),
        configEntry("string", "zpcUserStatusRestfulEndpoint2", "https://status.two"),
        configEntry("string", "deviceToTelegramBotEndpoint1", "https://tg.one"),
        configEntry("string", "deviceToTelegramBotEndpoint2", "https://tg.two"),
        configEntry("string", "language", "de"),
        configEntry("string", "deviceIPAddress", "203.0.113.9"),
        configEntry("int", "devicePollingPrimaryEndpointsPeriod", "7300000"),
        configEntry("int", "devicePollingNodePeriodBlocked", "400000"),
        configEntry("INT", "ALWAYSCONNECT", "1"),
        configEntry("int", "syncUnixTimeDivisorRecommend", "1800"),
        configEntry("int", "deviceHeartbeatPeriod", "60000"),
        configEntry("int", "devicePollingNodePeriod", "20000"),
        configEntry("int", "devicePollingNodePeriodMin", "8000"),
        configEntry("int", "devicePollingNodePeriodMax", "not a number"),
        configEntry("int", "utcTimeZoneOffset", "3600"),
        configEntry("base64/json", "registerTelegram", veskEncry::base64Encode(telegram)),
        // Wrong types and unknown names change nothing.
        configEntry("int", "zpcWSEndpoint1", "5"),
        configEntry("string", "deviceHeartbeatPeriod", "90000"),
        configEntry("bool", "language", "fr"),
        configEntry("string", "someOtherSetting", "x"),
        configEntry("string", "zpcRestfulEndpoint2", ""),
    });
    cloud().primary->script({
        { kPathStatus,
            { { { "body", { { "returnCode", 1 }, { "userStatus", 7 }, { "quorConfigId", "cfg-9" } } } } } },
        { kPathConfigs, { { { "body", { { "configs", configs } } } } } },
    });
    _client->isLoginOnZPC();
    ASSERT_TRUE(waitRequests(*cloud().primary, kPathConfigs, 2));
    EXPECT_TRUE(cloud().primary->records(kPathConfigs).back()["problems"].empty());

    EXPECT_EQ(item(217), "cfg-9");
    EXPECT_EQ(item(301), "wss://ws.one/a");
    EXPECT_EQ(item(302), "wss://ws.two/b");
    EXPECT_EQ(item(209), "https://rest.one");
    EXPECT_EQ(item(210), "https://rest.two");
    EXPECT_EQ(item(205), "https://status.one");
    EXPECT_EQ(item(206), "https://status.two");
    EXPECT_EQ(item(509), "https://tg.one");
    EXPECT_EQ(item(510), "https://tg.two");
    EXPECT_EQ(item(702), "de");
    EXPECT_EQ(item(701), "de");
    EXPECT_EQ(item(403), "203.0.113.9");
    EXPECT_EQ(item(214), "7300000");
    EXPECT_EQ(item(215), "400000");
    EXPECT_EQ(item(303), "1");
    EXPECT_EQ(item(216), "1800");
    EXPECT_EQ(item(304), "60000");
    EXPECT_EQ(item(213), "20000");
    EXPECT_EQ(item(220), "8000");
    // The value "not a number" is stored as 0 rather than skipped.
    EXPECT_EQ(item(221), "0");
    EXPECT_EQ(item(708), "3600");
    EXPECT_EQ(item(500), "true");
    EXPECT_EQ(item(501), telegram);
    EXPECT_TRUE(waitJournal("signal 1101"));
}

// A path, an unknown code and an empty string are each passed over without failing the download:
// getConfigs still returns 0 and item 702 keeps "en".
TEST_F(SessionTest, ConfigurationLanguageMustBeAKnownCode)
{
    for (const char* language : { "../../../tmp/x", "xx", "" }) {
        SCOPED_TRACE(language);
        _items->setItem(702, "languageZPC", "en");
        startCase({ { kPathConfigs,
            { { { "body",
                { { "configs",
                    json::array({ configEntry("int", "returnCode", "1"),
                        configEntry("string", "language", language) }) } } } } } } });
        EXPECT_EQ(_client->getConfigs(), 0);
        EXPECT_EQ(item(702), "en");
    }
}

TEST_F(SessionTest, FailedConfigurationRepliesStoreNothing)
{
    const json bad[] = {
        { { "body", "not json" } },
        { { "body", { { "configs", "no array" } } } },
        { { "body",
            { { "configs",
                json::array({ { { "name", "returnCode" }, { "type", "int" }, { "value", "1" } } }) } } } },
        { { "body",
            { { "configs",
                json::array({ configEntry("int", "returnCode", "1"),
                    { { "name", 5 }, { "desc", "" }, { "type", "int" }, { "value", "1" } } }) } } } },
        { { "body",
            { { "configs", json::array({ configEntry("string", "zpcWSEndpoint1", "wss://changed") }) } } } },
        { { "body",
            { { "configs",
                json::array({ configEntry("int", "returnCode", "30"),
                    configEntry("string", "zpcWSEndpoint1", "wss://changed") }) } } } },
        { { "size", 2 << 20 } },
        { { "body", "" } },
        { { "status", 500 } },
        { { "drop", true } },
        { { "hang", true } },
    };
    const std::string ws = item(301);
    // Runs one reply through a case of its own. With pollMidCase the client's poll asks for the
    // configuration first, and the direct call is a later request on that path; it finds the same
    // reply because startCase keeps the last one in place.
    const auto expectNothingStored = [&](const json& reply, bool pollMidCase) {
        SCOPED_TRACE(reply.dump().substr(0, 200) + (pollMidCase ? ", poll in the case" : ""));
        const std::string tag = startCase({ { kPathConfigs, { reply } } });
        if (pollMidCase) {
            // The status reply names another configuration id: the poll
            // asks for the configuration before the call does.
            ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
            ASSERT_TRUE(
                waitUntil([&] { return !cloud().primary->records(kPathConfigs, tag).empty(); }, waitLimit()));
        }
        EXPECT_EQ(_client->getConfigs(), -1);
        EXPECT_EQ(item(301), ws);
    };
    for (const json& reply : bad)
        expectNothingStored(reply, false);
    // A poll of the client's own in the middle of a case gets the case's
    // reply, and so does the call after it. The slow one first: a poll
    // that ends less than half a period before the next expiry skips it.
    expectNothingStored({ { "hang", true } }, true);
    expectNothingStored({ { "status", 500 } }, true);
    // The client still works.
    startCase(json::object());
    // startCase has pointed the client back at the primary mock, so a switch of endpoint during
    // the failures above does not affect this check.
    EXPECT_EQ(_client->getConfigs(), 0);
}

// The mock holds one case's request past the client's time-out and handles
// it afterwards: the next case still gets its own reply.
TEST_F(SessionTest, ARequestHeldPastTheTimeOutLeavesTheNextCaseItsOwnReply)
{
    const std::string release = _root->dir() + "/release";
    const std::string held = startCase({ { "$stall", release } });
    EXPECT_EQ(_client->getConfigs(), -1);
    startCase({ { kPathConfigs, { { { "status", 500 } } } } });
    std::ofstream(release).put('\n');
    // The late request has to be through before the next call, otherwise the test would not show
    // whether it had taken the 500 meant for that call.
    ASSERT_TRUE(
        waitUntil([&] { return !cloud().primary->records(kPathConfigs, held).empty(); }, waitLimit()));
    journalSinceMark();
    EXPECT_EQ(_client->getConfigs(), -1);
    // A time-out returns -1 as well; the message shown for status 500 tells that the call got its
    // own reply.
    EXPECT_TRUE(has(journalSinceMark(), "priority 2 1 TextId_http_server_001"));
}

// A reply broken off by the network is a failed call, however much of it
// came: nothing of it is stored, and it counts towards the endpoint switch
// like a refused connection (the status calls keep a count of their own).
TEST_F(SessionTest, CutRepliesStoreNothingAndCountAFailure)
{
    struct Call {
        const char* path;
        std::string body; // a whole reply that would change item
        int item;
        int* failures;
        // From 2 and 1 the counters go to 3 and 2, while the switch comes with the sixth failure
        // for configuration calls and the third for status calls. Starting above 0 also tells
        // adding one from setting the counter to one.
        int preset; // below the count that switches
        std::function<int()> run;
    };
    Configuration* session = Configuration::getInstance();
    const Call calls[] = {
        { kPathConfigs,
            json { { "configs",
                       json::array({ configEntry("int", "returnCode", "1"),
                           configEntry("string", "zpcWSEndpoint1", "wss://changed") }) } }
                .dump(),
            301, &session->_retryConnection, 2, [&] { return _client->getConfigs(); } },
        { kPathStatus, json { { "returnCode", 1 }, { "userStatus", 7 }, { "username", "Cut" } }.dump(), 51,
            &LoginHandler::_retryConnection, 1, [&] { return _client->isLoginOnZPC(); } },
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    struct Shape {
        const char* what;
        std::function<std::string(const std::string&)> raw; // of the body
    };
    // The last three shapes deliver the body complete, and parsing what arrived would succeed. The
    // failure has to be noticed from the way the transfer ends, not from broken JSON.
    const Shape shapes[] = {
        { "closed before the head", [](const std::string&) { return std::string(); } },
        { "closed in the head",
            [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Ty"); } },
        { "head only",
            [&](const std::string& body) {
                return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            } },
        { "Content-Length body cut",
            [&](const std::string& body) {
                // Announces ten bytes more than are sent: a body of 60 bytes is declared as 70, so
                // data is still owed when the connection ends.
                return head + "Content-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" + body;
            } },
        { "chunked body cut",
            [&](const std::string& body) {
                // The chunk itself is complete; what is missing is the zero-size chunk that ends a
                // chunked body.
                return head + "Transfer-Encoding: chunked\r\n\r\n" + hexSize(body.size()) + "\r\n" + body
                    + "\r\n";
            } },
        { "close-delimited body cut",
            [&](const std::string& body) { return head + "Connection: close\r\n\r\n" + body; } },
    };
    for (const Call& call : calls) {
        const std::string before = item(call.item);
        // The counter is set anew for each shape, otherwise the failures would add up over the six
        // shapes and reach the switch.
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(call.path) + ": " + shape.what);
            *call.failures = call.preset;
            startCase({ { call.path, { { { "raw", shape.raw(call.body) } } } } });
            journalSinceMark();
            EXPECT_EQ(call.run(), -1);
            EXPECT_EQ(item(call.item), before);
            EXPECT_EQ(*call.failures, call.preset + 1);
            EXPECT_TRUE(has(journalSinceMark(), "signal 700"));
        }
    }
}

// Expiries of the login-status timer that fall due while a poll waits for
// its reply are each delivered after it: the client does not poll on them,
// and half the timer's period after the poll ended the next expiry polls.
// Two rounds: each slow poll counts from its own end.
TEST_F(SessionTest, LoginPollExpiriesThatWaitedBehindASlowPollMakeNoPolls)
{
    size_t polls = cloud().primary->records(kPathStatus).size();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Each round needs its own file: the one from round 1 still exists and would let the reply
        // of round 2 out at once.
        const std::string release = _root->dir() + "/release" + std::to_string(round);
        cloud().primary->script({ { kPathStatus, { { { "until", release } } } } });
        ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
        // Once the mock has the request, the client is waiting for the reply, and the expiries
        // fired below queue up behind it.
        ASSERT_TRUE(waitRequests(*cloud().primary, kPathStatus, polls + 1));
        const auto journal = bus().journal();
        const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 602"));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
        // The heartbeat falls due after them: once it is handled, so are they.
        ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, 12345));
        std::ofstream(release).put('\n');
        ASSERT_TRUE(waitJournal("signal 602", beats + 1));
        polls += 1;
        // One more than before the round: the poll that was held, and none from the ten expiries.
        EXPECT_EQ(cloud().primary->records(kPathStatus).size(), polls);

        // For a period of 20000 ms the pause below is 20000 / 40 + 5 = 505 ms, the 5 being a
        // margin past the half period.
        const int period = pollPeriod();
        ASSERT_GT(period, 0);
        // Half the period at the tests' time scale (0.05); the next round's
        // first expiry polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(period / 40 + 5));
    }
    ASSERT_TRUE(bus().fireTimer(VeskHttpClient::kAppId, VeskHttpClient::TimerPollNode));
    EXPECT_TRUE(waitRequests(*cloud().primary, kPathStatus, polls + 1));
}

} // namespace
