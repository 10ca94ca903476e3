// Every kind of exchange of veskSocialMedia with the service, over https and
// plain http, the service's replies sent with a Content-Length or chunked:
// the bridge reads them alike; and endpoints at an IPv6 address.
#include "BridgeEntries.h"
#include "BridgeFixture.h"

#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

using nlohmann::json;
using namespace BridgeEntries;

namespace {

std::string b64(const std::string& text)
{
    return veskEncry::base64Encode(text);
}

json code(int value, const std::string& name)
{
    return { { "returnCode", value }, { "returnCodeName", name } };
}

// pollSwitchesRelay1 starts item 604 with this text and expects the other one after the poll. The
// comparison is byte for byte, so even a change of spacing in the stored JSON would fail it.
const std::string kRelay1Off = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
const std::string kRelay1On = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";

// Declared ahead so that ExchangeCase can hold a pointer to one of its member functions.
class BridgeExchanges;

struct ExchangeCase {
    const char* name;
    void (BridgeExchanges::*run)();
};

// GoogleTest finds this through the argument's namespace and prints the name; without it a failing
// case would show the raw bytes of the struct.
void PrintTo(const ExchangeCase& exchange, std::ostream* out)
{
    *out << exchange.name;
}

// The parameter holds the exchange, then true for plain http, then true for chunked replies. For
// example, Report with true and false runs report() over http with a Content-Length. The exchanges
// are public because the table outside the class takes their addresses.
class BridgeExchanges : public BridgeFixture,
                        public ::testing::WithParamInterface<std::tuple<ExchangeCase, bool, bool>> {
public:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        useService(
            TelegramMock::shared(TelegramMock::Serving { std::get<1>(GetParam()), std::get<2>(GetParam()) }));
    }

    // The one exchange that starts without registered(): the bridge has to obtain its
    // authentication from the service, and item 504 must end up equal to what the mock holds.
    void registration()
    {
        startDaemon();
        online();
        setItem(501, "TelegramTokenRegister",
            json({ { "userId", "4242" }, { "telegramToken", kBotToken }, { "email", "o@example.test" } })
                .dump());
        // The request is already in item 501 when the signal goes out, so whatever acts on the
        // signal finds it there.
        _items->setSignal(1101);
        fire(10);
        ASSERT_TRUE(waitUntil([&] { return item(211) == "true"; }, std::chrono::seconds(30))) << log();
        EXPECT_EQ(item(504), service().state()["authen"].get<std::string>());
        EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0001"));
    }

    void bearerToken()
    {
        // The wait below proves something only if item 503 starts out empty, hence the false;
        // exchanges that need a token from the start call registered() without it.
        registered(false);
        startDaemon();
        online();
        fire(1);
        ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(30))) << log();
        EXPECT_EQ(item(503), service().state()["tokens"].back().get<std::string>());
    }

    // Sends the same item and signal as registration(), but from a bridge that is already
    // registered. The outcome is then another journal message and a further user, 5151, both in
    // item 505 and in the mock's state.
    void userAssociation()
    {
        registered();
        startDaemon();
        online();
        setItem(501, "TelegramTokenRegister",
            json({ { "userId", "5151" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
        _items->setSignal(1101);
        fire(10);
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0005")) << log();
        EXPECT_TRUE(waitUntil([&] { return item(505).find("5151") != std::string::npos; })) << item(505);
        EXPECT_NE(service().state()["users"].dump().find("5151"), std::string::npos);
    }

    void notification()
    {
        registered();
        // Item 515 is the one that telegramPerDay sets in configuration(). A limit of 5 leaves
        // room for the single message that item 516 counts.
        setItem(515, "maxTelegram", "5");
        startDaemon();
        online();
        _items->getSocialMediaInfoStore()->setRequest102(b64("the door opened"));
        _items->setSignal(1104);
        // Counted once the service took it.
        ASSERT_TRUE(waitUntil([&] { return item(516) == "1"; }, std::chrono::seconds(30))) << log();
        const auto polls = service().records(kPoll);
        // The notification travels inside a poll request, though the test never calls poll()
        // itself. Exactly one is expected, so a message sent twice fails here.
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_NE(findEntry(entries(polls[0]), "jsonNotifications"), nullptr) << polls[0];
    }

    void report()
    {
        registered();
        setItem(515, "maxTelegram", "5");
        // The name of the readings file starts with the local year and month, such as
        // 2024_03_BME280.csv. "%Y_%m" gives seven characters, well within the buffer.
        char month[16];
        const time_t now = time(nullptr);
        struct tm local = {};
        localtime_r(&now, &local);
        strftime(month, sizeof month, "%Y_%m", &local);
        // The file is in place before the daemon starts, and its one row is stamped a minute ago
        // so that the report has a recent reading.
        _root->writeFile(std::string("/opt/vesk/collect/") + month + "_BME280.csv",
            "Epoch,t,h\n" + std::to_string(now - 60) + ",21.5,40\n");
        startDaemon();
        online();
        _items->requestReportTelegram(b64(R"({"reportFormat":"2","day":"2","SensorType":""})"));
        ASSERT_TRUE(waitUntil([&] { return item(516) == "1"; }, std::chrono::seconds(30))) << log();
        const auto polls = service().records(kPoll);
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_NE(findEntry(entries(polls[0]), "jsonReportExcel"), nullptr) << polls[0];
    }

    // Works in two steps whose order matters: the poll's reply announces the id cfg-9, then
    // fire(8) brings in the entries set as "configures". Their telegramPerDay of 7 lands in item
    // 515 and their id in item 512.
    void configuration()
    {
        registered();
        startDaemon();
        online();
        service().setState({ { "authen", kAuthen }, { "tokens", { kBearer } },
            { "configures",
                json::array({ entry("returnCode", "int", "1"), entry("telegramPerDay", "int", "7"),
                    entry("jsonConfigIdDevice", "string", "cfg-9") }) } });
        // A script maps a path to the replies given there, one after another.
        service().script({ { std::string("/ep0") + kPoll,
            { { { "body", json::array({ entry("jsonConfigIdDevice", "string", "cfg-9") }) } } } } });
        poll();
        fire(8);
        ASSERT_TRUE(waitUntil([&] { return item(515) == "7"; }, std::chrono::seconds(30))) << log();
        EXPECT_TRUE(waitUntil([&] { return item(512) == "cfg-9"; })) << log();
    }

    void pollSwitchesRelay1()
    {
        registered();
        setItem(604, "buttons", kRelay1Off);
        // The reply's jsonTimestamp, 1700000100, is 100 later than this value, so its buttons are
        // newer than the stored ones.
        setItem(603, "lastUpdate", "1700000000");
        startDaemon();
        online();
        service().script({ { std::string("/ep0") + kPoll,
            { { { "body",
                json::array({ entry("jsonTimestamp", "int", "1700000100"),
                    entry("jsonButtons", "base64/json", b64(kRelay1On)) }) } } } } });
        poll();
        ASSERT_TRUE(waitJournal("signal 11")) << log();
        // Read once, without a wait: this relies on the item being written before signal 11
        // reaches the journal.
        EXPECT_EQ(item(604), kRelay1On);
    }

    // A run of 500s with a body: counted, each with its message; the fifth
    // moves to the next endpoint.
    void failsOverAtTheFifth500()
    {
        registered();
        startDaemon();
        online();
        const json failure = { { "status", 500 }, { "body", code(500, "Internal error") } };
        // Five failures are scripted for the first endpoint and none for the second, so the sixth
        // poll can succeed only by moving on.
        service().script({ { std::string("/ep0") + kPoll,
            json::array({ failure, failure, failure, failure, failure }) } });
        for (int i = 0; i < 5; ++i)
            poll();
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_http_server_001", 5)) << log();
        EXPECT_TRUE(waitUntil([&] { return item(507) == service().url(1); })) << log();
        poll();
        const auto polls = service().records(kPoll);
        ASSERT_EQ(polls.size(), 6u);
        // Indexes start at 0: polls[4] is the fifth failure, still at ep0, and polls[5] is the
        // first request to ep1. A move one failure too early or too late breaks one of the two
        // checks.
        EXPECT_EQ(polls[4]["path"], std::string("/ep0") + kPoll);
        EXPECT_EQ(polls[5]["path"], std::string("/ep1") + kPoll);
        EXPECT_FALSE(journalHas("priority 10 1 TextId_bot_0003")) << log();
    }

    // After a 503 the next failure moves on at once.
    void failsOverAfter503AndOneFailure()
    {
        registered();
        startDaemon();
        online();
        // The second failure is a 404 rather than another 503, so each has a journal line of its
        // own to wait for. The 503 alone must not move the bridge: polls[1] still goes to ep0, and
        // polls[2] is the first at ep1.
        service().script({ { std::string("/ep0") + kPoll,
            { { { "status", 503 }, { "body", code(503, "Unavailable") } },
                { { "status", 404 }, { "body", code(404, "Not found") } } } } });
        poll();
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_http_server_001")) << log();
        poll();
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_http_code_404")) << log();
        EXPECT_TRUE(waitUntil([&] { return item(507) == service().url(1); })) << log();
        poll();
        const auto polls = service().records(kPoll);
        ASSERT_EQ(polls.size(), 3u);
        EXPECT_EQ(polls[1]["path"], std::string("/ep0") + kPoll);
        EXPECT_EQ(polls[2]["path"], std::string("/ep1") + kPoll);
        EXPECT_FALSE(journalHas("priority 10 1 TextId_bot_0003")) << log();
    }
};

// An exchange runs only if it has a row here. Each row is combined with two schemes and two ways
// of sending replies, so these nine rows give 36 tests.
const ExchangeCase kExchanges[] = {
    { "Registration", &BridgeExchanges::registration },
    { "BearerToken", &BridgeExchanges::bearerToken },
    { "UserAssociation", &BridgeExchanges::userAssociation },
    { "Notification", &BridgeExchanges::notification },
    { "Report", &BridgeExchanges::report },
    { "Configuration", &BridgeExchanges::configuration },
    { "PollSwitchesRelay1", &BridgeExchanges::pollSwitchesRelay1 },
    { "FailsOverAtTheFifth500", &BridgeExchanges::failsOverAtTheFifth500 },
    { "FailsOverAfter503AndOneFailure", &BridgeExchanges::failsOverAfter503AndOneFailure },
};

} // namespace

TEST_P(BridgeExchanges, AreReadAlikeWhateverTheScheme)
{
    (this->*std::get<0>(GetParam()).run)();
    // A failed ASSERT inside the exchange returns only from that member function, so these checks
    // run even then.
    EXPECT_TRUE(noProblems(service().records())) << json(service().records()).dump();
    // The service is at an address: no server name in the handshake.
    for (const json& record : service().records())
        EXPECT_TRUE(record["sni"].is_null()) << record;
}

INSTANTIATE_TEST_SUITE_P(Table, BridgeExchanges,
    ::testing::Combine(::testing::ValuesIn(kExchanges), ::testing::Bool(), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ExchangeCase, bool, bool>>& info) {
        // GoogleTest wants unique names made of letters, digits and underscores. Report with false
        // and true becomes Report_Https_Chunked.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Http" : "_Https")
            + (std::get<2>(info.param) ? "_Chunked" : "_Length");
    });

namespace {

// True when this machine has the IPv6 loopback address.
bool hasIpv6Loopback()
{
    // A socket of this family can often be created even where the loopback address is not
    // configured, so success here is not enough and a bind is tried too.
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The port stays 0, which lets the system pick a free one; a port already in use therefore
    // cannot be mistaken for a missing address.
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// The parameter is true for plain http and false for https.
class BridgeAtAnIpv6Address : public BridgeFixture, public ::testing::WithParamInterface<bool> { };

} // namespace

// Endpoint URLs with an IPv6 literal ("http://[::1]:PORT/ep0") reach the
// service, over either scheme.
TEST_P(BridgeAtAnIpv6Address, ReachesTheService)
{
    // Comes before the mock is requested, since that one has to listen on the IPv6 address.
    if (!hasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    TelegramMock& service = TelegramMock::shared(TelegramMock::Serving { GetParam(), false, true });
    useService(service);
    registered(false);
    setItem(604, "buttons", kRelay1Off);
    setItem(603, "lastUpdate", "1700000000");
    service.script({ { std::string("/ep0") + kPoll,
        { { { "body",
            json::array({ entry("jsonTimestamp", "int", "1700000100"),
                entry("jsonButtons", "base64/json", b64(kRelay1On)) }) } } } } });
    startDaemon();
    online();
    fire(1);
    // The poll needs the bearer token, so it has to wait until fire(1) has brought one.
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(30))) << log();
    poll();
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), kRelay1On);
    // The Host header names the address in brackets, with the port.
    const std::string url = service.url(0);
    const std::string authority = url.substr(url.find("://") + 3, url.rfind("/ep0") - url.find("://") - 3);
    ASSERT_EQ(authority.rfind("[::1]:", 0), 0u) << url;
    for (const json& record : service.records()) {
        EXPECT_EQ(record["headers"].value("Host", ""), authority) << record;
        // TLS server name indication carries host names only, not address literals, so this stays
        // null over https as well.
        EXPECT_TRUE(record["sni"].is_null()) << record;
    }
    EXPECT_TRUE(noProblems(service.records()));
}

INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeAtAnIpv6Address, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Http" : "Https"); });

namespace {

class BridgeAtAName : public BridgeFixture, public ::testing::WithParamInterface<bool> { };

} // namespace

// Endpoint URLs that name the host ("https://localhost:PORT/ep0") reach the
// service; over https the handshake names it, and the certificate is checked
// for that name.
TEST_P(BridgeAtAName, ReachesTheServiceAndNamesItInTheHandshake)
{
    // Set by field name, so the settings not mentioned here keep their defaults.
    TelegramMock::Serving serving;
    serving.plain = GetParam();
    serving.byName = true;
    TelegramMock& service = TelegramMock::shared(serving);
    useService(service);
    registered(false);
    // A time-out of 12 s, which holds on a busy machine.
    startDaemon({ { "VESK_TIME_SCALE", "0.2" } });
    online();
    fire(1);
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(30))) << log();
    poll();
    const auto records = service.records();
    // One request for the token and one poll; a retry of either would show up as a third record.
    ASSERT_EQ(records.size(), 2u);
    const std::string url = service.url(0);
    for (const json& record : records) {
        EXPECT_EQ(record["headers"].value("Host", ""),
            url.substr(url.find("://") + 3, url.rfind("/ep0") - url.find("://") - 3));
        // Plain http has no handshake and so no server name. Over https the name comes without the
        // port, unlike the Host header, which has both.
        if (GetParam())
            EXPECT_TRUE(record["sni"].is_null()) << record;
        else
            EXPECT_EQ(record["sni"], "localhost") << record;
    }
    EXPECT_TRUE(noProblems(records));
}

// As for the IPv6 tests, true stands for plain http; the function turns it into a readable test
// name.
INSTANTIATE_TEST_SUITE_P(HttpsOrHttp, BridgeAtAName, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Http" : "Https"); });
