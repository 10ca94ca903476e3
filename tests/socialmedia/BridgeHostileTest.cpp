// veskSocialMedia against a hostile Telegram service: slow and huge replies,
// header values with line breaks, values the central store refuses, an
// unreadable toggle list, and certificates that must not be trusted.
#include "BridgeEntries.h"
#include "BridgeFixture.h"

#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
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

// The daemon against the shared mock over https, or against a mock of its
// own over plain http.
class BridgeOverScheme : public BridgeFixture {
protected:
    // The hub registered with the peer, which is its default endpoint.
    TelegramMock& peer(bool plain)
    {
        if (plain && !_plainPeer)
            _plainPeer = std::make_unique<TelegramMock>(TelegramMock::Serving { true });
        TelegramMock& chosen = plain ? *_plainPeer : mock();
        registered();
        chosen.setState(mock().state());
        setItem(508, "TelegramUrl", chosen.url(0));
        return chosen;
    }
    // Fires the poll; true once the peer has one more poll request.
    bool pollPeer(TelegramMock& peer)
    {
        const size_t before = peer.records(kPoll).size();
        fire(2);
        return waitUntil([&] { return peer.records(kPoll).size() > before; }, std::chrono::seconds(30));
    }

    std::unique_ptr<TelegramMock> _plainPeer;
};

// Over https and plain http alike, each with a fresh daemon (the peak
// memory only grows): a large body in chunks, one huge chunk, a huge head.
struct LargeReply {
    bool plain;
    const char* kind;
};

void PrintTo(const LargeReply& reply, std::ostream* out)
{
    *out << (reply.plain ? "http " : "https ") << reply.kind;
}

class BridgeLargeReplies : public BridgeOverScheme, public ::testing::WithParamInterface<LargeReply> { };

TEST_P(BridgeLargeReplies, AreNotReceivedBeyondTheLimit)
{
    TelegramMock& service = peer(GetParam().plain);
    startDaemon();
    online();
    // The first request sets the client up: the figures start after it.
    ASSERT_TRUE(pollPeer(service)) << log();
    const long before = statusKb(_daemon->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    service.script({ { std::string("/ep0") + kPoll, json::array({ { { GetParam().kind, 256L << 20 } } }) } });
    ASSERT_TRUE(pollPeer(service)) << log();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    // The peak: memory must not have followed the reply (a few MB).
    const long peak = statusKb(_daemon->pid(), "VmHWM");
    EXPECT_LT(peak - before, 16L << 10) << "resident " << before << " kB, peak " << peak << " kB";
    // Refused at the bound, long before the time-out.
    EXPECT_EQ(log().find("time-out"), std::string::npos) << log();
    // And the next poll goes out.
    ASSERT_TRUE(pollPeer(service)) << log();
    EXPECT_TRUE(_daemon->running());
    EXPECT_TRUE(BridgeEntries::noProblems(service.records())) << service.records(kPoll).front();
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeLargeReplies,
    ::testing::Values(LargeReply { false, "chunked" }, LargeReply { false, "huge-chunk" },
        LargeReply { false, "huge-head" }, LargeReply { true, "chunked" }, LargeReply { true, "huge-chunk" },
        LargeReply { true, "huge-head" }),
    [](const ::testing::TestParamInfo<LargeReply>& info) {
        std::string name = std::string(info.param.plain ? "Http_" : "Https_") + info.param.kind;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// Over plain http too, a trickling reply ends at the time-out.
TEST_F(BridgeOverScheme, APlainHttpReplyEndsAtTheTimeOut)
{
    TelegramMock& service = peer(true);
    startDaemon();
    online();
    service.script({ { std::string("/ep0") + kPoll,
        { { { "trickle", std::string(2000, ' ') + "[]" }, { "interval", 0.5 } } } } });
    ASSERT_TRUE(pollPeer(service)) << log();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
    ASSERT_TRUE(pollPeer(service)) << log();
    EXPECT_TRUE(BridgeEntries::noProblems(service.records()));
}

// A plain http request in flight does not hold up the daemon's stop: at the
// real time scale it would end at its time-out only after a minute.
TEST_F(BridgeOverScheme, APlainHttpRequestDoesNotHoldUpTheStop)
{
    TelegramMock& service = peer(true);
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    service.script({ { std::string("/ep0") + kPoll, { { { "delay", 600 } } } } });
    ASSERT_TRUE(pollPeer(service)) << log();
    EXPECT_EQ(_daemon->stop(SIGTERM, std::chrono::seconds(30)), 0) << log();
}

// Expiries of the poll timer that fall due while a request runs are one
// expiry: a long request is followed by one poll, not by a queue of them.
TEST_F(BridgeHostile, PollExpiriesDuringALongRequestAreOne)
{
    registered();
    // The daemon's time-out (60 s) is longer than the test holds the reply.
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    poll();
    const std::string release = _root->dir() + "/release";
    mock().script({ { std::string("/ep0") + kPoll, { { { "until", release } } } } });
    const auto journal = bus().journal();
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    poll(); // the long request is in flight
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(bus().fireTimer(10, 2));
    // The heartbeat falls due after them: once it is handled, so are they.
    ASSERT_TRUE(bus().fireTimer(10, 12345));
    std::ofstream(release).put('\n');
    ASSERT_TRUE(waitJournal("signal 610", beats + 1)) << log();
    const size_t polls = mock().records(kPoll).size();
    // The first poll, the long one and one after it; a few more only when
    // expiries reached a busy daemon after the reply.
    EXPECT_GE(polls, 3u);
    EXPECT_LE(polls, 6u);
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
