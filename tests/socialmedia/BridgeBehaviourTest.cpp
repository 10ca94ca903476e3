// veskSocialMedia against the Telegram mock: the hub's removal, dropped and
// replaced bearer tokens, the timers that resend, the limits with their
// notices and edges, web hook data, and the endpoint failover past an empty
// URL.
#include "BridgeEntries.h"
#include "BridgeFixture.h"

#include "central/GpioInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <ctime>
#include <fstream>

using nlohmann::json;
using namespace BridgeEntries;

namespace {

constexpr std::chrono::seconds kWait(30);

std::string b64(const std::string& text)
{
    return veskEncry::base64Encode(text);
}

json code(int value, const std::string& name = "Ok")
{
    return { { "returnCode", value }, { "returnCodeName", name } };
}

class BridgeBehaviour : public BridgeFixture {
protected:
    // How many notices with the text of textId the hub's list holds.
    int notices(const std::string& textId, const std::string& english)
    {
        std::string expected = english;
        _items->getTextIdBase64(textId, expected);
        json list = json::parse(item(852), nullptr, false);
        int count = 0;
        if (list.is_array())
            for (const json& element : list)
                if (element.value("message", "") == expected)
                    ++count;
        return count;
    }

    // The poll requests that carry a Telegram notification.
    static std::vector<json> notifications()
    {
        std::vector<json> list;
        for (const json& record : mock().records(kPoll))
            if (findEntry(entries(record), "jsonNotifications"))
                list.push_back(record);
        return list;
    }

    void notify(const std::string& message)
    {
        _items->getSocialMediaInfoStore()->setRequest102(b64(message));
        _items->setSignal(1104);
    }

    // The last poll request and its entries.
    static json lastPollRecord()
    {
        auto polls = mock().records(kPoll);
        return polls.empty() ? json::object() : polls.back();
    }
    static json lastPoll() { return entries(lastPollRecord()); }
};

} // namespace

TEST_F(BridgeBehaviour, RemovingTheOwnerUnregistersTheHub)
{
    registered();
    const std::string users
        = R"([{"userId":"u1","name":"a","role":"OWNER"},{"userId":"u2","name":"b","role":"User"}])";
    setItem(505, "TelegramTokenList", users);
    setItem(512, "TelegramConfigId", "cfg-1");
    setItem(515, "maxTelegram", "5");
    setItem(520, "maxWeather", "4");
    _items->getSystemInfoStore()->setDeviceRegister(true);
    mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } }, { "users", json::parse(users) } });
    startDaemon();
    online();
    setItem(502, "TelegramTokenUnregister", "u1");
    _items->setSignal(1100);
    fire(10);
    ASSERT_TRUE(waitRequests("/device/unregister", 1)) << log();
    ASSERT_TRUE(waitUntil([&] { return item(211) == "false"; }, kWait)) << log();
    EXPECT_EQ(item(503), "");
    EXPECT_EQ(item(504), "");
    EXPECT_EQ(item(505), "[]");
    EXPECT_EQ(item(512), "");
    EXPECT_EQ(item(515), "0");
    EXPECT_EQ(item(520), "0");
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0002"));
    EXPECT_TRUE(waitUntil(
        [&] { return notices("TextId_notify_011", "Deleted the device on Telegram successfully") == 1; },
        kWait))
        << item(852);
    auto records = mock().records("/device/unregister");
    EXPECT_TRUE(noProblems(records)) << records[0];
    EXPECT_EQ(records[0]["headers"]["telegramId"], "u1");
    EXPECT_TRUE(mock().records("/device/oauth/removeUser").empty());
}

// A call answered with return code 3 drops the bearer token; the monitor
// timer then fetches a new one (and fetches none while a token is held).
struct TokenDropCase {
    const char* name;
    const char* path;
    const char* role; // of user "u1" in item 505; empty: not listed
    int signal; // 1101 association, 1100 removal, 0 the configuration poll
};

void PrintTo(const TokenDropCase& c, std::ostream* out)
{
    *out << c.name;
}

class BridgeTokenDrop : public BridgeBehaviour, public ::testing::WithParamInterface<TokenDropCase> { };

TEST_P(BridgeTokenDrop, ReturnCode3DropsTheTokenAndTimer4FetchesANewOne)
{
    const TokenDropCase& c = GetParam();
    registered();
    if (*c.role) {
        const json users = json::array({ { { "userId", "u1" }, { "name", "a" }, { "role", c.role } } });
        setItem(505, "TelegramTokenList", users.dump());
        mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } }, { "users", users } });
    }
    startDaemon();
    online();
    fire(4); // a token is held: nothing to fetch
    const json refusal
        = c.signal == 0 ? json::array({ entry("returnCode", "int", "3") }) : code(3, "Invalid token");
    json script = { { std::string("/ep0") + c.path, { { { "body", refusal } } } } };
    if (c.signal == 1101) {
        setItem(501, "TelegramTokenRegister",
            json({ { "userId", "u1" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
    } else if (c.signal == 1100) {
        setItem(502, "TelegramTokenUnregister", "u1");
    } else {
        script[std::string("/ep0") + kPoll]
            = { { { "body", json::array({ entry("jsonConfigIdDevice", "string", "cfg-9") }) } } };
    }
    mock().script(script);
    if (c.signal != 0) {
        _items->setSignal(c.signal);
        fire(10);
    } else {
        poll();
        fire(8);
    }
    ASSERT_TRUE(waitRequests(c.path, 1)) << log();
    ASSERT_TRUE(waitUntil([&] { return item(503).empty(); }, kWait)) << log();
    // A scripted reply still changes the mock's state (the removal of the hub
    // forgets its registration): the hub is registered there again.
    mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } } });
    fire(4);
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, kWait)) << log();
    EXPECT_EQ(item(503), mock().state()["tokens"].back().get<std::string>());
    EXPECT_EQ(mock().records("/device/getBearerToken").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, BridgeTokenDrop,
    ::testing::Values(TokenDropCase { "add", "/device/oauth/addUser", "", 1101 },
        TokenDropCase { "remove", "/device/oauth/removeUser", "User", 1100 },
        TokenDropCase { "unregister", "/device/unregister", "Owner", 1100 },
        TokenDropCase { "configuration", "/device/oauth/getConfigures", "", 0 }),
    [](const ::testing::TestParamInfo<TokenDropCase>& info) { return std::string(info.param.name); });

TEST_F(BridgeBehaviour, AFetchedTokenReplacesTheOldOne)
{
    registered();
    startDaemon();
    online();
    poll();
    fire(1);
    ASSERT_TRUE(waitUntil([&] { return item(503) != kBearer; }, kWait)) << log();
    poll();
    EXPECT_EQ(lastPollRecord()["headers"]["bearerToken"], mock().state()["tokens"].back());
    EXPECT_TRUE(noProblems(mock().records())) << lastPollRecord();
}

TEST_F(BridgeBehaviour, BearerTokenHashesWithTheStoredDivisor)
{
    registered(false);
    setItem(216, "unix_timer_devisor", "7200");
    mock().setState({ { "authen", kAuthen }, { "divisor", 7200 } });
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, kWait)) << log();
    auto records = mock().records("/device/getBearerToken");
    EXPECT_EQ(records[0]["headers"]["syncUnixTimeDivisor"], "7200");
    EXPECT_TRUE(noProblems(records)) << records[0];
}

TEST_F(BridgeBehaviour, ATokenOfFewerThan32CharactersIsRefused)
{
    registered(false);
    const std::string token32(32, 'k');
    const std::string token31(31, 'j');
    mock().script({ { "/ep0/device/getBearerToken",
                        { { { "body", code(1, token32) } }, { { "body", code(1, token31) } } } },
        // The scripted tokens are not the mock's own.
        { std::string("/ep0") + kPoll, { { { "body", json::array() } } } } });
    _secrets.push_back(token32);
    _secrets.push_back(token31);
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitUntil([&] { return item(503) == token32; }, kWait)) << log();
    fire(1);
    poll(); // after the second token's reply
    EXPECT_EQ(mock().records("/device/getBearerToken").size(), 2u);
    EXPECT_EQ(item(503), token32);
    EXPECT_EQ(lastPollRecord()["headers"]["bearerToken"], token32);
}

TEST_F(BridgeBehaviour, Status401KeepsTheToken)
{
    registered();
    mock().script({ { std::string("/ep0") + kPoll, { { { "status", 401 } } } } });
    startDaemon();
    online();
    poll();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_http_code_401")) << log();
    poll();
    EXPECT_EQ(item(503), kBearer);
    EXPECT_EQ(lastPollRecord()["headers"]["bearerToken"], kBearer);
}

TEST_F(BridgeBehaviour, Timer6SendsTheSensorsAgain)
{
    registered();
    startDaemon();
    online();
    // The sensor snapshot settles within a few polls.
    for (int i = 0; i < 10; ++i) {
        poll();
        if (!findEntry(lastPoll(), "jsonSensors"))
            break;
    }
    ASSERT_EQ(findEntry(lastPoll(), "jsonSensors"), nullptr) << lastPoll();
    fire(6);
    poll();
    EXPECT_NE(findEntry(lastPoll(), "jsonSensors"), nullptr) << lastPoll();
}

// A poll request that fails forgets what was sent last: the next poll carries
// the buttons and the sensors again.
TEST_F(BridgeBehaviour, AFailedPollSendsEverythingAgain)
{
    registered();
    startDaemon();
    online();
    for (const json& failure : { json { { "status", 500 } }, json { { "drop", true } } }) {
        SCOPED_TRACE(failure.dump());
        // The sensor snapshot settles within a few polls.
        for (int i = 0; i < 10; ++i) {
            poll();
            if (!findEntry(lastPoll(), "jsonSensors"))
                break;
        }
        ASSERT_EQ(findEntry(lastPoll(), "jsonSensors"), nullptr) << lastPoll();
        ASSERT_EQ(findEntry(lastPoll(), "jsonButtons"), nullptr) << lastPoll();
        startCase({ { std::string("/ep0") + kPoll, json::array({ failure }) } });
        poll();
        poll();
        EXPECT_NE(findEntry(lastPoll(), "jsonButtons"), nullptr) << lastPoll();
        EXPECT_NE(findEntry(lastPoll(), "jsonSensors"), nullptr) << lastPoll();
    }
}

// Signals 7, 12 and 13 push the poll timer back and poll at once with the
// buttons, which the next poll sends again.
TEST_F(BridgeBehaviour, SignalsForceAPollWithTheButtons)
{
    registered();
    startDaemon();
    online();
    poll();
    for (int signal : { 7, 12, 13 }) {
        SCOPED_TRACE(signal);
        poll();
        ASSERT_EQ(findEntry(lastPoll(), "jsonButtons"), nullptr) << lastPoll();
        const size_t before = mock().records(kPoll).size();
        _items->setSignal(signal);
        ASSERT_TRUE(waitRequests(kPoll, before + 1)) << log();
        EXPECT_NE(findEntry(lastPoll(), "jsonButtons"), nullptr) << lastPoll();
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& timer : bus().listTimers())
                    if (std::get<0>(timer) == 10 && std::get<1>(timer) == 2)
                        return std::get<3>(timer) == 30003;
                return false;
            },
            kWait));
        poll();
        EXPECT_NE(findEntry(lastPoll(), "jsonButtons"), nullptr) << lastPoll();
    }
}

TEST_F(BridgeBehaviour, ANotificationAtTheDailyMaximumIsDroppedWithANotice)
{
    registered();
    SocialMediaInfoStore* social = _items->getSocialMediaInfoStore();
    social->setMaxTelegram(2);
    social->incrementTelegramCount();
    social->incrementTelegramCount();
    startDaemon();
    online();
    notify("over the allowance");
    const std::string english = "The maximum number of requests of per day for Telegram";
    ASSERT_TRUE(waitUntil(
        [&] { return notices("TextId_notify_107", english) > 0 || !notifications().empty(); }, kWait))
        << log();
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(notices("TextId_notify_107", english), 1);
    int count = 0;
    social->getTelegramCount(count);
    EXPECT_EQ(count, 2);
}

// A notification comes back to the spacing check at least six seconds after
// the last one was sent: within 30 s it is queued with one notice. A round
// that took longer than 30 s cannot tell and runs again with a new daemon.
TEST_F(BridgeBehaviour, NotificationsCloserThan30SecondsAreSpaced)
{
    registered();
    setItem(515, "maxTelegram", "10");
    const std::string english = "Telegram message is rate limiting in 30 seconds";
    bool told = false;
    for (int round = 0; round < 3 && !told; ++round) {
        restartDaemon();
        online();
        const time_t start = time(nullptr);
        notify("first");
        ASSERT_TRUE(waitUntil([&] { return notifications().size() == 1; }, kWait)) << log();
        const time_t sent = time(nullptr);
        ASSERT_TRUE(waitUntil([&] { return time(nullptr) >= sent + 6; }, kWait));
        notify("second");
        ASSERT_TRUE(waitUntil(
            [&] { return notices("TextId_notify_404", english) > 0 || notifications().size() > 1; }, kWait))
            << log();
        if (time(nullptr) - start > 30)
            continue;
        told = true;
        EXPECT_EQ(notifications().size(), 1u);
        EXPECT_EQ(notices("TextId_notify_404", english), 1);
    }
    EXPECT_TRUE(told) << "every round took longer than 30 s";
}

TEST_F(BridgeBehaviour, WeatherRequestsAtTheLimitGiveOneNotice)
{
    registered();
    SocialMediaInfoStore* social = _items->getSocialMediaInfoStore();
    social->setMaxWeather(1);
    social->incrementWeatherCount();
    startDaemon();
    online();
    const std::string english = "The maximum number of requests of per day for Weather forecast";
    _items->requestWeatherForcast(3);
    ASSERT_TRUE(waitUntil([&] { return notices("TextId_notify_108", english) == 1; }, kWait)) << log();
    _items->signalRequestWeatherForcastGPS();
    settle();
    EXPECT_EQ(notices("TextId_notify_108", english), 1);
    // Allowed again: the request empties the weather file (signal 1121).
    social->setMaxWeather(2);
    _items->requestWeatherForcast(3);
    ASSERT_TRUE(waitJournal("signal 1121")) << log();
    // The allowance stretch ended: the next refusal is told again.
    social->setMaxWeather(1);
    _items->signalRequestWeatherForcastGPS();
    EXPECT_TRUE(waitUntil([&] { return notices("TextId_notify_108", english) == 2; }, kWait)) << log();
    auto journal = bus().journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "signal 1121"), 1);
}

TEST_F(BridgeBehaviour, APollReplyWithTheCurrentStampIsNotApplied)
{
    registered();
    const std::string off = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
    const std::string on = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";
    const std::string sensorOn = R"([{"group":1,"id":2,"text":"","type":"checkBox","value":["true"]}])";
    setItem(604, "buttons", off);
    setItem(603, "lastUpdate", "1700000000");
    auto reply = [&](const char* stamp) {
        return json { { "body",
            json::array({ entry("jsonTimestamp", "int", stamp), entry("jsonButtons", "base64/json", b64(on)),
                entry("jsonHttpdConfig", "base64/json", b64(sensorOn)) }) } };
    };
    mock().script(
        { { std::string("/ep0") + kPoll, { reply("1700000000"), { { "body", json::array() } } } } });
    startDaemon();
    online();
    poll();
    poll(); // the first reply was handled before it
    EXPECT_EQ(item(604), off);
    EXPECT_NE(item(600), "true");
    EXPECT_EQ(item(603), "1700000000");
    EXPECT_FALSE(journalHas("signal 11"));
    // One second newer: applied.
    mock().script({ { std::string("/ep0") + kPoll, { reply("1700000001") } } });
    poll();
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), on);
    EXPECT_TRUE(waitUntil([&] { return item(600) == "true"; }, kWait));
    EXPECT_EQ(item(603), "1700000001");
}

// The service answers with every button, the owner's change among them: a
// relay switched on the hub while the reply was on its way keeps its state.
TEST_F(BridgeBehaviour, APollReplyChangesOnlyTheButtonsTheOwnerChanged)
{
    registered();
    auto list = [](const char* relay1, const char* relay2) {
        return std::string(R"([{"group":0,"id":0,"text":"1","type":"button","value":[")") + relay1
            + R"("]},{"group":1,"id":1,"text":"2","type":"button","value":[")" + relay2 + R"("]}])";
    };
    setItem(604, "buttons", list("false", "false"));
    setItem(603, "lastUpdate", "1700000000");
    startDaemon();
    online();
    const std::string release = _root->path("/release-poll");
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "until", release },
            { "body",
                json::array({ entry("jsonTimestamp", "int", "1700000001"),
                    entry("jsonButtons", "base64/json", b64(list("false", "true"))) }) } } } } });
    poll();
    setItem(604, "buttons", list("true", "false")); // the board's button 1
    std::ofstream(release).put('\n');
    ASSERT_TRUE(waitJournal("signal 11")) << log();
    EXPECT_EQ(item(604), list("true", "true"));
}

TEST_F(BridgeBehaviour, WebHooksCarryTheButtonsOrTheFarmingData)
{
    registered();
    setItem(681, "webhook", "true");
    const std::string buttons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]}])";
    setItem(604, "buttons", buttons);
    GpioInfoStore* gpio = _items->getGpioInfoStore();
    _items->getSystemInfoStore()->setDeviceName("Greenhouse");
    gpio->setAgrName("Tomatoes");
    // Two days and two hours before today's local midnight: the third day.
    const time_t now = time(nullptr);
    struct tm midnight = {};
    localtime_r(&now, &midnight);
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    const long start = static_cast<long>(mktime(&midnight)) - 2 * 86400 - 7200;
    gpio->setAgrStarting(start);
    gpio->setAgrEnding(start + 90 * 86400);
    startDaemon();
    online();
    struct Case {
        const char* request;
        const char* name;
    } cases[] = { { R"({"type":1})", "jsonSwitchs" }, { R"({"Type":2})", "jsonFarming" },
        { R"({"TYPE":"3"})", "jsonFarming" } };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const long before = static_cast<long>(time(nullptr));
        _items->getSocialMediaInfoStore()->requestWebHook(b64(c.request));
        ASSERT_TRUE(waitRequests("/device/oauth/webHook", ++n)) << log();
        const long after = static_cast<long>(time(nullptr));
        const json sent = entries(mock().records("/device/oauth/webHook").back());
        ASSERT_EQ(sent.size(), 2u) << sent;
        EXPECT_EQ(sent[0]["name"], "jsonWebHook");
        EXPECT_EQ(sent[0]["value"], b64(c.request));
        EXPECT_EQ(sent[1]["name"], c.name);
        const json data
            = json::parse(veskEncry::base64Decode(sent[1]["value"].get<std::string>()), nullptr, false);
        if (std::string(c.name) == "jsonSwitchs") {
            EXPECT_EQ(data, json::parse(buttons));
            continue;
        }
        EXPECT_EQ(data["deviceID"], kHardwareId);
        EXPECT_EQ(data["deviceName"], "Greenhouse");
        EXPECT_EQ(data["agriName"], "Tomatoes");
        EXPECT_EQ(data["agriStartEpoch"], std::to_string(start));
        EXPECT_EQ(data["agriEndEpoch"], std::to_string(start + 90 * 86400));
        const long current = std::stol(data.value("agriCurrentEpoch", "0"));
        EXPECT_TRUE(current >= before && current <= after) << data;
        // A run across midnight sees the fourth day.
        EXPECT_TRUE(data["agriDateOfPlaining"] == "3" || data["agriDateOfPlaining"] == "4") << data;
    }
    EXPECT_TRUE(noProblems(mock().records()));
}

// With no endpoint URL the requests fail, and five of them load the next
// endpoint: the hub is not stuck on an empty URL.
TEST_F(BridgeBehaviour, FailsOverFromAnEmptyUrl)
{
    registered();
    setItem(508, "TelegramUrl", "");
    startDaemon();
    online();
    for (int n = 1; n <= 5; ++n) {
        fire(2);
        ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003", n)) << log();
    }
    poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0]["path"], std::string("/ep1") + kPoll);
    EXPECT_EQ(item(507), mock().url(1));
}

// An empty endpoint item is passed over: the current endpoint stays until
// five more failures load the next one.
TEST_F(BridgeBehaviour, FailoverPassesAnEmptyEndpointItem)
{
    registered();
    setItem(509, "TelegramUrl01", "");
    json failures = json::array();
    for (int i = 0; i < 10; ++i)
        failures.push_back({ { "status", 500 } });
    mock().script({ { std::string("/ep0") + kPoll, failures } });
    startDaemon();
    online();
    for (int i = 0; i < 11; ++i)
        poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(polls[i]["path"], std::string("/ep0") + kPoll) << i;
    EXPECT_EQ(polls[10]["path"], std::string("/ep2") + kPoll);
    EXPECT_EQ(item(507), mock().url(2));
}

// Four failures and a success start the count again: four more failures
// keep the endpoint, the fifth in a row moves to the next.
TEST_F(BridgeBehaviour, ASuccessAfterFourFailuresKeepsTheEndpoint)
{
    registered();
    const json failure = { { "status", 500 } };
    json replies = json::array({ failure, failure, failure, failure, { { "body", json::array() } } });
    for (int i = 0; i < 5; ++i)
        replies.push_back(failure);
    mock().script({ { std::string("/ep0") + kPoll, replies } });
    // Polls 5 s apart; the time-out (12 s here) holds on a busy machine.
    setItem(511, "TelegraPollingInterval", "5000");
    startDaemon({ { "VESK_TIME_SCALE", "0.2" } });
    online();
    for (int i = 0; i < 11; ++i)
        poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(polls[i]["path"], std::string("/ep0") + kPoll) << i;
    EXPECT_EQ(polls[10]["path"], std::string("/ep1") + kPoll);
    EXPECT_EQ(item(507), mock().url(1));
}

// The network fingerprint and the private address, known when the network
// came up, go with the first poll the service answers with entries, and never
// again; the location goes with the next poll after it changed, once.
TEST_F(BridgeBehaviour, NetworkAndLocationAreSentOnce)
{
    registered();
    setItem(402, "privateIp4", "192.168.7.20");
    setItem(403, "publicIp4", "203.0.113.9");
    ASSERT_EQ(_items->setWifi("home-net", "pass-phrase-1"), 0);
    const std::string gps = b64(R"({"lat":48.2,"lng":16.37})");
    setItem(710, "gps", gps);
    // A return-code reply is no entry array: the values go again.
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "body", { { "returnCode", 1 }, { "returnCodeName", "Ok" } } } } } } });
    setItem(511, "TelegraPollingInterval", "5000");
    startDaemon({ { "VESK_TIME_SCALE", "0.2" } });
    online();
    _items->setSignal(505);
    settle();
    for (int i = 0; i < 3; ++i)
        poll();
    std::string fingerprint;
    veskEncry::md5Hex(std::string("203.0.113.9") + "home-net" + "pass-phrase-1", fingerprint);
    const auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const json sent = entries(polls[i]);
        const json* md5 = findEntry(sent, "md5Wifi");
        const json* address = findEntry(sent, "privateIpv4");
        const json* location = findEntry(sent, "jsonGPS");
        ASSERT_TRUE(md5 && address && location) << polls[i];
        EXPECT_EQ((*md5)["value"], fingerprint);
        EXPECT_EQ((*address)["value"], "192.168.7.20");
        EXPECT_EQ((*location)["value"], gps);
    }
    const json last = entries(polls[2]);
    EXPECT_EQ(findEntry(last, "md5Wifi"), nullptr) << polls[2];
    EXPECT_EQ(findEntry(last, "privateIpv4"), nullptr) << polls[2];
    EXPECT_EQ(findEntry(last, "jsonGPS"), nullptr) << polls[2];
    EXPECT_TRUE(noProblems(polls));
}

// A weather reply of one string tells the owner "Unable to geocode", in
// Telegram and on the hub, once until a reply of two or more strings came;
// one without strings changes nothing.
TEST_F(BridgeBehaviour, AFailedGeocodeIsToldOnceUntilWeatherArrives)
{
    registered();
    startDaemon();
    online();
    const struct {
        const char* name;
        const char* strings;
        bool told;
    } replies[] = {
        { "jsonWeatherGPS", R"(["No such place"])", true },
        { "jsonWeatherForecast", R"(["No such place"])", false },
        { "jsonWeatherGPS", "[]", false },
        { "jsonWeatherGPS", "not json", false },
        { "jsonWeatherGPS", R"(["No such place"])", false },
        { "jsonWeatherForecast", R"(["sunny","21"])", false },
        { "jsonWeatherGPS", R"(["No such place"])", true },
    };
    SocialMediaInfoStore* social = _items->getSocialMediaInfoStore();
    int told = 0;
    for (const auto& reply : replies) {
        SCOPED_TRACE(std::string(reply.name) + " " + reply.strings);
        startCase({ { std::string("/ep0") + kPoll,
            { { { "body", json::array({ entry(reply.name, "base64/json", b64(reply.strings)) }) } } } } });
        social->setRequest102("");
        poll();
        settle();
        told += reply.told ? 1 : 0;
        EXPECT_EQ(notices("TextId_notify_109", "Unable to geocode"), told);
        EXPECT_EQ(veskEncry::base64Decode(text(102)), reply.told ? "Unable to geocode" : "");
    }
    int count = 0;
    social->getWeatherCount(count);
    EXPECT_EQ(count, 1);
}

// A script the service sends again, by either entry, is not installed again:
// the owner is told "The same configuration", also after a refused one.
TEST_F(BridgeBehaviour, TheSameScriptAgainIsNotInstalledAndTheOwnerIsTold)
{
    registered();
    startDaemon();
    online();
    const std::string content = b64("setRelay(1, true)");
    const std::string framed = framedScript(content);
    const std::string forged = "0" + framed.substr(1);
    const std::string installed = "Updated the artificial intelligence  file from Telegram successfully";
    const std::string refused = "Could not update the artificial intelligence file from Telegram";
    const std::string same = "The same configuration";
    const struct {
        const char* name;
        std::string script;
        int installed, refused, same, signal15;
    } replies[] = {
        { "jsonInterpreter", framed, 1, 0, 0, 1 },
        { "jsonInterpreter", framed, 1, 0, 1, 1 },
        { "JsonMachineLearning", framed, 1, 0, 2, 1 },
        { "jsonInterpreter", forged, 1, 1, 2, 1 },
        { "JSONINTERPRETER", forged, 1, 1, 3, 1 },
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(std::string(reply.name) + " " + reply.script);
        startCase({ { std::string("/ep0") + kPoll,
            { { { "body", json::array({ entry(reply.name, "base64/json", reply.script) }) } } } } });
        _items->getSocialMediaInfoStore()->setRequest102("");
        poll();
        settle();
        EXPECT_EQ(notices("TextId_notify_104", installed), reply.installed);
        EXPECT_EQ(notices("TextId_notify_105", refused), reply.refused);
        EXPECT_EQ(notices("TextId_notify_106", same), reply.same);
        auto journal = bus().journal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "signal 15"), reply.signal15);
        EXPECT_FALSE(journalHas("signal 17"));
    }
    EXPECT_EQ(veskEncry::base64Decode(text(102)), same);
}

// "enableML" switches machine learning (item 811, signal 16 when it changes)
// only with the exact boolean texts of an entry of type "boolean".
TEST_F(BridgeBehaviour, TheConfigurationSwitchesMachineLearning)
{
    registered();
    startDaemon();
    online();
    const struct {
        const char* type;
        const char* value;
        const char* item811;
        int signals16;
    } cases[] = {
        { "boolean", "TRUE", "", 0 },
        { "string", "true", "", 0 },
        { "boolean", "true", "true", 1 },
        { "boolean", "true", "true", 1 },
        { "boolean", "1", "true", 1 },
        { "boolean", "false", "false", 2 },
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        const json configures
            = json::array({ entry("returnCode", "int", "1"), entry("enableML", c.type, c.value) });
        mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } }, { "configures", configures } });
        // A poll reply naming another configuration reads it one second later.
        startCase({ { std::string("/ep0") + kPoll,
            { { { "body",
                json::array(
                    { entry("jsonConfigIdDevice", "string", "cfg-" + std::to_string(++n)) }) } } } } });
        poll();
        fire(8);
        ASSERT_TRUE(waitRequests("/device/oauth/getConfigures", n)) << log();
        settle();
        EXPECT_EQ(item(811), c.item811);
        auto journal = bus().journal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "signal 16"), c.signals16);
    }
    EXPECT_TRUE(noProblems(mock().records()));
}
