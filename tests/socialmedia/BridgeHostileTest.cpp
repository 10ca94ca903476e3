// veskSocialMedia against a hostile Telegram service: slow and huge replies,
// header values with line breaks, values the central store refuses, an
// unreadable toggle list, and certificates that must not be trusted.
#include "BridgeFixture.h"

#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

json entry(const std::string& name, const std::string& type, const std::string& value)
{
    return { { "name", name }, { "desc", "" }, { "type", type }, { "value", value } };
}

std::string b64(const std::string& text)
{
    return veskEncry::base64Encode(text);
}

// A "kB" figure of /proc/<pid>/status (VmRSS, VmHWM), -1 when not read.
long statusKb(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            long kb = -1;
            value >> kb;
            return kb;
        }
    return -1;
}

bool anyRequestHasHeader(const std::string& name)
{
    for (const json& record : TelegramMock::shared().records())
        if (record["headers"].contains(name))
            return true;
    return false;
}

} // namespace

using BridgeHostile = BridgeFixture;

TEST_F(BridgeHostile, ATricklingReplyEndsAtTheTimeOutAndHeartbeatsGoOn)
{
    registered();
    startDaemon();
    online();
    // A byte every half second: a thousand seconds for the whole reply. The
    // daemon's time-out is 60 s, 3 s at the tests' time scale.
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "trickle", std::string(2000, ' ') + "[]" }, { "interval", 0.5 } } } } });
    const auto journal = bus().journal();
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    poll();
    // A heartbeat raised while the reply trickles goes out once the request
    // has ended.
    ASSERT_TRUE(bus().fireTimer(10, 12345));
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_TRUE(waitJournal("signal 610", beats + 1)) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
    // And the next poll is answered as usual.
    poll();
    EXPECT_EQ(mock().records(kPoll).size(), 2u);
}

TEST_F(BridgeHostile, ALargeReplyIsNotReceivedBeyondTheLimit)
{
    registered();
    startDaemon();
    online();
    poll(); // the first request sets the client up: the figures start after it
    const long before = statusKb(_daemon->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    const long size = 256L << 20;
    const json replies[] = { { { "chunked", size } }, { { "huge-chunk", size } } };
    int failures = 0;
    for (const json& reply : replies) {
        mock().script({ { std::string("/ep0") + kPoll, json::array({ reply }) } });
        poll();
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003", ++failures)) << reply << log();
        // The peak: memory must not have followed the reply (a few MB).
        const long peak = statusKb(_daemon->pid(), "VmHWM");
        EXPECT_LT(peak - before, 16L << 10)
            << reply << " resident " << before << " kB, peak " << peak << " kB";
    }
    EXPECT_NE(log().find("larger than the limit"), std::string::npos) << log();
    poll();
    EXPECT_TRUE(_daemon->running());
}

TEST_F(BridgeHostile, ServiceValuesWithControlCharactersAreNotStored)
{
    registered(false);
    setItem(505, "TelegramTokenList", R"([{"userId":"u1","name":"a","role":"User"}])");
    mock().script({ { "/ep0/device/getBearerToken",
                        { { { "body",
                            { { "returnCode", 1 },
                                { "returnCodeName", std::string(kBearer) + "\r\nX-Injected: yes" } } } } } },
        { "/ep0/device/oauth/getAssociatedUserTokens",
            { { { "body",
                json::array({ { { "userId", "u2\r\nX-Injected: yes" }, { "name", "b" },
                    { "role", "User" } } }) } } } },
        { std::string("/ep0") + kPoll,
            { { { "body", json::array({ entry("jsonConfigIdDevice", "string", "cfg-2") }) } } } } });
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_EQ(item(503), "");
    // Not taken for valid: the monitor fetches another, which is fine.
    fire(4);
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(item(503).find('\r'), std::string::npos);

    // The poll names a new configuration: users, then configuration.
    poll();
    fire(8);
    ASSERT_TRUE(waitRequests("/device/oauth/getConfigures", 1)) << log();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0003", 2)) << log();
    EXPECT_EQ(item(505), R"([{"userId":"u1","name":"a","role":"User"}])");
    EXPECT_FALSE(anyRequestHasHeader("X-Injected"));
}

TEST_F(BridgeHostile, AHeaderValueWithALineBreakIsNotSent)
{
    registered();
    setItem(503, "TelegramToken", std::string(kBearer) + "\r\nX-Injected: yes");
    startDaemon();
    online();
    fire(2);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("control character"), std::string::npos) << log();
    EXPECT_TRUE(mock().records(kPoll).empty());
    EXPECT_FALSE(anyRequestHasHeader("X-Injected"));
}

TEST_F(BridgeHostile, ATokenTheStoreRefusesIsNotTakenForValid)
{
    registered(false);
    // The central store takes values of up to 1024 bytes.
    const std::string longToken = "bt-" + std::string(1100, 'a');
    mock().script({ { "/ep0/device/getBearerToken",
        { { { "body", { { "returnCode", 1 }, { "returnCodeName", longToken } } } } } } });
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitRequests("/device/getBearerToken", 1)) << log();
    // Still without a valid token, the monitor asks for one again.
    fire(4);
    ASSERT_TRUE(waitRequests("/device/getBearerToken", 2)) << log();
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(item(503), mock().state()["tokens"].back().get<std::string>());
    EXPECT_NE(log().find("the token was not stored"), std::string::npos) << log();
}

TEST_F(BridgeHostile, ARegistrationTheStoreRefusesStaysQueued)
{
    mock().script({ { "/ep0/device/register",
        { { { "body",
            { { "returnCode", 1 }, { "returnCodeName", "au-" + std::string(1100, 'a') } } } } } } });
    startDaemon();
    online();
    setItem(501, "TelegramTokenRegister",
        json({ { "userId", "4242" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
    _items->setSignal(1101);
    fire(10);
    ASSERT_TRUE(waitRequests("/device/register", 1)) << log();
    // The next time the network comes up, it is sent again.
    _items->setSignal(205);
    ASSERT_TRUE(waitRequests("/device/register", 2)) << log();
    ASSERT_TRUE(waitUntil([&] { return item(211) == "true"; }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(item(504), mock().state()["authen"].get<std::string>());
    // The notice follows the stored authentication text.
    const auto notices = [&] {
        const auto journal = bus().journal();
        return std::count(journal.begin(), journal.end(), "priority 10 1 TextId_bot_0001");
    };
    ASSERT_TRUE(waitUntil([&] { return notices() > 0; }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(notices(), 1);
    EXPECT_NE(log().find("the authentication text was not stored"), std::string::npos) << log();
}

TEST_F(BridgeHostile, AnUnreadableToggleListLeavesTheStamp)
{
    registered();
    const std::string buttons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
    setItem(604, "buttons", buttons);
    setItem(603, "lastUpdate", "1700000000");
    startDaemon();
    online();
    json replies = json::array();
    for (const std::string& toggles : { std::string("not json"), std::string(R"({"group":1})"),
             std::string(R"([{"group":1,"id":"two","type":"checkBox","value":["true"]}])") })
        replies.push_back({ { "body",
            json::array({ entry("jsonTimestamp", "int", "1700000200"),
                entry("jsonHttpdConfig", "base64/json", b64(toggles)) }) } });
    // A later command with an older stamp than the unreadable ones.
    replies.push_back({ { "body",
        json::array({ entry("jsonTimestamp", "int", "1700000100"),
            entry("jsonButtons", "base64/json",
                b64(R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])")) }) } });
    mock().script({ { std::string("/ep0") + kPoll, replies } });
    for (size_t i = 0; i + 1 < replies.size(); ++i) {
        poll();
        poll(); // the reply before it was handled
        EXPECT_EQ(item(603), "1700000000") << replies[i];
    }
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])");
    EXPECT_EQ(item(603), "1700000000");
}

class BridgeCertificates : public BridgeFixture,
                           public ::testing::WithParamInterface<TelegramMock::BadCertificate> { };

TEST_P(BridgeCertificates, AreRefused)
{
    TelegramMock bad(GetParam());
    bad.setState({ { "authen", kAuthen } });
    setItem(508, "TelegramUrl", bad.url(0));
    registered(false);
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_TRUE(bad.records().empty());
    EXPECT_EQ(item(503), "");
    EXPECT_NE(log().find("HTTP POST error"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(ExpiredOrForAnotherHost, BridgeCertificates,
    ::testing::Values(TelegramMock::BadCertificate::Expired, TelegramMock::BadCertificate::OtherName),
    [](const ::testing::TestParamInfo<TelegramMock::BadCertificate>& info) {
        return info.param == TelegramMock::BadCertificate::Expired ? std::string("Expired")
                                                                   : std::string("OtherName");
    });
