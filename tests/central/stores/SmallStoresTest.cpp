/*
 * Exercises four small stores, each obtained from a FakeManagerClient, and checks the results
 * through what that client records: items with a key and a value, numbered texts, signals, timers,
 * alarms and calls. A test either puts data into the client and reads it through a store, or
 * writes through a store and looks at the recorded data. Return codes alone prove little here,
 * because several refused inputs still return 0, so the recorded data is what decides. Cases that
 * must not affect one another get a client of their own.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "central/LocalizationInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/veskEncry.h"
#include "support/FakeManagerClient.h"

namespace {

TEST(TimerInfoStore, TimersCarryTheProgramsAppIdAndMode)
{
    FakeManagerClient client(9);
    TimerInfoStore* timers = client.getTimerInfoStore();
    // A duration of zero or less returns 0 like a successful start, so only the empty timer list
    // shows that nothing was sent.
    EXPECT_EQ(0, timers->startTimeout(5, 0));
    EXPECT_EQ(0, timers->startInterval(5, -3));
    EXPECT_TRUE(client.timers.empty());

    EXPECT_EQ(0, timers->startTimeout(5, 30000));
    EXPECT_EQ(0, timers->cancelTimeout(5));
    EXPECT_EQ(0, timers->startInterval(6, 1000));
    EXPECT_EQ(0, timers->cancelInterval(6));
    struct Expected {
        int timerId;
        int mode;
        int milliseconds;
    };
    // Starting and cancelling travel as the same kind of record and differ by mode: 1 and 2 start
    // and cancel a timeout, 3 and 4 an interval. A cancel carries 0 milliseconds.
    const std::vector<Expected> expected = { { 5, 1, 30000 }, { 5, 2, 0 }, { 6, 3, 1000 }, { 6, 4, 0 } };
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(expected.size(), client.timers.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(9, client.timers[i].appId);
        EXPECT_EQ(expected[i].timerId, client.timers[i].timerId);
        EXPECT_EQ(expected[i].mode, client.timers[i].mode);
        EXPECT_EQ(expected[i].milliseconds, client.timers[i].milliseconds);
    }
}

TEST(TimerInfoStore, AlarmClockTimes)
{
    struct Case {
        const char* time;
        int seconds; // -1: nothing sent
    };
    // Times become seconds since midnight, so 06:30:00 gives 6 * 3600 + 30 * 60 = 23400, and a
    // leading date does not change that. The upper bound 24:00:00 = 86400 is still accepted, one
    // second more is not. Hours need two digits and the separators must be colons.
    const std::vector<Case> cases = {
        { "06:30:00", 23400 },
        { "2024/01/01 06:30:00", 23400 },
        { "00:00:00", 0 },
        { "23:59:59", 86399 },
        { "24:00:00", 86400 },
        { "24:00:01", -1 },
        { "99:99:99", -1 },
        { "6:30:00", -1 },
        { "06-30-00", -1 },
        { "morning", -1 },
        { "", -1 },
    };
    for (const Case& c : cases) {
        FakeManagerClient client(3);
        // Malformed times also return 0, so a caller cannot learn from the result whether an alarm
        // was set.
        EXPECT_EQ(0, client.getTimerInfoStore()->startAlarmClock(2, c.time)) << c.time;
        if (c.seconds < 0) {
            EXPECT_TRUE(client.alarms.empty()) << c.time;
            continue;
        }
        ASSERT_EQ(1u, client.alarms.size()) << c.time;
        EXPECT_EQ(3, client.alarms[0].appId);
        EXPECT_EQ(2, client.alarms[0].alarmId);
        EXPECT_EQ(1, client.alarms[0].mode);
        EXPECT_EQ(c.seconds, client.alarms[0].seconds) << c.time;
    }

    FakeManagerClient client(3);
    // Stopping sends an alarm record too, with mode 2 and 0 seconds in place of a time.
    EXPECT_EQ(0, client.getTimerInfoStore()->stopAlarmClock(4));
    ASSERT_EQ(1u, client.alarms.size());
    EXPECT_EQ(2, client.alarms[0].mode);
    EXPECT_EQ(0, client.alarms[0].seconds);
}

TEST(TimerInfoStore, NtpSynchronisationHoldsOnceSeen)
{
    FakeManagerClient client;
    TimerInfoStore* timers = client.getTimerInfoStore();
    EXPECT_FALSE(timers->isNtpSynchronized());
    // Text 8 is compared with a fixed word, not merely tested for being filled: "yes" does not
    // count, while upper case "TRUE" does.
    client.texts[8] = "yes";
    EXPECT_FALSE(timers->isNtpSynchronized());
    client.texts[8] = "TRUE";
    EXPECT_TRUE(timers->isNtpSynchronized());
    client.texts[8] = "false";
    // Once true, the answer is remembered by the store. The text now says "false" and the call
    // count stays the same, so the second answer cannot have come from the client.
    const size_t calls = client.calls.size();
    EXPECT_TRUE(timers->isNtpSynchronized());
    EXPECT_EQ(calls, client.calls.size());
}

// The client must be declared before the store, because members are initialised in declaration
// order and the store pointer is fetched from the client.
class LocalizationInfoStoreTest : public ::testing::Test {
protected:
    FakeManagerClient client;
    LocalizationInfoStore* store = client.getLocalizationInfoStore();
};

TEST_F(LocalizationInfoStoreTest, LanguageMustBeInTheTable)
{
    EXPECT_EQ(-1, store->setLanguage("xx"));
    EXPECT_EQ(-1, store->setLanguage(""));
    // A refused code must leave item 700 unwritten, not just return -1.
    EXPECT_EQ(0u, client.items.count(700));
    EXPECT_EQ(0, store->setLanguage("vi"));
    EXPECT_EQ("Language", client.itemKey(700));
    EXPECT_EQ("vi", client.itemValue(700));
}

TEST_F(LocalizationInfoStoreTest, LanguageReadsTheStoredCodeUnderItsKey)
{
    std::string code;
    // Only the setter checks the table. A stored code outside it, such as "zz", is handed back
    // unchanged.
    client.putItem(700, "Language", "zz");
    EXPECT_EQ(0, store->getLanguage(code));
    EXPECT_EQ("zz", code);

    // A stored key other than "Language" makes the item count as missing, even though "vi" would
    // be a valid code. The default "en" is returned and written back together with the right key.
    client.putItem(700, "Other", "vi");
    EXPECT_EQ(0, store->getLanguage(code));
    EXPECT_EQ("en", code);
    EXPECT_EQ("Language", client.itemKey(700));
    EXPECT_EQ("en", client.itemValue(700));

    client.putItem(700, "Language", "de");
    EXPECT_EQ(0, store->resetToDefault());
    EXPECT_EQ("en", client.itemValue(700));
}

TEST_F(LocalizationInfoStoreTest, CurrentAndCloudLanguage)
{
    std::string code;
    client.putItem(700, "Language", "vi");
    // Item 701 does not exist yet, so the current language falls back to the "vi" of item 700.
    // Once 701 is written, it takes precedence.
    EXPECT_EQ(0, store->getCurrentLanguage(code));
    EXPECT_EQ("vi", code);
    EXPECT_EQ(0, store->setCurrentLanguage("ja"));
    EXPECT_EQ("curLag", client.itemKey(701));
    EXPECT_EQ(0, store->getCurrentLanguage(code));
    EXPECT_EQ("ja", code);

    // This default is a plain "en": it neither follows the "vi" in item 700 nor gets written back
    // to item 702.
    EXPECT_EQ(0, store->getLanguageZpc(code));
    EXPECT_EQ("en", code);
    EXPECT_EQ(0u, client.items.count(702));
    EXPECT_EQ(0, store->setLanguageZpc("ko"));
    EXPECT_EQ("languageZPC", client.itemKey(702));
    EXPECT_EQ(0, store->getLanguageZpc(code));
    EXPECT_EQ("ko", code);

    std::string codes;
    EXPECT_EQ(0, store->getLanguageCodesJson(codes));
    // The whole text is compared, so the order of the codes matters as well as their presence.
    EXPECT_EQ(
        R"(["vi","en","th","de","ja","ko","zh","hi","id","ms","km","lo","my","es","ru","fr","it","ar","tr","pl"])",
        codes);
}

TEST_F(LocalizationInfoStoreTest, GpsPositionIsBase64JsonAndSignalled)
{
    EXPECT_EQ(0, store->setGpsLatLng(10.5, -20.25));
    EXPECT_EQ("gps", client.itemKey(710));
    const std::string json = veskEncry::base64Decode(client.itemValue(710));
    // The spaces inside the braces are part of the stored form, since the decoded text is compared
    // exactly.
    EXPECT_EQ(R"({ "lat": 10.5, "lng": -20.25 })", json);
    EXPECT_EQ((std::vector<int> { 505 }), client.signals);

    std::string gps;
    EXPECT_EQ(0, store->getGps(gps));
    // The getter returns the Base64 text as stored, leaving the decoding to its caller.
    EXPECT_EQ(client.itemValue(710), gps);

    EXPECT_EQ(0, store->setAddress("1 Main St"));
    std::string address;
    EXPECT_EQ(0, store->getAddress(address));
    EXPECT_EQ("1 Main St", address);
    EXPECT_EQ("address", client.itemKey(709));
}

TEST(PrivateSettingInfoStore, ItemsAreNumberedByAppId)
{
    FakeManagerClient client(9);
    PrivateSettingInfoStore* store = client.getPrivateSettingInfoStore();
    EXPECT_EQ(0, store->setPrivateItem(1, "k", "v"));
    EXPECT_EQ(0, store->setPrivateItem(99, "k99", "v99"));
    // The item number is 1000 + 100 * appId + index, so app 9 with index 1 gives 1901 and index 99
    // gives 1999. Index 100 would give 2000, which is index 0 of app 10, hence the limit.
    EXPECT_EQ("v", client.itemValue(1901));
    EXPECT_EQ("k99", client.itemKey(1999));

    const size_t before = client.items.size();
    // Writes with an index outside the range, an empty key or an empty value are dropped with
    // result 0. The unchanged item count is the evidence.
    EXPECT_EQ(0, store->setPrivateItem(100, "k", "v"));
    EXPECT_EQ(0, store->setPrivateItem(-1, "k", "v"));
    EXPECT_EQ(0, store->setPrivateItem(2, "", "v"));
    EXPECT_EQ(0, store->setPrivateItem(2, "k", ""));
    EXPECT_EQ(0, store->setPrivateInt(100, 5));
    EXPECT_EQ(before, client.items.size());

    std::string key = "kept";
    std::string value = "kept";
    const size_t calls = client.calls.size();
    // Reads outside the range return 0 as well, without calling the client or touching the output
    // arguments, so callers keep whatever they passed in.
    EXPECT_EQ(0, store->getPrivateItem(100, key, value));
    int number = 17;
    EXPECT_EQ(0, store->getPrivateInt(-1, number));
    EXPECT_EQ(calls, client.calls.size());
    EXPECT_EQ("kept", key);
    EXPECT_EQ(17, number);

    EXPECT_EQ(0, store->getPrivateItem(99, key, value));
    EXPECT_EQ("k99", key);
    EXPECT_EQ("v99", value);
}

TEST(PrivateSettingInfoStore, Integers)
{
    FakeManagerClient client(2);
    PrivateSettingInfoStore* store = client.getPrivateSettingInfoStore();
    EXPECT_EQ(0, store->setPrivateInt(3, 42));
    // An integer is stored as its decimal text in both the key and the value.
    EXPECT_EQ("42", client.itemKey(1203));
    EXPECT_EQ("42", client.itemValue(1203));

    int number = -1;
    EXPECT_EQ(0, store->getPrivateInt(3, number));
    EXPECT_EQ(42, number);

    // A missing integer reads as 0 and that 0 is written back, replacing the 42 left in the
    // variable.
    EXPECT_EQ(0, store->getPrivateInt(4, number));
    EXPECT_EQ(0, number);
    EXPECT_EQ("0", client.itemValue(1204));

    client.putItem(1205, "x", "abc");
    number = -1;
    EXPECT_EQ(0, store->getPrivateInt(5, number));
    EXPECT_EQ(0, number);

    // Unlike text that is not a number, which reads as 0 with success, a failed call returns -1
    // and leaves the caller's number alone.
    client.failNextCalls(1);
    number = 8;
    EXPECT_EQ(-1, store->getPrivateInt(3, number));
    EXPECT_EQ(8, number);
}

TEST(UserInfoStore, SubscriptionTypeSetsTheSmsSwitches)
{
    struct Case {
        int type;
        const char* smsEnabled; // "" when untouched
        const char* maxSMS;
        const char* subType;
    };
    // Type 1 turns SMS off with an allowance of 0, while 2, 3 and 5 turn it on with 5. Types 0 and
    // 6 are refused without writing any of the three items, although the result is still 0.
    const std::vector<Case> cases = {
        { 1, "false", "0", "1" },
        { 2, "true", "5", "2" },
        { 3, "true", "5", "3" },
        { 5, "true", "5", "5" },
        { 0, "", "", "" },
        { 6, "", "", "" },
    };
    for (const Case& c : cases) {
        FakeManagerClient client;
        EXPECT_EQ(0, client.getUserInfoStore()->setSubType(c.type));
        EXPECT_EQ(c.smsEnabled, client.itemValue(851)) << c.type;
        EXPECT_EQ(c.maxSMS, client.itemValue(517)) << c.type;
        EXPECT_EQ(c.subType, client.itemValue(52)) << c.type;
        if (*c.subType) {
            EXPECT_EQ("subType", client.itemKey(52));
        }
    }
}

TEST(UserInfoStore, MissingSubscriptionTypeAppliesTypeOne)
{
    FakeManagerClient client;
    int type = -1;
    EXPECT_EQ(0, client.getUserInfoStore()->getSubType(type));
    // The first read reports 0 for "not set" although it has just applied type 1, including its
    // SMS switch. Only the next read returns 1.
    EXPECT_EQ(0, type);
    EXPECT_EQ("1", client.itemValue(52));
    EXPECT_EQ("false", client.itemValue(851));

    EXPECT_EQ(0, client.getUserInfoStore()->getSubType(type));
    EXPECT_EQ(1, type);
}

TEST(UserInfoStore, AccountNameLoginAndCollecting)
{
    FakeManagerClient client;
    UserInfoStore* store = client.getUserInfoStore();
    EXPECT_EQ(0, store->setUser("a@b.c", "secret"));
    // The two halves of an account are kept apart: the address is an item, the password a text.
    EXPECT_EQ("UserEmail", client.itemKey(100));
    EXPECT_EQ("secret", client.text(2));
    std::string email;
    std::string password;
    EXPECT_EQ(0, store->getUser(email, password));
    EXPECT_EQ("a@b.c", email);
    EXPECT_EQ("secret", password);

    EXPECT_EQ(0, store->setDisplayName("Ann"));
    std::string name;
    EXPECT_EQ(0, store->getDisplayName(name));
    EXPECT_EQ("Ann", name);
    EXPECT_EQ("displayName", client.itemKey(51));

    unsigned long login = 0;
    const unsigned long before = static_cast<unsigned long>(time(nullptr));
    // A missing login time is filled in with the current time and stored. The margin of 5 seconds
    // allows for a slow run.
    EXPECT_EQ(0, store->getLastLogin(login));
    EXPECT_GE(login, before);
    EXPECT_LE(login, before + 5);
    EXPECT_EQ("LastLogin", client.itemKey(50));
    EXPECT_EQ(std::to_string(login), client.itemValue(50));
    // This value is above the largest signed 32-bit number, 2147483647, so it would not survive
    // being parsed as a 32-bit int.
    EXPECT_EQ(0, store->setLastLogin(4000000000UL));
    EXPECT_EQ(0, store->getLastLogin(login));
    EXPECT_EQ(4000000000UL, login);

    bool flag = false;
    EXPECT_EQ(0, store->isCollectingSensor(flag));
    // A missing collecting flag defaults to true and is written back under its key.
    EXPECT_TRUE(flag);
    EXPECT_EQ("CollectingSensor", client.itemKey(53));
    EXPECT_EQ(0, store->setCollectingEnergy(false));
    EXPECT_EQ(0, store->isCollectingEnergy(flag));
    EXPECT_FALSE(flag);
}

} // namespace
