/*
 * Tests the social media store and the client's request writers, which build on it, through the
 * items, texts and signals that a FakeManagerClient records. Daily counters are items whose key is
 * a day number and whose value is the count, so a test moves a counter to another day by storing
 * another key. The request writers compare such a counter with an allowance item: the text is
 * stored either way, but the signal is raised only while the count is below the allowance. Later
 * tests rely on this, putting allowance and count in place first and then looking at the signals.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

namespace {

// The neighbouring days are kept as text because that is how a counter's key is stored. The client
// comes first, as the store is fetched from it during initialisation.
class SocialMediaInfoStoreTest : public ::testing::Test {
protected:
    FakeManagerClient client;
    SocialMediaInfoStore* store = client.getSocialMediaInfoStore();
    const std::string today = std::to_string(SocialMediaInfoStore::currentDay());
    const std::string yesterday = std::to_string(SocialMediaInfoStore::currentDay() - 1);
    const std::string tomorrow = std::to_string(SocialMediaInfoStore::currentDay() + 1);
};

TEST_F(SocialMediaInfoStoreTest, MissingItemsReadTheirDefaultsAndWriteThemBack)
{
    struct Case {
        int id;
        const char* key;
        const char* stored;
    };
    bool flag = false;
    int number = -1;

    EXPECT_EQ(0, store->getTelegramEnabled(flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(0, store->getOffline(flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(0, store->getOnline(flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(0, store->getWebhook(flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(0, store->getTelegraPollingInterval(number));
    EXPECT_EQ(30000, number);
    EXPECT_EQ(0, store->getVisualProgrammingMode(number));
    EXPECT_EQ(1, number);
    // The four getters share one signature, so a pointer to each can run the same check. The
    // number is set to -1 each time so that the expected 0 must come from the getter.
    for (auto get : { &SocialMediaInfoStore::getMaxEmail, &SocialMediaInfoStore::getMaxTelegram,
             &SocialMediaInfoStore::getMaxSMS, &SocialMediaInfoStore::getMaxWeather }) {
        number = -1;
        EXPECT_EQ(0, (store->*get)(number));
        EXPECT_EQ(0, number);
    }

    const std::vector<Case> written = {
        { 500, "TelegramEnabled", "false" },
        { 519, "offline", "true" },
        { 522, "online", "true" },
        { 681, "webhook", "false" },
        { 511, "TelegraPollingInterval", "30000" },
        { 803, "visualProgrammingMode", "1" },
        { 513, "maxEmail", "0" },
        { 515, "maxTelegram", "0" },
        { 517, "maxSMS", "0" },
        { 520, "maxWeather", "0" },
    };
    // Each read above must also have stored its default, with the right key, so that later readers
    // find the item filled.
    for (const Case& c : written) {
        EXPECT_EQ(c.key, client.itemKey(c.id)) << c.id;
        EXPECT_EQ(c.stored, client.itemValue(c.id)) << c.id;
    }
}

TEST_F(SocialMediaInfoStoreTest, PlainTextItemsIgnoreTheStoredKey)
{
    // For plain text items a foreign key does not make the item count as missing: the value is
    // returned and the key is left as it was.
    client.putItem(503, "SomethingElse", "token-1");
    std::string value;
    EXPECT_EQ(0, store->getTelegramToken(value));
    EXPECT_EQ("token-1", value);
    EXPECT_EQ("SomethingElse", client.itemKey(503));

    EXPECT_EQ(0, store->setTelegramCurUrl("https://a"));
    EXPECT_EQ("TelegramcurUrl", client.itemKey(507));
}

TEST_F(SocialMediaInfoStoreTest, DailyCounterOfToday)
{
    // The key equals today, so the stored 3 is valid and incrementing gives 4 under the same key.
    client.putItem(514, today, "3");
    int count = -1;
    EXPECT_EQ(0, store->getEmailCount(count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0, store->incrementEmailCount());
    EXPECT_EQ(today, client.itemKey(514));
    EXPECT_EQ("4", client.itemValue(514));
}

TEST_F(SocialMediaInfoStoreTest, DailyCounterFromAnEarlierDayStartsAgain)
{
    client.putItem(514, yesterday, "3");
    int count = -1;
    // Reading is not passive here: a count from an earlier day is reported as 0 and the item is
    // rewritten for today.
    EXPECT_EQ(0, store->getEmailCount(count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(today, client.itemKey(514));
    EXPECT_EQ("0", client.itemValue(514));

    // Incrementing needs no read beforehand to reset the counter. The old 7 is dropped and the
    // result is 1, not 8.
    client.putItem(516, yesterday, "7");
    EXPECT_EQ(0, store->incrementTelegramCount());
    EXPECT_EQ(today, client.itemKey(516));
    EXPECT_EQ("1", client.itemValue(516));
}

TEST_F(SocialMediaInfoStoreTest, DailyCounterOfALaterDay)
{
    // Reading and incrementing treat a later day differently. A read accepts the 5 and leaves the
    // item alone, while an increment starts again at 1 under today's key.
    client.putItem(521, tomorrow, "5");
    int count = -1;
    EXPECT_EQ(0, store->getWeatherCount(count));
    EXPECT_EQ(5, count);
    EXPECT_EQ(tomorrow, client.itemKey(521));

    EXPECT_EQ(0, store->incrementWeatherCount());
    EXPECT_EQ(today, client.itemKey(521));
    EXPECT_EQ("1", client.itemValue(521));
}

TEST_F(SocialMediaInfoStoreTest, EmptyOrGarbledDailyCounter)
{
    int count = -1;
    EXPECT_EQ(0, store->getSMSCount(count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(today, client.itemKey(518));
    EXPECT_EQ("0", client.itemValue(518));
    EXPECT_EQ(0, store->incrementSMSCount());
    EXPECT_EQ("1", client.itemValue(518));

    // A key that is not a day number is handled like an old day, so the 9 is discarded and the
    // increment yields 1.
    client.putItem(518, "not-a-day", "9");
    EXPECT_EQ(0, store->incrementSMSCount());
    EXPECT_EQ(today, client.itemKey(518));
    EXPECT_EQ("1", client.itemValue(518));

    // With a valid day but a count that is not a number, the count reads as 0 and the call still
    // succeeds.
    client.putItem(518, today, "lots");
    EXPECT_EQ(0, store->getSMSCount(count));
    EXPECT_EQ(0, count);
}

TEST_F(SocialMediaInfoStoreTest, FailedCounterReadWritesNothing)
{
    client.putItem(514, yesterday, "3");
    // A failed read must not be mistaken for an outdated counter. If it were, the reset would
    // overwrite the item, so the old key has to survive.
    client.failNextCalls(1);
    int count = -1;
    EXPECT_EQ(-1, store->getEmailCount(count));
    EXPECT_EQ(yesterday, client.itemKey(514));
}

TEST_F(SocialMediaInfoStoreTest, PollingIntervalBelowTenSecondsIsRefused)
{
    // The limit is inclusive and in milliseconds: 9999 is refused without a write, 10000 is
    // stored.
    EXPECT_EQ(-1, store->setTelegraPollingInterval(9999));
    EXPECT_EQ(0u, client.items.count(511));
    EXPECT_EQ(0, store->setTelegraPollingInterval(10000));
    EXPECT_EQ("10000", client.itemValue(511));
}

TEST_F(SocialMediaInfoStoreTest, RateLimitersAcceptOncePerPeriod)
{
    for (auto tooSoon : { &SocialMediaInfoStore::isEmailTooSoon, &SocialMediaInfoStore::isSMSTooSoon,
             &SocialMediaInfoStore::isTelegramTooSoon }) {
        const time_t accepted = time(nullptr);
        // Here 0 means accepted and 1 means too soon. Each limiter keeps its own time, since the
        // next one accepts straight away although the one before it has just accepted.
        EXPECT_EQ(0, (store->*tooSoon)(60));
        EXPECT_EQ(1, (store->*tooSoon)(60));
        // Within the same whole second a period of 0 s has not passed yet;
        // on a busy machine the clock's second may turn meanwhile.
        const int sameSecond = (store->*tooSoon)(0);
        // The clock was read before the first call, so finding the same second now shows that the
        // calls in between fell within it. Elapsed time must be greater than the period: 0 > 0
        // fails, while 0 > -1 holds for the last call.
        if (time(nullptr) == accepted) {
            EXPECT_EQ(1, sameSecond);
        }
        // A period that has passed since the last accepted one.
        EXPECT_EQ(0, (store->*tooSoon)(-1));
    }
}

TEST_F(SocialMediaInfoStoreTest, MqttSettersRaiseTheirSignalEvenWhenTheWriteFails)
{
    EXPECT_EQ(0, store->setMqttUrl("mqtt://hub"));
    EXPECT_EQ(0, store->setMqttToken("t"));
    // Only the next call fails, which is the write. The signal that follows still goes out, giving
    // three signals for two successful writes.
    client.failNextCalls(1);
    EXPECT_EQ(-1, store->setMqttM2M("m"));
    EXPECT_EQ((std::vector<int> { 1109, 1109, 1109 }), client.signals);
    EXPECT_EQ("MqttUrl", client.itemKey(523));
    EXPECT_EQ("MqttToken", client.itemKey(524));
}

TEST_F(SocialMediaInfoStoreTest, RequestTextsAndTheirSignals)
{
    EXPECT_EQ(0, store->requestWeatherForecast("gps"));
    EXPECT_EQ(0, store->requestWebHook("hook"));
    EXPECT_EQ(0, store->requestTelegramChannel("chan"));
    // The signals are listed in the order of the three requests, so a swapped pair would be
    // noticed too.
    EXPECT_EQ((std::vector<int> { 1122, 1107, 1108 }), client.signals);
    std::string text;
    EXPECT_EQ(0, store->getWeatherForecastRequest(text));
    EXPECT_EQ("gps", text);
    EXPECT_EQ(0, store->getWebHookRequest(text));
    EXPECT_EQ("hook", text);
    EXPECT_EQ(0, store->getTelegramChannelRequest(text));
    EXPECT_EQ("chan", text);

    EXPECT_EQ(0, store->setEmailRequest("mail"));
    // This setter uses text 100, the same text that requestSendEmail fills.
    EXPECT_EQ("mail", client.text(100));
    int value = -1;
    EXPECT_EQ(0, store->setRequest105(42));
    EXPECT_EQ("42", client.text(105));
    EXPECT_EQ(0, store->getRequest105(value));
    EXPECT_EQ(42, value);
    // Neither a text that is not a number nor an empty one is an error: both read as 0 with
    // success and overwrite the caller's value.
    client.texts[105] = "x";
    EXPECT_EQ(0, store->getRequest105(value));
    EXPECT_EQ(0, value);
    client.texts[105] = "";
    value = -1;
    EXPECT_EQ(0, store->getRequest105(value));
    EXPECT_EQ(0, value);
}

TEST_F(SocialMediaInfoStoreTest, VisualProgrammingModeSetsTheFlagsItNames)
{
    struct Case {
        int mode;
        const char* before; // all three flags
        const char* remoteM2m;
        const char* webhook;
        const char* mlEnabled;
    };
    // Modes 0 and 1 clear all three flags. The others only switch flags on: 2 sets remoteM2m, 3
    // adds webhook, 4 and 7 add MLEnabled. Starting from the opposite value shows which flags a
    // mode writes, for example mode 2 from "false" leaves webhook "false".
    const std::vector<Case> cases = {
        { 1, "true", "false", "false", "false" },
        { 0, "true", "false", "false", "false" },
        { 2, "false", "true", "false", "false" },
        { 3, "false", "true", "true", "false" },
        // Flags that a mode does not name stay as they were.
        { 2, "true", "true", "true", "true" },
        { 3, "true", "true", "true", "true" },
        { 4, "false", "true", "true", "true" },
        { 7, "false", "true", "true", "true" },
    };
    for (const Case& c : cases) {
        FakeManagerClient fresh;
        fresh.putItem(682, "remoteM2m", c.before);
        fresh.putItem(681, "webhook", c.before);
        fresh.putItem(811, "MLEnabled", c.before);
        EXPECT_EQ(0, fresh.getSocialMediaInfoStore()->setVisualProgrammingMode(c.mode));
        EXPECT_EQ(c.remoteM2m, fresh.itemValue(682)) << c.mode;
        EXPECT_EQ(c.webhook, fresh.itemValue(681)) << c.mode;
        EXPECT_EQ(c.mlEnabled, fresh.itemValue(811)) << c.mode;
        EXPECT_EQ("visualProgrammingMode", fresh.itemKey(803));
        // The mode is stored as given, including 0 and 7, and is not reduced to one of the modes
        // with the same effect.
        EXPECT_EQ(std::to_string(c.mode), fresh.itemValue(803));
    }

    FakeManagerClient flagsOn;
    for (int id : { 681, 682, 811 })
        flagsOn.putItem(id, id == 681 ? "webhook" : id == 682 ? "remoteM2m" : "MLEnabled", "true");
    // Resetting has the effect of choosing mode 1, so it clears the flags as well as storing the
    // number.
    EXPECT_EQ(0, flagsOn.getSocialMediaInfoStore()->resetVisualProgrammingMode());
    EXPECT_EQ("false", flagsOn.itemValue(811));
    EXPECT_EQ("1", flagsOn.itemValue(803));
}

TEST_F(SocialMediaInfoStoreTest, TokenListsAreCompactJsonArrays)
{
    JsonTelegram::JsonTelegramToken owner;
    owner.userId = "42";
    owner.name = "Ann";
    owner.role = "Owner";
    JsonTelegram::JsonTelegramToken viewer;
    viewer.userId = "7";
    viewer.name = "Bo";
    viewer.role = "Viewer";

    EXPECT_EQ(0, store->setTelegramTokenList({ owner, viewer }));
    EXPECT_EQ("TelegramTokenList", client.itemKey(505));
    // The fields appear in alphabetical order, not in the order they were assigned, and there is
    // no white space. The comparison is exact, so both are part of the expected format.
    EXPECT_EQ(R"([{"name":"Ann","role":"Owner","userId":"42"},{"name":"Bo","role":"Viewer","userId":"7"}])",
        client.itemValue(505));

    std::vector<JsonTelegram::JsonTelegramToken> list;
    EXPECT_EQ(0, store->getTelegramUserTokenList(list));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("Bo", list[1].name);

    // An empty list is stored as "[]", which keeps it apart from an item that was never written.
    EXPECT_EQ(0, store->setPendingTelegramTokenList({}));
    EXPECT_EQ("PendingTelegramTokenList", client.itemKey(506));
    EXPECT_EQ("[]", client.itemValue(506));
}

TEST_F(SocialMediaInfoStoreTest, TokenListWithANameThatIsNotUtf8IsRefused)
{
    JsonTelegram::JsonTelegramToken user;
    user.userId = "42";
    // The byte C3 opens a two-byte UTF-8 sequence, but the string ends there, so the name cannot
    // be put into valid JSON. The setter must fail before writing, leaving the earlier "[]" in
    // place.
    user.name = "caf\xC3";
    user.role = "Owner";
    client.putItem(505, "TelegramTokenList", "[]");
    EXPECT_EQ(-1, store->setTelegramTokenList({ user }));
    EXPECT_EQ("[]", client.itemValue(505));
}

TEST_F(SocialMediaInfoStoreTest, TokenListReadersKeepTheListOnEmptyOrBadItems)
{
    JsonTelegram::JsonTelegramToken kept;
    kept.userId = "1";
    std::vector<JsonTelegram::JsonTelegramToken> list { kept };

    // A missing item is a success that leaves the list alone, so a caller that reuses a list may
    // still see its old entries.
    EXPECT_EQ(0, store->getTelegramPendingUserTokenList(list));
    EXPECT_EQ(1u, list.size());

    // The three texts fail at different depths: not JSON at all, an object where an array is
    // expected, and an entry without a role. Even the last must leave the list as it was, so the
    // list may be replaced only once the whole text has been accepted.
    for (const char* bad : { "not json", R"({"userId":"1"})", R"([{"userId":"1","name":"a"}])" }) {
        client.putItem(506, "PendingTelegramTokenList", bad);
        EXPECT_EQ(-1, store->getTelegramPendingUserTokenList(list)) << bad;
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ("1", list[0].userId);
    }
}

TEST_F(SocialMediaInfoStoreTest, WeatherDataFile)
{
    TestRoot root;
    // The old content is longer than the new, so a write that failed to truncate the file would
    // leave a visible tail.
    root.writeFile("/opt/vesk/config/weatherdata", "old content that is longer");
    EXPECT_EQ(0, store->writeWeatherData("{\"t\":1}"));
    EXPECT_EQ("{\"t\":1}", root.readFile("/opt/vesk/config/weatherdata"));
    EXPECT_EQ((std::vector<int> { 1121 }), client.signals);

    // The reader appends to the string it is given. A caller that wants only the file's content
    // must pass an empty one.
    std::string text = "prefix:";
    EXPECT_EQ(0, store->readWeatherData(text));
    EXPECT_EQ("prefix:{\"t\":1}", text);
}

// The request writers of the client combine the counters and allowances.
class RequestWriterTest : public SocialMediaInfoStoreTest { };

TEST_F(RequestWriterTest, TextIsWrittenAlwaysSignalOnlyBelowTheAllowance)
{
    // With nothing stored, both count and allowance are 0. As 0 is not below 0, no signal is
    // raised, and looking up the allowance has written its default.
    EXPECT_EQ(0, client.requestSendEmail("hello"));
    EXPECT_EQ("hello", client.text(100));
    EXPECT_TRUE(client.signals.empty());
    EXPECT_EQ("0", client.itemValue(513));

    // A count of 2 is below the allowance of 3, so this request is signalled.
    client.putItem(513, "maxEmail", "3");
    client.putItem(514, today, "2");
    EXPECT_EQ(0, client.requestSendEmail("again"));
    EXPECT_EQ((std::vector<int> { 1102 }), client.signals);

    // The report uses the same counter and allowance as an ordinary e-mail. At 3 of 3 its text is
    // still stored, but the signal list does not grow.
    client.putItem(514, today, "3");
    EXPECT_EQ(0, client.requestReportEmail("r"));
    EXPECT_EQ("r", client.text(103));
    EXPECT_EQ((std::vector<int> { 1102 }), client.signals);

    // Yesterday's count no longer counts.
    client.putItem(514, yesterday, "3");
    EXPECT_EQ(0, client.requestReportEmail("r2"));
    EXPECT_EQ((std::vector<int> { 1102, 1105 }), client.signals);
}

TEST_F(RequestWriterTest, ACountAtTheTopDoesNotWrapBelowTheAllowance)
{
    // Adding one to the largest int would overflow. Were it to wrap to a negative number, that
    // would be below the allowance of 3 and requests would go out again, so the count stays at the
    // top while the increment still returns 0.
    const std::string top = std::to_string(std::numeric_limits<int>::max());
    client.putItem(513, "maxEmail", "3");
    client.putItem(514, today, top);
    EXPECT_EQ(0, store->incrementEmailCount());
    EXPECT_EQ(top, client.itemValue(514));
    EXPECT_EQ(0, client.requestSendEmail("hello"));
    EXPECT_TRUE(client.signals.empty());
}

TEST_F(RequestWriterTest, EachRequestUsesItsOwnCounter)
{
    struct Case {
        int (DbusManagerClient::*request)(const std::string&);
        int maxItem;
        const char* maxKey;
        int countItem;
        int text;
        int signal;
    };
    // Both e-mail requests share items 513 and 514, and both Telegram requests share 515 and 516,
    // so either one of a pair uses up the other's allowance. Texts and signals are separate for
    // each request.
    const std::vector<Case> cases = {
        { &DbusManagerClient::requestSendEmail, 513, "maxEmail", 514, 100, 1102 },
        { &DbusManagerClient::requestSendSMS, 517, "maxSMS", 518, 101, 1103 },
        { &DbusManagerClient::requestReportEmail, 513, "maxEmail", 514, 103, 1105 },
        { &DbusManagerClient::requestReportTelegram, 515, "maxTelegram", 516, 104, 1106 },
        { &DbusManagerClient::requestNotificationByTelegram, 515, "maxTelegram", 516, 102, 1104 },
    };
    // Logging is set up before the loop because the refusal message is read back from standard
    // error.
    Logger::setupProgramLogging("central_stores_test", true);
    for (const Case& c : cases) {
        FakeManagerClient fresh;
        // The allowance is 1 and no count exists yet, so 0 < 1 lets the first request through.
        fresh.putItem(c.maxItem, c.maxKey, "1");
        EXPECT_EQ(0, (fresh.*c.request)("abc"));
        EXPECT_EQ((std::vector<int> { c.signal }), fresh.signals) << c.signal;
        EXPECT_EQ("abc", fresh.text(c.text));

        // Not sent: the log says why, with the allowance's item.
        fresh.putItem(c.countItem, today, "1");
        // The capture encloses just the refused request, so the text searched below cannot stem
        // from the accepted one.
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, (fresh.*c.request)("def"));
        const std::string logged = testing::internal::GetCapturedStderr();
        // The total is still one signal, the one from the first request, even though the text has
        // been replaced.
        EXPECT_EQ(1u, fresh.signals.size()) << c.signal;
        EXPECT_EQ("def", fresh.text(c.text));
        EXPECT_NE(std::string::npos,
            logged.find("not sent: today's count 1 has reached the daily allowance 1 (item "
                + std::to_string(c.maxItem) + " \"" + c.maxKey + "\")"))
            << logged;
    }
}

TEST_F(RequestWriterTest, TelegramNotificationIsEncodedWhenItIsPlainText)
{
    // The colon and the space do not occur in Base64, so these texts are recognised as plain and
    // encoded. "YWJj" could already be Base64 and is stored unchanged. So is the "abc" of the test
    // before, which suggests that a length that is not a multiple of four does not count as plain
    // text.
    EXPECT_EQ(0, client.requestNotificationByTelegram("a:b"));
    EXPECT_EQ(veskEncry::base64Encode("a:b"), client.text(102));
    EXPECT_EQ(0, client.requestNotificationByTelegram("two words"));
    EXPECT_EQ(veskEncry::base64Encode("two words"), client.text(102));
    EXPECT_EQ(0, client.requestNotificationByTelegram("YWJj"));
    EXPECT_EQ("YWJj", client.text(102));
}

TEST_F(RequestWriterTest, WeatherRequestAlwaysSignals)
{
    // No weather allowance is stored, which would hold back the other requests, yet the signal is
    // raised. The number goes into text 105 in decimal form.
    EXPECT_EQ(0, client.requestWeatherForcast(7));
    EXPECT_EQ("7", client.text(105));
    EXPECT_EQ((std::vector<int> { 1120 }), client.signals);
}

} // namespace
