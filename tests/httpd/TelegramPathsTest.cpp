// Telegram registration, unregistration, user lists and the combined
// Wi-Fi and registration request.
#include "ApiPathTable.h"
#include "ManagerProbe.h"

#include "common/veskEncry.h"

namespace {

const char kRegister[] = "/api/v1/info/social_media/telegramRegister";
const char kUnregister[] = "/api/v1/info/social_media/telegramUnregister";
const char kTotal[] = "/api/v1/info/social_media/telegramTotalTokens";
const char kQueue[] = "/api/v1/info/social_media/telegramQueueTokens";
const char kWiFi[] = "/api/v1/info/social_media/telegramWiFi";

const std::string kAnnBody
    = R"({"userId":"ann@example.com","telegramToken":"tg-token-ann","email":"ann@example.com"})";
// Members are stored in the order userId, name, role, but the reply lists them as name, role,
// userId. The lists are thus parsed and written anew, not passed through, and kUsersReply has to
// keep the sorted order.
const std::string kUsers
    = R"([{"userId":"ann@example.com","name":"Ann","role":"owner"},{"userId":"cy","name":"Cy","role":"user"}])";
const std::string kUsersReply
    = R"([{"name":"Ann","role":"owner","userId":"ann@example.com"},{"name":"Cy","role":"user","userId":"cy"}])";

// A refusal has return code 2 and carries its reason as base64 in returnCodeName, so the expected
// text is encoded here rather than written out in the rows.
std::string refusal(const std::string& text)
{
    return R"({ "returnCode": 2, "returnCodeName": ")" + veskEncry::base64Encode(text) + R"(" })";
}

// Return code 1 with an empty name. The row with an empty userId gets this reply too although
// nothing is queued, so the reply alone doesn't prove that a registration is waiting.
const std::string kQueued = R"({ "returnCode": 1, "returnCodeName": "" })";

// Builds the list that handlerSignals is compared with, { 1101, 0 } becoming "signal 1101",
// "signal 0". The comparison covers order and number, and an empty list demands that no signal was
// recorded.
std::vector<std::string> signals(std::initializer_list<int> ids)
{
    std::vector<std::string> out;
    for (int id : ids)
        out.push_back("signal " + std::to_string(id));
    return out;
}

// Ann in the list of registered users, item 505. The same list in item 506 makes her a pending
// one, and the two cases are refused with different texts.
void registeredAnn(ApiPathTest& t)
{
    t.setItem(505, "TelegramTokenList", kUsers);
}

void pendingAnn(ApiPathTest& t)
{
    t.setItem(506, "PendingTelegramTokenList", kUsers);
}

// Asks for no signal of any kind, not just none for a registration. Use it only where the request
// should raise nothing else; rows that expect signal 0 check items and signals themselves.
void nothingQueued(ApiPathTest& t)
{
    EXPECT_EQ(t.itemValue(500), "");
    EXPECT_EQ(t.itemValue(501), "");
    EXPECT_EQ(handlerSignals(*t.bus), signals({}));
}

// Builds a POST row that must leave no request behind. It also serves the empty userId and the
// empty body, whose replies are not refusals; what these rows share is nothingQueued as their
// check.
PathCase refusedRegistration(const std::string& name, const std::string& body, const std::string& reply,
    std::function<void(ApiPathTest&)> arrange = nullptr)
{
    return { name, "POST", kRegister, body, reply, std::move(arrange), nothingQueued };
}

// Wi-Fi pair with the other members present but empty. They can't be dropped: the row without Url
// shows that a missing member stops the whole request.
const std::string kSetup = R"({"Wifipass":"wifi-pass-1","Url":"","WifiSsid":"HomeNet","Email":"","Pass":""})";
const std::string kSetupWithBot
    = R"({"Wifipass":"wifi-pass-1","Url":"x","WifiSsid":"HomeNet","Email":"bob@example.com","Pass":"tg-token-bob"})";
// The registration made out of a combined set-up: Email becomes userId, Pass becomes telegramToken
// and the email member stays empty. It is newly written text, with spaces and sorted members,
// unlike a direct registration, which is stored as it came.
const std::string kBobRequest
    = R"({ "email": "", "telegramToken": "tg-token-bob", "userId": "bob@example.com" })";

// The pair is kept in the Wi-Fi setting and again in item 411, with the network name as the item's
// name and the passphrase as its value, so both places are compared.
void wifiStored(ApiPathTest& t)
{
    EXPECT_EQ(CentralState::wifi(*t.bus), std::make_pair(std::string("HomeNet"), std::string("wifi-pass-1")));
    EXPECT_EQ(CentralState::item(*t.bus, 411).first, "HomeNet");
    EXPECT_EQ(t.itemValue(411), "wifi-pass-1");
}

void nothingSetUp(ApiPathTest& t)
{
    EXPECT_EQ(CentralState::wifi(*t.bus), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(CentralState::item(*t.bus, 411).first, "");
    nothingQueued(t);
}

const ApiPathRows rows {
    // Registration
    { "telegram_register_new_user", "POST", kRegister, kAnnBody, kQueued, nullptr,
        [](ApiPathTest& t) {
            // The request body is stored unchanged in item 501, item 500 is set to "true" as the
            // mark that goes with it, and signal 1101 follows. The refused rows check that none of
            // these three happened.
            EXPECT_EQ(t.itemValue(501), kAnnBody);
            EXPECT_EQ(t.itemValue(500), "true");
            EXPECT_EQ(handlerSignals(*t.bus), signals({ 1101 }));
        } },
    refusedRegistration("telegram_register_already_registered", kAnnBody,
        refusal("This UserId registered for the device"), registeredAnn),
    refusedRegistration(
        "telegram_register_already_pending", kAnnBody, refusal("This UserId is the same"), pendingAnn),
    refusedRegistration("telegram_register_not_json", "userId=ann", refusal("Can't parse token")),
    refusedRegistration("telegram_register_array", "[1,2,3]", refusal("Can't parse token")),
    refusedRegistration("telegram_register_missing_email",
        R"({"userId":"ann","telegramToken":"tg-token-ann"})", refusal("Can't parse token")),
    refusedRegistration("telegram_register_token_not_text",
        R"({"userId":"ann","telegramToken":42,"email":"ann@example.com"})", refusal("Can't parse token")),
    refusedRegistration("telegram_register_empty_user",
        R"({"userId":"","telegramToken":"tg-token-ann","email":""})", kQueued),
    refusedRegistration("telegram_register_too_long_to_store",
        R"({"userId":"ann","telegramToken":")" + std::string(1024, 't') + R"(","email":"ann@example.com"})",
        refusal("Can't store token")),
    refusedRegistration("telegram_register_empty_body", "", ""),
    { "telegram_register_get_does_nothing", "GET", kRegister, "", "", nullptr, nothingQueued },

    // Unregistration
    { "telegram_unregister_user", "POST", kUnregister, R"({"userId":"cy"})", "", registeredAnn,
        [](ApiPathTest& t) {
            // Unregistering hands over just the user id, without the JSON around it, in item 502
            // and raises signal 1100. An empty id, a number or a body that isn't JSON leaves the
            // item empty and raises nothing.
            EXPECT_EQ(t.itemValue(502), "cy");
            EXPECT_EQ(handlerSignals(*t.bus), signals({ 1100 }));
        } },
    { "telegram_unregister_empty_user", "POST", kUnregister, R"({"userId":""})", "", nullptr,
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(502), "");
            EXPECT_EQ(handlerSignals(*t.bus), signals({}));
        } },
    { "telegram_unregister_not_json", "POST", kUnregister, "cy", "", nullptr,
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(502), "");
            EXPECT_EQ(handlerSignals(*t.bus), signals({}));
        } },
    { "telegram_unregister_user_not_text", "POST", kUnregister, R"({"userId":7})", "", nullptr,
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(502), "");
            EXPECT_EQ(handlerSignals(*t.bus), signals({}));
        } },
    { "telegram_unregister_get_does_nothing", "GET", kUnregister, "", "" },

    // User lists
    { "telegram_total_tokens_get", "GET", kTotal, "", kUsersReply, registeredAnn },
    { "telegram_total_tokens_get_empty", "GET", kTotal, "", "[]" },
    { "telegram_total_tokens_get_unreadable", "GET", kTotal, "", "[]",
        [](ApiPathTest& t) { t.setItem(505, "TelegramTokenList", R"([{"userId":"x"}])"); } },
    { "telegram_total_tokens_post_does_nothing", "POST", kTotal, kUsers, "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(505), ""); } },
    { "telegram_queue_tokens_get", "GET", kQueue, "", kUsersReply, pendingAnn },
    { "telegram_queue_tokens_get_empty", "GET", kQueue, "", "[]" },
    { "telegram_queue_tokens_post_does_nothing", "POST", kQueue, kUsers, "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(506), ""); } },

    // Combined set-up
    { "telegram_wifi_pair_only", "POST", kWiFi, kSetup, "", nullptr,
        [](ApiPathTest& t) {
            // Without an Email and Pass the pair is stored silently: nothingQueued also rules out
            // signal 0, which the next row gets for the same Wi-Fi pair with a registration.
            wifiStored(t);
            nothingQueued(t);
        } },
    { "telegram_wifi_with_registration_offline", "POST", kWiFi, kSetupWithBot, "", nullptr,
        [](ApiPathTest& t) {
            wifiStored(t);
            EXPECT_EQ(t.itemValue(501), kBobRequest);
            EXPECT_EQ(t.itemValue(500), "true");
            // The order is part of the check: the registration is announced by 1101 before signal
            // 0 is raised for the set-up.
            EXPECT_EQ(handlerSignals(*t.bus), signals({ 1101, 0 }));
        } },
    { "telegram_wifi_with_registration_online", "POST", kWiFi, kSetupWithBot, "",
        [](ApiPathTest& t) { t.setItem(407, "NetworkMode", "1"); },
        [](ApiPathTest& t) {
            // With network mode 1 the registration is queued just the same, but signal 0 is left
            // out.
            EXPECT_EQ(t.itemValue(501), kBobRequest);
            EXPECT_EQ(handlerSignals(*t.bus), signals({ 1101 }));
        } },
    { "telegram_wifi_user_already_registered", "POST", kWiFi, kSetupWithBot, "",
        [](ApiPathTest& t) {
            t.setItem(
                505, "TelegramTokenList", R"([{"userId":"bob@example.com","name":"Bob","role":"user"}])");
        },
        [](ApiPathTest& t) {
            // A user who is already registered blocks only the registration half. The Wi-Fi pair
            // is still stored and signal 0 still raised, while item 501 stays empty and 1101 is
            // missing.
            wifiStored(t);
            EXPECT_EQ(t.itemValue(501), "");
            EXPECT_EQ(handlerSignals(*t.bus), signals({ 0 }));
        } },
    { "telegram_wifi_without_url", "POST", kWiFi,
        R"({"Wifipass":"wifi-pass-1","WifiSsid":"HomeNet","Email":"bob@example.com","Pass":"tg-token-bob"})",
        "", nullptr, nothingSetUp },
    { "telegram_wifi_not_json", "POST", kWiFi, "WifiSsid=HomeNet", "", nullptr, nothingSetUp },
    { "telegram_wifi_empty_passphrase", "POST", kWiFi,
        R"({"Wifipass":"","Url":"","WifiSsid":"HomeNet","Email":"","Pass":""})", "", nullptr, nothingSetUp },
    { "telegram_wifi_empty_body", "POST", kWiFi, "", "", nullptr, nothingSetUp },
    { "telegram_wifi_get_does_nothing", "GET", kWiFi, "", "", nullptr, nothingSetUp },
};

using TelegramPaths = VeskHttpdFixture;

} // namespace

// Telegram tokens and the Wi-Fi passphrase reach their items, never the log.
TEST_F(TelegramPaths, TokensAndPassphraseStayOutOfTheLog)
{
    // Three different values, so that a match in the log points to the request it came from: the
    // direct registration, the one inside the set-up, or the Wi-Fi passphrase.
    const std::string token = "tg-secret-4711";
    const std::string botToken = "tg-secret-0815";
    const std::string wifiPass = "wifi-secret-0042";
    startDaemon();
    post(kRegister, R"({"userId":"ann","telegramToken":")" + token + R"(","email":"ann@example.com"})");
    post(kWiFi,
        R"({"Wifipass":")" + wifiPass + R"(","Url":"","WifiSsid":"LogNet","Email":"bob","Pass":")" + botToken
            + R"("})");
    // These two checks come first because a request that was dropped would leave the log without
    // secrets as well. Item 501 holds the bot token since the second request replaced the first.
    EXPECT_EQ(CentralState::wifi(*bus).second, wifiPass);
    EXPECT_NE(itemValue(501).find(botToken), std::string::npos);
    // Both output streams are searched together. The network name is logged openly, so finding it
    // proves that the captured text really covers the set-up request; without that, the searches
    // below would pass on an empty log.
    const std::string log = daemon->errors() + daemon->output();
    EXPECT_NE(log.find("LogNet"), std::string::npos) << "the log is not where the test looks";
    for (const std::string& secret : { token, botToken, wifiPass })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}
