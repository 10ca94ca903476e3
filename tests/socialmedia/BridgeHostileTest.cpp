// veskSocialMedia against a hostile Telegram service: slow and huge replies,
// header values with line breaks, values the central store refuses, an
// unreadable toggle list, and certificates that must not be trusted.
#include "BridgeEntries.h"
#include "BridgeFixture.h"

#include "common/veskEncry.h"
#include "socialmedia/BridgeHttpClient.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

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

// Starts the process's peak resident memory (VmHWM) again from its present
// figure.
void resetPeak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

bool anyRequestHasHeader(const TelegramMock& mock, const std::string& name)
{
    for (const json& record : mock.records())
        if (record["headers"].contains(name))
            return true;
    return false;
}

} // namespace

class BridgeHostile : public BridgeFixture {
protected:
    // Starts a poll whose reply the mock holds until the file appears.
    void holdAPoll(const std::string& release)
    {
        mock().script({ { std::string("/ep0") + kPoll, { { { "until", release } } } } });
        ASSERT_TRUE(bus().fireTimer(10, 2));
        ASSERT_TRUE(waitRequests(kPoll, 1)) << log(); // the long request is in flight
    }
};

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

// The service handles a poll only after the daemon gave up on it: the next
// case's poll still gets its own reply.
TEST_F(BridgeHostile, APollHeldPastTheTimeOutLeavesTheNextCaseItsOwnReply)
{
    registered();
    // A time-out of 12 s, which the next case's reply meets on a busy machine.
    startDaemon({ { "VESK_TIME_SCALE", "0.2" } });
    online();
    const std::string release = _root->dir() + "/release";
    const std::string held = startCase({ { "$stall", release } });
    fire(2);
    ASSERT_TRUE(
        waitUntil([&] { return journalHas("priority 10 1 TextId_bot_0003"); }, std::chrono::seconds(90)))
        << log();
    const std::string next = startCase({ { std::string("/ep0") + kPoll, { { { "status", 500 } } } } });
    std::ofstream(release).put('\n');
    ASSERT_TRUE(waitUntil([&] { return !mock().records(kPoll, held).empty(); }, std::chrono::seconds(30)));
    poll();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_http_server_001")) << log();
    EXPECT_EQ(mock().records(kPoll, held).size(), 1u);
    EXPECT_EQ(mock().records(kPoll, next).size(), 1u);
}

// The daemon against a mock over https or plain http.
class BridgeOverScheme : public BridgeFixture {
protected:
    // The hub registered with the mock of the scheme, relay 1 off.
    void serveOver(bool plain, bool chunked = false)
    {
        useService(TelegramMock::shared(TelegramMock::Serving { plain, chunked }));
        registered();
        setItem(604, "buttons", kRelay1Off);
        setItem(603, "lastUpdate", "1700000000");
    }

    // A poll reply that switches relay 1 (a newer stamp each time).
    json switchRelay1(bool on)
    {
        return json::array({ entry("jsonTimestamp", "int", std::to_string(1700000000 + ++_switches)),
            entry("jsonButtons", "base64/json", b64(on ? kRelay1On : kRelay1Off)) });
    }

    // Counts the lines of the log that hold the text.
    int logLines(const std::string& text) const
    {
        const std::string written = log();
        int count = 0;
        for (size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + 1))
            ++count;
        return count;
    }

    static const std::string kRelay1Off;
    static const std::string kRelay1On;
    int _switches = 0;
};

const std::string BridgeOverScheme::kRelay1Off
    = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
const std::string BridgeOverScheme::kRelay1On
    = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";

// A reply past one of the bounds, over https and plain http alike, each with
// a fresh daemon: an ordinary poll is read first; then the large reply fails
// the request at its bound, without the memory following it; then the next
// poll is read again.
struct LargeReply {
    bool plain;
    const char* name;
    json reply;
};

void PrintTo(const LargeReply& reply, std::ostream* out)
{
    *out << (reply.plain ? "http " : "https ") << reply.name;
}

class BridgeLargeReplies : public BridgeOverScheme, public ::testing::WithParamInterface<LargeReply> { };

TEST_P(BridgeLargeReplies, AreNotReceivedBeyondTheLimit)
{
    serveOver(GetParam().plain);
    startDaemon();
    online();
    service().script({ { std::string("/ep0") + kPoll,
        json::array({ { { "body", switchRelay1(true) } }, GetParam().reply,
            { { "body", switchRelay1(false) } } }) } });
    poll();
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), kRelay1On);
    ASSERT_FALSE(journalHas("priority 10 1 TextId_bot_0003")) << log();

    // The peak of the resident memory from here on.
    resetPeak(_daemon->pid());
    const long before = statusKb(_daemon->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    poll();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_EQ(logLines("HTTP POST error [reply larger than the limit]"), 1) << log();
    const long peak = statusKb(_daemon->pid(), "VmHWM");
    EXPECT_LT(peak - before, 16L << 10) << "resident " << before << " kB, peak " << peak << " kB";
    // Refused at the bound, long before the time-out.
    EXPECT_EQ(log().find("time-out"), std::string::npos) << log();

    poll();
    ASSERT_TRUE(waitJournal("signal 11", 2)) << log();
    EXPECT_EQ(item(604), kRelay1Off);
    EXPECT_TRUE(BridgeEntries::noProblems(service().records()));
}

// The bounds: head 256 KiB, a chunk's size line 256 KiB, body 1 MiB.
const json kLargeReplies[] = {
    { { "chunked", 256L << 20 } },
    { { "huge-chunk", 256L << 20 } },
    { { "huge-head", 256L << 20 } },
    { { "huge-head", (256 << 10) + 1 } },
    { { "chunk-extension", (256 << 10) + 1 } },
    { { "size", (1 << 20) + 1 } },
    { { "chunked", (1 << 20) + 1 }, { "chunk", 65536 } },
};
const char* const kLargeReplyNames[] = { "Chunked256MiB", "OneChunk256MiB", "Head256MiB", "HeadOverTheLimit",
    "ChunkExtensionOverTheLimit", "BodyOverTheLimit", "ChunkedBodyOverTheLimit" };

std::vector<LargeReply> largeReplies()
{
    std::vector<LargeReply> list;
    for (bool plain : { false, true })
        for (size_t i = 0; i < std::size(kLargeReplies); ++i)
            list.push_back({ plain, kLargeReplyNames[i], kLargeReplies[i] });
    return list;
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeLargeReplies, ::testing::ValuesIn(largeReplies()),
    [](const ::testing::TestParamInfo<LargeReply>& info) {
        return std::string(info.param.plain ? "Http_" : "Https_") + info.param.name;
    });

// A reply of exactly the limit is read, with a Content-Length or chunked.
class BridgeReplyAtTheLimit : public BridgeOverScheme,
                              public ::testing::WithParamInterface<std::tuple<bool, bool>> { };

TEST_P(BridgeReplyAtTheLimit, IsRead)
{
    serveOver(std::get<0>(GetParam()), std::get<1>(GetParam()));
    std::string body = switchRelay1(true).dump();
    body.insert(1, (1 << 20) - body.size(), ' ');
    ASSERT_EQ(body.size(), BridgeHttpClient::kMaxReplyBytes);
    service().script({ { std::string("/ep0") + kPoll, { { { "body", body } } } } });
    startDaemon();
    online();
    poll();
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), kRelay1On);
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeReplyAtTheLimit,
    ::testing::Combine(::testing::Bool(), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
        return std::string(std::get<0>(info.param) ? "Http" : "Https")
            + (std::get<1>(info.param) ? "_Chunked" : "_Length");
    });

// Replies without a length, ended by the close of the connection, and empty
// ones (with a Content-Length of 0, or chunked) are read too, over either
// scheme.
class BridgeReplyFramings : public BridgeOverScheme,
                            public ::testing::WithParamInterface<std::tuple<bool, bool>> { };

TEST_P(BridgeReplyFramings, CloseDelimitedAndEmptyRepliesAreRead)
{
    serveOver(std::get<0>(GetParam()), std::get<1>(GetParam()));
    service().script({ { std::string("/ep0") + kPoll,
        json::array({ { { "close-delimited", switchRelay1(true) } }, { { "body", "" } } }) } });
    startDaemon();
    online();
    poll();
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), kRelay1On);
    // The empty reply, then one more: both taken without an error.
    poll();
    poll();
    EXPECT_FALSE(journalHas("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_EQ(log().find("HTTP POST error"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeReplyFramings,
    ::testing::Combine(::testing::Bool(), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
        return std::string(std::get<0>(info.param) ? "Http" : "Https")
            + (std::get<1>(info.param) ? "_Chunked" : "_Length");
    });

// An endpoint URL whose path would end the request line early is not sent,
// over either scheme.
class BridgeEndpointPath : public BridgeOverScheme, public ::testing::WithParamInterface<bool> { };

TEST_P(BridgeEndpointPath, WithALineBreakIsNotSent)
{
    serveOver(GetParam());
    setItem(508, "TelegramUrl", service().url(0) + kPoll + " HTTP/1.1\r\nX-Injected: yes\r\nX-Rest:");
    startDaemon();
    online();
    fire(2);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("the request path holds a blank or a control character"), std::string::npos)
        << log();
    EXPECT_FALSE(anyRequestHasHeader(service(), "X-Injected"));
    EXPECT_TRUE(service().records().empty());
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeEndpointPath, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Http" : "Https"); });

// Over plain http too, a trickling reply ends at the time-out.
TEST_F(BridgeOverScheme, APlainHttpReplyEndsAtTheTimeOut)
{
    serveOver(true);
    startDaemon();
    online();
    service().script({ { std::string("/ep0") + kPoll,
        { { { "trickle", std::string(2000, ' ') + "[]" }, { "interval", 0.5 } } } } });
    poll();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
    poll();
    EXPECT_TRUE(BridgeEntries::noProblems(service().records()));
}

// A plain http request in flight does not hold up the daemon's stop: at the
// real time scale it would end at its time-out only after a minute.
TEST_F(BridgeOverScheme, APlainHttpRequestDoesNotHoldUpTheStop)
{
    serveOver(true);
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    service().script({ { std::string("/ep0") + kPoll, { { { "delay", 600 } } } } });
    poll();
    EXPECT_EQ(_daemon->stop(SIGTERM, std::chrono::seconds(30)), 0) << log();
}

// Expiries of the poll timer that fall due while a request runs wait behind
// it and are each delivered: a long request is followed by no queue of
// polls, and the next poll comes a period after the long one started.
TEST_F(BridgeHostile, PollExpiriesDuringALongRequestAreOne)
{
    registered();
    setItem(511, "TelegraPollingInterval", "10000");
    // The daemon's time-out (60 s) is longer than the test holds the reply,
    // and its clock runs as the board's.
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    const std::string release = _root->dir() + "/release";
    ASSERT_NO_FATAL_FAILURE(holdAPoll(release));
    const auto started = std::chrono::steady_clock::now();
    const auto journal = bus().journal();
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(bus().fireTimer(10, 2));
    // The heartbeat falls due after them: once it is handled, so are they.
    ASSERT_TRUE(bus().fireTimer(10, 12345));
    std::ofstream(release).put('\n');
    ASSERT_TRUE(waitJournal("signal 610", beats + 1)) << log();
    EXPECT_EQ(mock().records(kPoll).size(), 1u) << log();

    // Item 511's period after the long poll's start, the next expiry polls.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(10003));
    ASSERT_TRUE(bus().fireTimer(10, 2));
    EXPECT_TRUE(waitRequests(kPoll, 2)) << log();
}

// The other timers' expiries that wait behind a long request are each
// handled: three heartbeats and three token monitor checks.
TEST_F(BridgeHostile, OtherTimerExpiriesDuringALongRequestAreEachHandled)
{
    registered();
    startDaemon({ { "VESK_TIME_SCALE", "1" } });
    online();
    const std::string release = _root->dir() + "/release";
    ASSERT_NO_FATAL_FAILURE(holdAPoll(release));
    const auto journal = bus().journal();
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    auto monitorChecks = [&] { return occurrences(log(), "TIMER_ID_INTERVAL_MONITOR"); };
    const size_t checks = monitorChecks();
    for (int i = 0; i < 3; ++i) {
        // The heartbeat is a one-shot the daemon arms again once it is
        // handled; here the test arms it again, as for three expiries.
        if (i > 0) {
            ASSERT_EQ(_items->setTimeout(10, 12345, 1, 30000), 0);
        }
        ASSERT_TRUE(bus().fireTimer(10, 12345));
        ASSERT_TRUE(bus().fireTimer(10, 4));
    }
    std::ofstream(release).put('\n');
    EXPECT_TRUE(waitJournal("signal 610", beats + 3)) << log();
    EXPECT_TRUE(waitUntil([&] { return monitorChecks() >= checks + 3; }, std::chrono::seconds(20))) << log();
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
    EXPECT_FALSE(anyRequestHasHeader(mock(), "X-Injected"));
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
    EXPECT_FALSE(anyRequestHasHeader(mock(), "X-Injected"));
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

// A certificate the daemon must refuse, and why "openssl verify" refuses it
// with the authority the daemon trusts: so that it is refused for that
// reason only.
struct BadCertificateCase {
    TelegramMock::BadCertificate certificate;
    const char* name;
    const char* file;
    const char* reason;
};

void PrintTo(const BadCertificateCase& bad, std::ostream* out)
{
    *out << bad.name;
}

class BridgeCertificates : public BridgeFixture, public ::testing::WithParamInterface<BadCertificateCase> { };

TEST_P(BridgeCertificates, AreRefused)
{
    TelegramMock bad(GetParam().certificate);
    ChildProcess::Options quiet;
    quiet.io = ChildProcess::Io::Capture;
    quiet.outputDir = _root->dir();
    ChildProcess verify({ "openssl", "verify", "-CAfile", mock().caPath(), "-verify_ip", "127.0.0.1",
                            bad.certDir() + "/" + GetParam().file },
        quiet);
    ASSERT_NE(verify.wait(), 0);
    const std::string said = verify.output() + verify.errors();
    ASSERT_NE(said.find(GetParam().reason), std::string::npos) << said;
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

const BadCertificateCase kBadCertificates[] = {
    { TelegramMock::BadCertificate::Expired, "Expired", "expired-server.pem", "certificate has expired" },
    { TelegramMock::BadCertificate::OtherName, "OtherName", "othername-server.pem", "IP address mismatch" },
    { TelegramMock::BadCertificate::SelfSigned, "SelfSigned", "selfsigned-server.pem", "self-signed" },
};

INSTANTIATE_TEST_SUITE_P(ExpiredForAnotherHostOrSelfSigned, BridgeCertificates,
    ::testing::ValuesIn(kBadCertificates),
    [](const ::testing::TestParamInfo<BadCertificateCase>& info) { return std::string(info.param.name); });

// A server that speaks only TLS 1.0, or only TLS 1.1, gets no request: the
// handshake fails before the time token is sent.
class BridgeBelowTls12 : public BridgeFixture, public ::testing::WithParamInterface<const char*> { };

INSTANTIATE_TEST_SUITE_P(Tls10AndTls11, BridgeBelowTls12, ::testing::Values("1.0", "1.1"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string("Tls") + info.param[0] + info.param[2];
    });

TEST_P(BridgeBelowTls12, AServerGetsNoRequest)
{
    TelegramMock::Serving old;
    old.tlsOnly = GetParam();
    useService(TelegramMock::shared(old));
    registered(false);
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_TRUE(service().records().empty());
    EXPECT_EQ(item(503), "");
    EXPECT_NE(log().find("HTTP POST error"), std::string::npos) << log();
}

// The time-out counts from the start of the exchange: a reply whose head
// comes late and whose body then ends within a time-out of the head still
// ends at the time-out (3 s at the tests' time scale).
TEST_F(BridgeHostile, TheTimeOutCountsFromTheStartNotFromTheHead)
{
    registered();
    startDaemon();
    online();
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "delay", 2.0 }, { "trickle", "[  ]" }, { "interval", 0.5 } } } } });
    poll();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_NE(log().find("time-out"), std::string::npos) << log();
}

// The body of another status than 200 is not read: a 503 whose body never
// ends, or whose length is past the limit, is a 503 at once. The next
// failure then moves to the next endpoint.
class BridgeUnreadBodies : public BridgeFixture, public ::testing::WithParamInterface<json> { };

TEST_P(BridgeUnreadBodies, OfAnotherStatusThan200)
{
    registered();
    // Polls 5 s apart, a time-out of 12 s: no time-out on a busy machine.
    setItem(511, "TelegraPollingInterval", "5000");
    startDaemon({ { "VESK_TIME_SCALE", "0.2" } });
    online();
    json reply = GetParam();
    reply["status"] = 503;
    mock().script({ { std::string("/ep0") + kPoll, { reply, { { "status", 404 } } } } });
    poll();
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_http_server_001")) << log();
    EXPECT_NE(log().find("status_code=503"), std::string::npos) << log();
    poll();
    EXPECT_TRUE(waitUntil([&] { return item(507) == mock().url(1); })) << log();
    EXPECT_FALSE(journalHas("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_EQ(log().find("time-out"), std::string::npos) << log();
    EXPECT_EQ(log().find("larger than the limit"), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Table, BridgeUnreadBodies,
    ::testing::Values(
        json { { "hang", true } }, json { { "size", (1 << 20) + 1 } }, json { { "chunked", 256L << 20 } }),
    [](const ::testing::TestParamInfo<json>& info) {
        return std::string(info.index == 0 ? "Endless"
                : info.index == 1          ? "LengthOverTheLimit"
                                           : "ChunkedEndless");
    });

// A poll expiry that waited behind a request shorter than the period (here
// about two thirds of it) makes no second poll: it fell due within a period
// of the poll's start.
TEST_F(BridgeHostile, APollExpiryDuringARequestShorterThanThePeriodMakesNoPoll)
{
    registered();
    setItem(511, "TelegraPollingInterval", "40000");
    // 20 s here, and a time-out of 30 s.
    startDaemon({ { "VESK_TIME_SCALE", "0.5" } });
    online();
    const std::string release = _root->dir() + "/release";
    // The poll starts after this.
    const auto fired = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(holdAPoll(release));
    const auto journal = bus().journal();
    const int beats = static_cast<int>(std::count(journal.begin(), journal.end(), "signal 610"));
    ASSERT_TRUE(bus().fireTimer(10, 2));
    ASSERT_TRUE(bus().fireTimer(10, 12345));
    std::this_thread::sleep_until(fired + std::chrono::seconds(13));
    std::ofstream(release).put('\n');
    ASSERT_TRUE(waitJournal("signal 610", beats + 1)) << log();
    settle();
    EXPECT_EQ(mock().records(kPoll).size(), 1u) << log();
    EXPECT_NE(log().find("within a period of the last poll"), std::string::npos) << log();
}

// A request path goes into the request line as it is: one with a blank or a
// control character anywhere is not sent, each alone (no case holds
// another); an ordinary one is.
TEST(BridgeRequestPaths, WithABlankOrAControlCharacterAreNotSent)
{
    TelegramMock::Serving plain;
    plain.plain = true;
    TelegramMock& service = TelegramMock::shared(plain);
    service.clear();
    const std::string base = service.url(0).substr(0, service.url(0).rfind("/ep0"));
    const struct {
        const char* name;
        std::string path;
        bool sent;
    } cases[] = {
        { "line feed", std::string("/ep0") + kPoll + "\nX-Injected:yes", false },
        { "carriage return", std::string("/ep0") + kPoll + "\rX-Injected:yes", false },
        { "blank", std::string("/ep0") + kPoll + " HTTP/1.0", false },
        { "tab", std::string("/ep0") + kPoll + "\tx", false },
        { "delete", std::string("/ep0") + kPoll + "\x7f", false },
        { "ordinary", std::string("/ep0") + kPoll + "?x=1", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeHttpClient::Exchange exchange;
        exchange.method = "POST";
        exchange.base = base;
        exchange.path = c.path;
        exchange.body = "[]";
        exchange.timeoutMillis = 30000;
        int status = 0;
        std::string body;
        std::string error;
        const size_t before = service.records().size();
        EXPECT_EQ(BridgeHttpClient::send(exchange, status, body, error), c.sent) << error;
        if (c.sent) {
            EXPECT_TRUE(waitUntil([&] { return service.records().size() == before + 1; })) << error;
        } else {
            EXPECT_EQ(error, "the request path holds a blank or a control character");
            EXPECT_EQ(service.records().size(), before);
        }
    }
    EXPECT_FALSE(anyRequestHasHeader(service, "X-Injected"));
}
