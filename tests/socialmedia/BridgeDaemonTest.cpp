// veskSocialMedia against the Telegram mock: token, registration, users,
// notifications, hooks, configuration, the interactive exchange, failover,
// hostile replies and the stop.
#include "BridgeFixture.h"

#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <ctime>
#include <regex>

using nlohmann::json;

namespace {

std::string b64(const std::string& text)
{
    return veskEncry::base64Encode(text);
}

// Builds one element of the array that requests and replies are made of. The value is text
// whatever the type says, so a number goes in as "9000" and a boolean as "TRUE".
json entry(const std::string& name, const std::string& type, const std::string& value)
{
    return { { "name", name }, { "desc", "" }, { "type", type }, { "value", value } };
}

// The entries of a recorded request body.
json entries(const json& record)
{
    // Parsing runs without exceptions: a record with no body, or with a body that is not JSON,
    // gives a discarded value, which is no array. The caller then gets an empty list, in which
    // findEntry finds nothing.
    json list = json::parse(record.value("body", ""), nullptr, false);
    return list.is_array() ? list : json::array();
}

// Returns the first entry with exactly this name, or null. The pointer points into the list passed
// in, so the list has to outlive it: callers that use the entry in a later statement keep the list
// in a variable first.
const json* findEntry(const json& list, const std::string& name)
{
    for (const json& e : list)
        if (e.value("name", "") == name)
            return &e;
    return nullptr;
}

// The poll requests that carry a Telegram notification.
std::vector<json> notifications()
{
    // The list is rebuilt from the mock's records at each call, so it can be used as a wait
    // condition. Polls with other entries do not count.
    std::vector<json> list;
    for (const json& record : TelegramMock::shared().records(kPoll))
        if (findEntry(entries(record), "jsonNotifications"))
            list.push_back(record);
    return list;
}

bool noProblems(const std::vector<json>& records)
{
    // Reads the "problems" field of each record, which therefore has to exist, because the records
    // are const. An empty list gives true: this proves nothing about whether a request came, which
    // has to be checked separately.
    for (const json& record : records)
        if (!record["problems"].empty())
            return false;
    return true;
}

} // namespace

using Bridge = BridgeFixture;

// Item 503 has to be empty at the start, or the wait after timer 1 would prove nothing. That is
// why the case uses registered(false), as the other cases do that expect a first token.
TEST_F(Bridge, BearerTokenCarriesTheTimeToken)
{
    registered(false);
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitUntil([&] { return !item(503).empty(); }, std::chrono::seconds(20))) << log();
    auto records = mock().records("/device/getBearerToken");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(noProblems(records)) << records[0];
    EXPECT_EQ(records[0]["path"], "/ep0/device/getBearerToken");
    EXPECT_EQ(records[0]["headers"]["deviceID"], kHardwareId);
    // The mock's state lists the tokens it holds. One element means that one fetch made one token,
    // and the hub must have stored that same text.
    json tokens = mock().state()["tokens"];
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(item(503), tokens[0].get<std::string>());
}

// Two refusals must leave the registration alone. The loop reads item 504 before each request, so
// after none, one and two of them, and after the third the hub has to have emptied its
// registration items.
TEST_F(Bridge, ThirdRefusedTokenForgetsTheRegistration)
{
    registered(false);
    setItem(515, "maxTelegram", "5");
    setItem(512, "TelegramConfigId", "cfg-1");
    // Item 504 holds kAuthen while the mock knows another text, so the mock refuses each token
    // request of this case.
    mock().setState({ { "authen", "au-another-text-than-the-hubs-0123456789" } });
    startDaemon();
    online();
    for (size_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(item(504), kAuthen);
        fire(1);
        ASSERT_TRUE(waitRequests("/device/getBearerToken", n)) << log();
    }
    // The last of the writes.
    ASSERT_TRUE(waitUntil([&] { return item(520) == "0"; }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(item(504), "");
    EXPECT_EQ(item(503), "");
    EXPECT_EQ(item(512), "");
    EXPECT_EQ(item(515), "0");
}

// The hub starts unregistered here. The request is put into item 501, signal 1101 announces it,
// and timer 10 sends it. The daemon then empties item 501, so a second signal would find nothing
// to register.
TEST_F(Bridge, RegistrationStoresTheAuthenticationAndFetchesToken)
{
    startDaemon();
    online();
    _items->setItem(501, "TelegramTokenRegister",
        json({ { "userId", "4242" }, { "telegramToken", kBotToken }, { "email", "o@example.test" } }).dump());
    _items->setSignal(1101);
    fire(10);
    // Item 211 is the one waited for. The checks of 504 and 501 below have no wait of their own
    // and rely on both being written by the time 211 says "true".
    ASSERT_TRUE(waitUntil([&] { return item(211) == "true"; }, std::chrono::seconds(20))) << log();
    EXPECT_EQ(item(504), mock().state()["authen"].get<std::string>());
    EXPECT_EQ(item(501), "");
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0001"));
    // One second later: token, users and configuration.
    fire(9);
    // The configuration is the last of the three calls, so once its request is there the token and
    // the user list can be read without a wait.
    ASSERT_TRUE(waitRequests("/device/oauth/getConfigures", 1)) << log();
    EXPECT_FALSE(item(503).empty());
    EXPECT_NE(item(505).find("\"role\":\"Owner\""), std::string::npos) << item(505);

    auto records = mock().records("/device/register");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(noProblems(records)) << records[0];
    const json& headers = records[0]["headers"];
    EXPECT_EQ(headers["tokenId"], kBotToken);
    EXPECT_EQ(headers["telegramId"], "4242");
    EXPECT_EQ(headers["softwareVersion"], "1.0.0");
    // 64 hex digits stand for 32 bytes. How they are made from the hardware id is checked in
    // HardwareBlobUsesTheConfiguredCipher.
    EXPECT_TRUE(std::regex_match(headers["hblob"].get<std::string>(), std::regex("[0-9a-f]{64}"))) << headers;
}

// Whatever the return code, a refused registration must leave the queue in item 506 as "[]" and
// the hub unregistered. Since 504 and 211 stay empty, each round starts from the same state as the
// one before.
TEST_F(Bridge, RefusedRegistrationsAreConsumed)
{
    struct Case {
        int code;
        const char* priority; // empty when none
    } cases[] = { { 20, "" }, { 21, "" }, { 30, "priority 10 1 TextId_bot_0007" }, { 77, "" } };
    startDaemon();
    online();
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        mock().script({ { "/ep0/device/register",
            { { { "body", { { "returnCode", c.code }, { "returnCodeName", "No" } } } } } } });
        _items->setItem(501, "TelegramTokenRegister",
            json({ { "userId", "u" + std::to_string(round) }, { "telegramToken", kBotToken },
                     { "email", "" } })
                .dump());
        _items->setSignal(1101);
        fire(10);
        // This is the signal numbered 504, not the item. The journal keeps the lines of earlier
        // rounds, so the third case waits for three of them in total.
        ASSERT_TRUE(waitJournal("signal 504", round)) << c.code << log();
        EXPECT_TRUE(waitUntil([&] { return item(506) == "[]"; })) << item(506);
        // An empty text means that no notice is expected by the table; its absence is not checked.
        if (*c.priority) {
            EXPECT_TRUE(journalHas(c.priority));
        }
        EXPECT_EQ(item(504), "");
        EXPECT_EQ(item(211), "");
    }
}

// The hub's list names u1 and u2, but the mock knows only u1. The removal of u2 is queued first
// and the association of u3 behind it, so a removal that stayed at the head of the queue would
// keep addUser from being sent.
TEST_F(Bridge, RemovalOfAVanishedUserDoesNotBlockTheQueue)
{
    registered();
    setItem(505, "TelegramTokenList",
        R"([{"userId":"u1","name":"a","role":"User"},{"userId":"u2","name":"b","role":"User"}])");
    mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } },
        { "users", json::parse(R"([{"userId":"u1","name":"a","role":"User"}])") } });
    startDaemon();
    // Queued while the network is down.
    setItem(502, "TelegramTokenUnregister", "u2");
    _items->setSignal(1100);
    // An empty item 502 shows that the daemon has taken the removal. Waiting for it before the
    // association is written fixes the order of the two in the queue, and the wait for item 501
    // makes sure both are queued before the network comes up.
    ASSERT_TRUE(waitUntil([&] { return item(502).empty(); })) << log();
    setItem(501, "TelegramTokenRegister",
        json({ { "userId", "u3" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
    _items->setSignal(1101);
    ASSERT_TRUE(waitUntil([&] { return item(501).empty(); })) << log();
    // u2 goes away before its removal is sent.
    setItem(505, "TelegramTokenList", R"([{"userId":"u1","name":"a","role":"User"}])");

    online(); // the removal: nothing to send
    _items->setSignal(205); // the association
    // The arrival of addUser shows that the removal has left the queue. The check below that
    // removeUser was not called has a meaning only after this.
    ASSERT_TRUE(waitRequests("/device/oauth/addUser", 1)) << log();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0005"));
    EXPECT_TRUE(mock().records("/device/oauth/removeUser").empty());
    EXPECT_TRUE(waitUntil([&] { return item(505).find("u3") != std::string::npos; })) << item(505);
    EXPECT_TRUE(noProblems(mock().records()));

    // A present user is removed one second after the request.
    setItem(502, "TelegramTokenUnregister", "u1");
    _items->setSignal(1100);
    fire(10);
    ASSERT_TRUE(waitRequests("/device/oauth/removeUser", 1)) << log();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0006"));
    EXPECT_TRUE(waitUntil([&] { return item(505).find("u1") == std::string::npos; })) << item(505);
}

// An operation whose own user id or token can never go into a request is
// dropped with a notice; the ones behind it are sent.
TEST_F(Bridge, AnOperationThatCanNeverBeSentDoesNotBlockTheQueue)
{
    registered();
    startDaemon();
    online();
    // The first user id contains a line break, which would end the telegramId header it travels
    // in. Both operations are queued before timer 10 fires, so the one that cannot be sent stands
    // in front of "888".
    for (const char* user : { "99\r\nX-Injected: yes", "888" }) {
        setItem(501, "TelegramTokenRegister",
            json({ { "userId", user }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
        _items->setSignal(1101);
        ASSERT_TRUE(waitUntil([&] { return item(501).empty(); })) << log();
    }
    fire(10);
    ASSERT_TRUE(waitRequests("/device/oauth/addUser", 1)) << log();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_bot_0008")) << log();
    const auto added = mock().records("/device/oauth/addUser");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["headers"]["telegramId"], "888");
    EXPECT_TRUE(waitUntil([&] { return item(505).find("888") != std::string::npos; })) << item(505);
    EXPECT_EQ(item(505).find("99"), std::string::npos) << item(505);
    // TextId_bot_0003 is the notice of a request that failed. Its absence shows that the bad
    // operation was dropped without counting as a failed request.
    EXPECT_FALSE(journalHas("priority 10 1 TextId_bot_0003"));
    EXPECT_TRUE(waitUntil([&] { return item(506) == "[]"; })) << item(506);
}

TEST_F(Bridge, NotificationsKeepTheAllowanceAndTheSpacing)
{
    registered();
    // Two a day let both messages through, and make the second one the last of the day, which is
    // what adds the upgrade text checked at the end.
    setItem(515, "maxTelegram", "2");
    startDaemon();
    online();
    _items->getSocialMediaInfoStore()->setRequest102(b64("first message"));
    _items->setSignal(1104);
    ASSERT_TRUE(waitRequests(kPoll, 1)) << log();
    // Within 30 s: queued, one notice, and sent by the queue's timer later.
    _items->getSocialMediaInfoStore()->setRequest102(b64("second message"));
    _items->setSignal(1104);
    // The 30 s spacing is real time, and firing timer 7 does not shorten it. Each round waits up
    // to one second for the second notification, so the loop leaves about two minutes for it.
    for (int second = 0; second < 120 && notifications().size() < 2; ++second) {
        fire(7);
        waitUntil([&] { return notifications().size() >= 2; }, std::chrono::seconds(1));
    }
    auto records = notifications();
    ASSERT_EQ(records.size(), 2u);
    const json sent = entries(records[1]);
    const json* second = findEntry(sent, "jsonNotifications");
    ASSERT_NE(second, nullptr) << records[1];
    // The break with its two blanks is three characters long, so the message has to begin right
    // behind the first break: a second stamp line would push it further back. If neither text were
    // found, npos + 3 wraps round to 2, which is not npos, and the check still fails.
    const std::string message = veskEncry::base64Decode((*second)["value"].get<std::string>());
    // Stamped once, when it was asked for; the last of the day says so.
    EXPECT_EQ(message.find("second message"), message.find("\n  ") + 3) << message;
    EXPECT_NE(message.find("Please upgrade your account"), std::string::npos) << message;
    EXPECT_EQ(entries(records[0])[0]["type"], "base64/json");
    EXPECT_TRUE(noProblems(records));
}

TEST_F(Bridge, WebHooksAndChannels)
{
    // Web hook requests the daemon has taken (it prints one line for each).
    auto hooksHandled = [&] { return occurrences(_daemon->output(), "onRequestWebHook"); };
    registered();
    setItem(681, "webhook", "true");
    startDaemon();
    online();
    SocialMediaInfoStore* social = _items->getSocialMediaInfoStore();
    // Type 4 is passed on with no data entry behind it, while the request without a type gets the
    // sensors as its second entry. The requests below write the key as "type", which is accepted
    // as well.
    social->requestWebHook(b64(R"({"Type":4})"));
    ASSERT_TRUE(waitRequests("/device/oauth/webHook", 1)) << log();
    social->requestWebHook(b64(R"({"name":"x"})"));
    ASSERT_TRUE(waitRequests("/device/oauth/webHook", 2)) << log();
    auto hooks = mock().records("/device/oauth/webHook");
    ASSERT_EQ(entries(hooks[0]).size(), 1u) << hooks[0];
    EXPECT_EQ(entries(hooks[0])[0]["name"], "jsonWebHook");
    ASSERT_EQ(entries(hooks[1]).size(), 2u) << hooks[1];
    EXPECT_EQ(entries(hooks[1])[1]["name"], "jsonSensors");

    social->requestTelegramChannel(b64("to the channel"));
    ASSERT_TRUE(waitRequests("/device/oauth/telegramChannel", 1)) << log();
    // The bridge empties the request and raises signal 1108 again; a web hook
    // raised after that is handled after that second round, which must find
    // the request empty and the switch still on.
    ASSERT_TRUE(waitJournal("signal 1108", 2)) << log();
    social->requestWebHook(b64(R"({"type":4})"));
    ASSERT_TRUE(waitRequests("/device/oauth/webHook", 3)) << log();
    EXPECT_EQ(text(108), "");
    EXPECT_TRUE(noProblems(mock().records()));

    // With the switch off neither request may reach the mock. The channel request is raised first
    // and the web hook second, so that the line printed for the hook can mark the end of both.
    setItem(681, "webhook", "false");
    social->requestTelegramChannel(b64("kept"));
    social->requestWebHook(b64(R"({"type":4})"));
    // Each web hook request prints a line first, also when it is refused:
    // the fourth line comes after the channel request was handled.
    ASSERT_TRUE(waitUntil([&] { return hooksHandled() == 4u; }, std::chrono::seconds(30))) << log();
    EXPECT_EQ(mock().records("/device/oauth/telegramChannel").size(), 1u);
    EXPECT_EQ(mock().records("/device/oauth/webHook").size(), 3u);
    // A channel request that was sent is emptied, as checked above; one refused because of the
    // switch stays in the store as it was written.
    EXPECT_EQ(text(108), b64("kept"));
}

TEST_F(Bridge, ConfigurationBlocksAndActivatesTheDevice)
{
    registered();
    startDaemon();
    online();
    // Several values are chosen to be changed or passed over: an interval of 9000 ends up as 30000
    // in item 511, and "TRUE" is not the exact text "true", so item 681 stays empty. Status 2
    // blocks the device, and telegramPerDay goes into item 515 unchanged.
    json configures = json::array({ entry("returnCode", "int", "1"), entry("deviceStatus", "int", "2"),
        entry("pollingInterval", "int", "9000"), entry("telegramPerDay", "int", "7"),
        entry("deviceToTelegramBotEndpoint2", "string", "https://127.0.0.1:1/ep9"),
        entry("enableWebHook", "boolean", "TRUE"), entry("jsonConfigIdDevice", "string", "cfg-7") });
    mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } }, { "configures", configures } });
    // A poll reply naming another configuration reads it one second later.
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "body", json::array({ entry("jsonConfigIdDevice", "string", "cfg-7") }) } } } } });
    poll();
    fire(8);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0007")) << log();
    // The plain reads of 515, 511 and 510 below rely on the configuration id being stored no
    // earlier than they are.
    ASSERT_TRUE(waitUntil([&] { return item(512) == "cfg-7"; })) << log();
    EXPECT_TRUE(waitUntil([&] { return item(10) == "2"; }));
    EXPECT_TRUE(timerArmed(3));
    EXPECT_EQ(item(515), "7");
    EXPECT_EQ(item(511), "30000");
    EXPECT_EQ(item(510), "https://127.0.0.1:1/ep9");
    // A new address for endpoint 2 is only stored in item 510; the endpoint in use stays the same.
    EXPECT_EQ(item(507), mock().url(0));
    EXPECT_EQ(item(681), "");
    EXPECT_EQ(item(512), "cfg-7");

    // Blocked: the poll sends nothing.
    fire(2);
    // Index 1 is the deviceStatus entry, behind returnCode. With 7 in place of 2 the device is
    // active again and timer 3 is no longer needed.
    configures[1]["value"] = "7";
    mock().setState({ { "authen", kAuthen }, { "tokens", { kBearer } }, { "configures", configures } });
    // The blocked device's attempts: a token, then the configuration.
    fire(3);
    ASSERT_TRUE(waitUntil([&] { return item(10) == "7"; }, std::chrono::seconds(20))) << log();
    EXPECT_TRUE(waitUntil([&] { return !timerArmed(3); }));
    // The one poll is the one from before the block, so firing timer 2 on the blocked device sent
    // nothing. The two configuration reads come from timer 8 and timer 3.
    EXPECT_EQ(mock().records(kPoll).size(), 1u);
    EXPECT_EQ(mock().records("/device/oauth/getConfigures").size(), 2u);
}

TEST_F(Bridge, PollRepliesSwitchTogglesAndInstallOnlyFramedScripts)
{
    registered();
    // The stamp in the first reply is 100 seconds newer than this one. With an equal stamp the
    // toggles would not be applied.
    setItem(603, "lastUpdate", "1700000000");
    startDaemon();
    online();
    const std::string content = b64("setRelay(1, true)");
    const std::string framed = framedScript(content);
    // The entry with id 2 is written with "CHECKBOX" and "TRUE" and must still turn item 600 to
    // "true": unlike enableWebHook in the configuration, toggles are read regardless of case.
    const std::string toggles = R"([{"group":1,"id":3,"text":"","type":"checkBox","value":["false"]},)"
                                R"({"group":1,"id":2,"text":"","type":"CHECKBOX","value":["TRUE"]},)"
                                R"({"group":1,"id":6,"text":"","type":"checkBox","value":["true"]}])";
    // The replies are used up in order, one for each poll: the script in a valid frame, the same
    // script under the other entry name, then a frame whose first character was replaced. Only the
    // first may install anything.
    mock().script({ { "/ep0/device/oauth/updateInteractive",
        { { { "body",
              json::array({ entry("jsonTimestamp", "int", "1700000100"),
                  entry("jsonHttpdConfig", "base64/json", b64(toggles)),
                  entry("jsonInterpreter", "base64/json", framed) }) } },
            { { "body", json::array({ entry("JsonMachineLearning", "base64/json", framed) }) } },
            { { "body",
                json::array({ entry("jsonInterpreter", "base64/json", "0" + framed.substr(1)) }) } } } } });
    poll();
    ASSERT_TRUE(waitUntil([&] { return item(603) == "1700000100"; })) << log();
    EXPECT_TRUE(waitUntil([&] { return item(600) == "true"; }));
    EXPECT_EQ(item(519), "false");
    EXPECT_TRUE(waitJournal("signal 15"));
    EXPECT_EQ(_root->readFile("/opt/vesk/config/interpreterScriptAS"), content);

    // The same text again: not installed twice.
    poll();
    poll(); // a forged frame
    // One poll more than there are scripted replies, so that the reply with the forged frame has
    // been handled when the journal is read.
    poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 4u);
    // The list is a temporary that lives until the end of the expression, and value() copies the
    // text out before that. The first poll carries the hub's old stamp, the fourth the one taken
    // over from the first reply.
    EXPECT_EQ(findEntry(entries(polls[0]), "jsonTimestamp")->value("value", ""), "1700000000");
    EXPECT_EQ(findEntry(entries(polls[3]), "jsonTimestamp")->value("value", ""), "1700000100");
    EXPECT_FALSE(journalHas("signal 17"));
    auto journal = bus().journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "signal 15"), 1);
    EXPECT_TRUE(noProblems(polls));
}

TEST_F(Bridge, FailsOverAfterFiveFailuresAtOnceAfter503AndBack)
{
    registered();
    startDaemon();
    online();
    json failures = json::array();
    for (int i = 0; i < 5; ++i)
        failures.push_back({ { "status", 500 } });
    // Polls 1 to 5 get status 500 from /ep0 and load /ep1. Poll 6 gets 503 and poll 7 gets 404,
    // both there, and poll 8 already goes to /ep2: after a 503 the move does not take five
    // failures.
    mock().script({ { "/ep0/device/oauth/updateInteractive", failures },
        { "/ep1/device/oauth/updateInteractive", { { { "status", 503 } }, { { "status", 404 } } } } });
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_TRUE(waitJournal("priority 10 1 TextId_http_server_001", 5));
    poll();
    poll();
    poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 8u);
    EXPECT_EQ(polls[4]["path"], std::string("/ep0") + kPoll);
    EXPECT_EQ(polls[5]["path"], std::string("/ep1") + kPoll);
    EXPECT_EQ(polls[6]["path"], std::string("/ep1") + kPoll);
    EXPECT_EQ(polls[7]["path"], std::string("/ep2") + kPoll);
    EXPECT_EQ(item(507), mock().url(2));
    EXPECT_TRUE(journalHas("priority 10 1 TextId_http_code_404"));

    // Timer 5 steps back by one endpoint, from /ep2 to /ep1, and not straight to the first.
    fire(5);
    ASSERT_TRUE(waitUntil([&] { return item(507) == mock().url(1); })) << log();
    poll();
    EXPECT_EQ(mock().records(kPoll).back()["path"], std::string("/ep1") + kPoll);
}

TEST_F(Bridge, HostileRepliesChangeNothing)
{
    registered();
    const std::string buttons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
    setItem(604, "buttons", buttons);
    setItem(603, "lastUpdate", "1700000000");
    startDaemon();
    online();
    // Where a reply has a stamp, it is 1800000000, newer than the hub's, so its age cannot be the
    // reason for refusing it. Each is wrong in its own way: no JSON, a name that is a number,
    // buttons that are an object, 3145728 characters of value, a return code sent as text, and at
    // the end a button whose value is a string instead of an array.
    json replies = json::array({
        { { "body", "not json at all" } },
        { { "body", json::array({ entry("jsonTimestamp", "int", "1800000000"), { { "name", 1 } } }) } },
        { { "body",
            json::array({ entry("jsonTimestamp", "int", "1800000000"),
                entry("jsonButtons", "base64/json", b64("{\"a\":1}")) }) } },
        { { "body",
            json::array({ entry("jsonTimestamp", "int", "1800000000"),
                entry("jsonButtons", "base64/json", std::string(3 << 20, 'A')) }) } },
        { { "body", { { "returnCode", "1" }, { "returnCodeName", 5 } } } },
        { { "size", 2 << 20 } },
        { { "hang", true } },
        { { "drop", true } },
        { { "body",
            json::array({ entry("jsonTimestamp", "int", "1800000000"),
                entry("jsonButtons", "base64/json",
                    b64(R"([{"group":0,"id":0,"text":"1","type":"button","value":"true"}])")) }) } },
    });
    mock().script({ { "/ep0/device/oauth/updateInteractive", replies } });
    for (size_t i = 0; i < replies.size(); ++i)
        poll();
    poll(); // handled after all of them
    EXPECT_TRUE(_daemon->running());
    EXPECT_EQ(item(604), buttons);
    // A reply is taken as a whole or not at all: the stamp stays the old one although several
    // replies carry a well-formed stamp in front of the bad entry.
    EXPECT_EQ(item(603), "1700000000");
    EXPECT_EQ(item(503), kBearer);
    EXPECT_FALSE(journalHas("signal 11"));
}

TEST_F(Bridge, StopsOnSigtermDuringARequest)
{
    registered();
    startDaemon();
    online();
    mock().script({ { "/ep0/device/oauth/updateInteractive", { { { "delay", 600 } } } } });
    // This comes back while the reply is still held, so the signal below reaches the daemon in the
    // middle of the request.
    poll();
    // The reply would come in ten minutes; the stop does not wait for it.
    EXPECT_EQ(_daemon->stop(SIGTERM, std::chrono::seconds(10)), 0) << log();
    EXPECT_NE(log().find("Set host"), std::string::npos);
    _daemon.reset();
}

TEST_F(Bridge, ReportsCarryTheCollectedSeries)
{
    registered();
    setItem(515, "maxTelegram", "10");
    // The collected files are named by local month, as in 2024_05_BME280.csv, so the name is made
    // from the same clock reading as the sample inside. The sample is one minute old and lies
    // within the two days asked for.
    char month[16];
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    strftime(month, sizeof month, "%Y_%m", &local);
    const std::string reading = std::to_string(now - 60);
    for (const char* sensor : { "BME280", "SHT30D", "BH1750" })
        _root->writeFile(std::string("/opt/vesk/collect/") + month + "_" + sensor + ".csv",
            "Epoch,t,h\n" + reading + ",21.5,40\n");
    startDaemon();
    online();
    // An empty SensorType asks for all sensors, which gives one series for each of the three
    // files. Format 2 arrives as jsonReportExcel.
    _items->requestReportTelegram(b64(R"({"reportFormat":"2","day":"2","SensorType":""})"));
    ASSERT_TRUE(waitRequests(kPoll, 1)) << log();
    // Within 5 s of it: dropped.
    _items->requestReportTelegram(b64(R"({"reportFormat":"1","day":"2","SensorType":"BME280"})"));
    // The second signal shows that the second request was raised. The poll after it would be the
    // one to carry that report, had it not been dropped.
    ASSERT_TRUE(waitJournal("signal 1106", 2));
    poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 2u);
    const json sent = entries(polls[0]);
    ASSERT_EQ(sent.size(), 1u) << polls[0];
    EXPECT_EQ(sent[0]["name"], "jsonReportExcel");
    json series = json::parse(veskEncry::base64Decode(sent[0]["value"].get<std::string>()), nullptr, false);
    ASSERT_TRUE(series.is_array()) << sent;
    EXPECT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0]["data"][0]["epochTime"], reading) << series;
    EXPECT_EQ(findEntry(entries(polls[1]), "jsonReportPdf"), nullptr);
    EXPECT_TRUE(waitUntil([&] { return item(516) == "3"; })) << item(516);
}

// Runs the program directly, without the fixture, because both options print or stay silent and
// then exit with 0.
TEST(BridgeOptions, HelpIsSilentAndVersionPrintsTheBanner)
{
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Capture;
    ChildProcess help({ programPath("socialmedia/veskSocialMedia"), "--help" }, options);
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.output(), "");
    ChildProcess version({ programPath("socialmedia/veskSocialMedia"), "-v" }, options);
    EXPECT_EQ(version.wait(), 0);
    const std::string banner = version.output();
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // banner begins.
    EXPECT_EQ(banner.rfind("This file was built with:\n\t\tDate:\t", 0), 0u) << banner;
    EXPECT_NE(banner.find("\t\tUser:\t"), std::string::npos) << banner;
    EXPECT_NE(banner.find("\t\tVersion:\t1.0\n"), std::string::npos) << banner;
}

TEST_F(Bridge, RefusesAServerOfAnUntrustedAuthority)
{
    TelegramMock rogue(true);
    // The second mock knows the same authentication text as the hub, so a wrong text cannot be
    // what stops the token. Its empty record list shows that no request got as far as being
    // recorded.
    rogue.setState({ { "authen", kAuthen } });
    setItem(508, "TelegramUrl", rogue.url(0));
    registered(false);
    startDaemon();
    online();
    fire(1);
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0003")) << log();
    EXPECT_TRUE(rogue.records().empty());
    EXPECT_EQ(item(503), "");
    EXPECT_NE(log().find("HTTP POST error"), std::string::npos) << log();
}

TEST_F(Bridge, HardwareBlobUsesTheConfiguredCipher)
{
    // The key and the initialisation vector are 16 characters each, the sizes AES-128 in CBC mode
    // needs.
    const std::string key = "Other-key-16-chr";
    const std::string iv = "Other-iv-16-char";
    _root->writeFile(
        "/opt/vesk/config/veskSocialMedia.ini", "[HBLOB]\nAES_KEY = " + key + "\nAES_IV = " + iv + "\n");
    startDaemon();
    online();
    setItem(501, "TelegramTokenRegister",
        json({ { "userId", "4242" }, { "telegramToken", kBotToken }, { "email", "" } }).dump());
    _items->setSignal(1101);
    fire(10);
    ASSERT_TRUE(waitRequests("/device/register", 1)) << log();
    // The 32 characters of the hardware id must give exactly 32 bytes, with no padding block
    // added. The 16 spare bytes are the room such a block would take.
    unsigned char cipher[48];
    ASSERT_EQ(veskEncry::aesCbcEncrypt(reinterpret_cast<const unsigned char*>(kHardwareId), 32, key,
                  veskEncry::AES_128, iv, cipher, 0),
        32);
    std::string hex;
    for (int i = 0; i < 32; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", cipher[i]);
        hex += digits;
    }
    EXPECT_EQ(mock().records("/device/register")[0]["headers"]["hblob"], hex);
}

TEST_F(Bridge, EmailSmsAndWeatherKeepTheirAllowances)
{
    registered();
    SocialMediaInfoStore* social = _items->getSocialMediaInfoStore();
    // Only e-mail and weather get an allowance of one. SMS is left without, so its first request
    // is refused already, while for e-mail it is the second.
    social->setMaxEmail(1);
    social->setMaxWeather(1);
    startDaemon();
    online();
    social->setEmailRequest("mail-1");
    _items->setSignal(1102);
    ASSERT_TRUE(waitRequests(kPoll, 1)) << log();
    // Over the allowance (e-mail) or without one (SMS): nothing is sent.
    social->setEmailRequest("mail-2");
    _items->setSignal(1102);
    social->setSmsRequest("sms-1");
    _items->setSignal(1103);
    _items->requestWeatherForcast(3);
    // Taken: the weather file was emptied.
    ASSERT_TRUE(waitJournal("signal 1121", 1)) << log();
    // Two strings are a real forecast; a reply of one string would be taken as a failed geocode.
    // The second signal 1121 shows that the weather file was changed again.
    mock().script({ { std::string("/ep0") + kPoll,
        { { { "body",
            json::array({ entry("jsonWeatherForecast", "base64/json", b64(R"(["sunny","21"])")) }) } } } } });
    poll();
    EXPECT_TRUE(waitJournal("signal 1121", 2)) << log();
    poll();
    // The first request carries the mail alone, the second the weather request, and the third must
    // no longer carry it, because it was answered.
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 3u);
    const json mail = entries(polls[0]);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]["name"], "jsonEmail");
    EXPECT_EQ(mail[0]["value"], "mail-1");
    const json weather = entries(polls[1]);
    ASSERT_NE(findEntry(weather, "jsonWeatherForecast"), nullptr) << polls[1];
    EXPECT_EQ((*findEntry(weather, "jsonWeatherForecast"))["value"], "3");
    EXPECT_EQ(findEntry(entries(polls[2]), "jsonWeatherForecast"), nullptr) << polls[2];
    for (const json& record : polls) {
        EXPECT_EQ(findEntry(entries(record), "jsonSMS"), nullptr);
        EXPECT_EQ(record["body"].get<std::string>().find("mail-2"), std::string::npos);
    }
    int count = 0;
    social->getWeatherCount(count);
    EXPECT_EQ(count, 1);
}

TEST_F(Bridge, APollThatIsNotSentKeepsItsChangesForTheNext)
{
    registered();
    startDaemon();
    online();
    setItem(503, "TelegramToken", "");
    // Timer 2 is fired directly, since this round sends no request that could be waited for.
    fire(2);
    // The greeting shows the poll ran; without a token it sent nothing.
    ASSERT_TRUE(waitJournal("priority 10 1 TextId_bot_0004")) << log();
    setItem(503, "TelegramToken", kBearer);
    poll();
    auto polls = mock().records(kPoll);
    ASSERT_EQ(polls.size(), 1u);
    const json sent = entries(polls[0]);
    // The round without a token must not mark the buttons and sensors as sent, or they would be
    // missing here.
    EXPECT_NE(findEntry(sent, "jsonButtons"), nullptr) << polls[0];
    EXPECT_NE(findEntry(sent, "jsonSensors"), nullptr) << polls[0];
    // Sent once, unchanged buttons stay home (the sensors carry the time).
    poll();
    const json again = entries(mock().records(kPoll)[1]);
    EXPECT_EQ(findEntry(again, "jsonButtons"), nullptr) << again;
    EXPECT_NE(findEntry(again, "jsonHttpdConfig"), nullptr);
}
