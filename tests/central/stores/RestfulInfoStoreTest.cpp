/*
 * Checks the store for the cloud connection, polling periods and time zone settings against an
 * in-memory fake client. Integer getters are driven by tables that pair an item id and key with
 * the expected default or clamped result. Other tests cover the setters' limits, the checks
 * against the country table, the time based token and the splitting of URLs. The fake's items are
 * inspected after the calls, because some getters store a default while clamping leaves the stored
 * text alone. Injected failures separate a value that is missing from one that could not be read.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "central/RestfulInfoStore.h"
#include "common/veskEncry.h"
#include "support/FakeManagerClient.h"

namespace {

class RestfulInfoStoreTest : public ::testing::Test {
protected:
    // Has to be declared before store, which is bound to an object this client hands out.
    FakeManagerClient fake;
    RestfulInfoStore& store = *fake.getRestfulInfoStore();
};

using IntGetter = std::function<int(RestfulInfoStore&, int&)>;

// One row of the defaults table: the item's id, the key expected after the read, and the value
// that a missing item yields.
struct IntDefault {
    const char* name;
    int id;
    const char* key;
    int expected;
    // Wrapped in a common signature so that one loop can call getters of different names.
    IntGetter get;
};

TEST_F(RestfulInfoStoreTest, IntegerDefaultsAreReturnedAndWrittenBack)
{
    // Items 213, 215 and 219 share one key but not one default: 215 gives 1800000, the other two
    // 6000. The id therefore identifies an item, not the key.
    const IntDefault cases[] = {
        { "scaled", 212, "pollingNodePeriodScaled", 6000,
            [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriodScaled(v); } },
        { "213", 213, "pollingNodePeriod", 6000,
            [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriod213(v); } },
        { "primary", 214, "pollingPrimay", 7200000,
            [](RestfulInfoStore& s, int& v) { return s.getPollingPrimay(v); } },
        { "node", 215, "pollingNodePeriod", 1800000,
            [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriod(v); } },
        { "divisor", 216, "unix_timer_devisor", 3600,
            [](RestfulInfoStore& s, int& v) { return s.getUnixTimerDevisor(v); } },
        { "219", 219, "pollingNodePeriod", 6000,
            [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriod219(v); } },
        { "min", 220, "mixPollingNodePeriod", 6000,
            [](RestfulInfoStore& s, int& v) { return s.getMixPollingNodePeriod(v); } },
        { "max", 221, "maxPolingNodePeriod", 240000,
            [](RestfulInfoStore& s, int& v) { return s.getMaxPolingNodePeriod(v); } },
        { "always", 303, "AlwaysConnect", 1,
            [](RestfulInfoStore& s, int& v) { return s.getAlwaysConnect(v); } },
        { "heartbeat", 304, "heartBeatPeriod", 60000,
            [](RestfulInfoStore& s, int& v) { return s.getHeartBeatPeriod(v); } },
        { "hotspot", 404, "hotspotPeriod", 150000,
            [](RestfulInfoStore& s, int& v) { return s.getHotspotPeriod(v); } },
        { "offset", 708, "UtcTimeZoneOffset", 25200,
            [](RestfulInfoStore& s, int& v) { return s.getUtcTimeZoneOffset(v); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row, so that defaults written back by one getter cannot influence
        // the next.
        FakeManagerClient client;
        // Another key under the id counts as missing.
        client.putItem(c.id, "foreign", "123");
        int value = -1;
        EXPECT_EQ(0, c.get(*client.getRestfulInfoStore(), value));
        EXPECT_EQ(c.expected, value);
        // The foreign key has been replaced, which shows that the default was written back and not
        // merely returned.
        EXPECT_EQ(c.key, client.itemKey(c.id));
    }
}

// Like IntDefault, but with a stored text under the right key and the result after limiting.
struct Clamp {
    const char* name;
    int id;
    const char* key;
    const char* stored;
    int expected;
    IntGetter get;
};

TEST_F(RestfulInfoStoreTest, GettersClampTheStoredValueWithoutChangingIt)
{
    const auto primary = [](RestfulInfoStore& s, int& v) { return s.getPollingPrimay(v); };
    const auto node = [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriod(v); };
    const auto divisor = [](RestfulInfoStore& s, int& v) { return s.getUnixTimerDevisor(v); };
    const auto heartbeat = [](RestfulInfoStore& s, int& v) { return s.getHeartBeatPeriod(v); };
    const auto hotspot = [](RestfulInfoStore& s, int& v) { return s.getHotspotPeriod(v); };
    const auto minimum = [](RestfulInfoStore& s, int& v) { return s.getMixPollingNodePeriod(v); };
    const auto maximum = [](RestfulInfoStore& s, int& v) { return s.getMaxPolingNodePeriod(v); };
    const auto p213 = [](RestfulInfoStore& s, int& v) { return s.getPollingNodePeriod213(v); };
    // Values just outside a bound fix its exact position: 43200001 comes back as 43200000, and
    // 299999 as 300000. The row with 9000000 shows that a value inside the range passes unchanged.
    const Clamp cases[] = {
        { "primary low", 214, "pollingPrimay", "1000", 7200000, primary },
        { "primary high", 214, "pollingPrimay", "43200001", 43200000, primary },
        { "primary inside", 214, "pollingPrimay", "9000000", 9000000, primary },
        { "node low", 215, "pollingNodePeriod", "299999", 300000, node },
        { "node high", 215, "pollingNodePeriod", "50000000", 43200000, node },
        { "divisor low", 216, "unix_timer_devisor", "10", 1800, divisor },
        { "divisor high", 216, "unix_timer_devisor", "90000", 43200, divisor },
        { "heartbeat low", 304, "heartBeatPeriod", "1000", 60000, heartbeat },
        { "hotspot low", 404, "hotspotPeriod", "1000", 60000, hotspot },
        { "min low", 220, "mixPollingNodePeriod", "10", 6000, minimum },
        { "max high", 221, "maxPolingNodePeriod", "999999", 240000, maximum },
        { "213 low", 213, "pollingNodePeriod", "5", 6000, p213 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeManagerClient client;
        client.putItem(c.id, c.key, c.stored);
        int value = 0;
        EXPECT_EQ(0, c.get(*client.getRestfulInfoStore(), value));
        EXPECT_EQ(c.expected, value);
        // The limit applies to the returned number only; the item keeps the text that was put
        // there.
        EXPECT_EQ(c.stored, client.itemValue(c.id));
    }
}

TEST_F(RestfulInfoStoreTest, FailedReadsGiveTheLowerBoundWhereTheGetterAdjustsAlways)
{
    int value = 0;
    // Makes the next client call fail, so it has to be armed again before each getter.
    fake.failNextCalls(1);
    EXPECT_EQ(-1, store.getHeartBeatPeriod(value));
    EXPECT_EQ(60000, value);
    fake.failNextCalls(1);
    EXPECT_EQ(-1, store.getPollingNodePeriod219(value));
    EXPECT_EQ(6000, value);
    fake.failNextCalls(1);
    // The variable still holds 6000 from the getter before, so the 0 shows that this one resets
    // its result on failure.
    EXPECT_EQ(-1, store.getAlwaysConnect(value));
    EXPECT_EQ(0, value);
    fake.failNextCalls(1);
    // On a failed read this getter leaves its range aside: the result is 0, not the lower bound of
    // 7200000.
    EXPECT_EQ(-1, store.getPollingPrimay(value));
    EXPECT_EQ(0, value);
}

TEST_F(RestfulInfoStoreTest, SettersRefuseOutOfRangeValues)
{
    // Both ends of the range are allowed, and the values one step outside are refused. Item 216
    // then still holds 43200, the last value accepted.
    EXPECT_EQ(0, store.setUnixTimerDevisor(1800));
    EXPECT_EQ(0, store.setUnixTimerDevisor(43200));
    EXPECT_EQ(-1, store.setUnixTimerDevisor(1799));
    EXPECT_EQ(-1, store.setUnixTimerDevisor(43201));
    EXPECT_EQ("43200", fake.itemValue(216));

    // The setter accepts less than the getter returns: 30000 can be stored, although reads are
    // raised to at least 60000.
    EXPECT_EQ(0, store.setHeartBeatPeriod(30000));
    EXPECT_EQ(0, store.setHeartBeatPeriod(900000));
    EXPECT_EQ(-1, store.setHeartBeatPeriod(29999));
    EXPECT_EQ(-1, store.setHeartBeatPeriod(900001));
    EXPECT_EQ("900000", fake.itemValue(304));

    EXPECT_EQ(-1, store.setPollingPrimay(-1));
    EXPECT_EQ(-1, store.setPollingNodePeriod(-1));
    // The sum is zero only if both refused calls left their items uncreated.
    EXPECT_EQ(0u, fake.items.count(214) + fake.items.count(215));

    // A value of 3 is ignored without an error, so the return value does not tell whether anything
    // was stored.
    EXPECT_EQ(0, store.setAlwaysConnect(3));
    EXPECT_EQ(0u, fake.items.count(303));
    EXPECT_EQ(0, store.setAlwaysConnect(2));
    EXPECT_EQ("2", fake.itemValue(303));

    // The four setters have the same signature, so a single loop can call them through member
    // pointers with an empty text.
    for (auto set : { &RestfulInfoStore::setEndpoint2, &RestfulInfoStore::setQuorDefaultUrl,
             &RestfulInfoStore::setWsEndpointUrl, &RestfulInfoStore::setConfigId }) {
        EXPECT_EQ(-1, (store.*set)(""));
    }
    for (int id : { 205, 207, 300, 217 })
        EXPECT_EQ(0u, fake.items.count(id)) << id;
}

TEST_F(RestfulInfoStoreTest, ScaledPollingIsStoredAtLeast6000AndClampedByBothBounds)
{
    // This setter corrects a low value instead of refusing it: 100 is stored as 6000.
    EXPECT_EQ(0, store.setPollingNodePeriodScaled(100));
    EXPECT_EQ("6000", fake.itemValue(212));

    fake.putItem(220, "mixPollingNodePeriod", "10000");
    fake.putItem(221, "maxPolingNodePeriod", "8000");
    fake.putItem(212, "pollingNodePeriodScaled", "9000");
    int value = 0;
    // The minimum is applied first and the maximum second: 9000 is raised to 10000 and then cut to
    // 8000. The opposite order would give 10000.
    EXPECT_EQ(0, store.getPollingNodePeriodScaled(value));
    EXPECT_EQ(8000, value); // the maximum wins when the bounds cross

    fake.putItem(221, "maxPolingNodePeriod", "20000");
    // With the bounds in order again, the same stored 9000 is only raised to the minimum.
    EXPECT_EQ(0, store.getPollingNodePeriodScaled(value));
    EXPECT_EQ(10000, value);
}

TEST_F(RestfulInfoStoreTest, TextItemsUseTheirKeysAndSharedKeysStayApart)
{
    store.setQuorEndpointUrl01("https://a");
    store.setQuorEndpointUrl02("https://b");
    store.setQuorEndpointUrl03("https://c");
    EXPECT_EQ("QuorEndpoinUrl01", fake.itemKey(208));
    EXPECT_EQ("QuorEndpoinUrl01", fake.itemKey(209));
    EXPECT_EQ("QuorEndpoinUrl02", fake.itemKey(210));
    std::string url;
    store.getQuorEndpointUrl02(url);
    EXPECT_EQ("https://b", url);

    // Plain getters read whatever key is stored.
    fake.putItem(201, "someone", "dev-7");
    // In contrast to the integer getters above, a foreign key does not make the item count as
    // missing.
    store.getDeviceId(url);
    EXPECT_EQ("dev-7", url);
}

TEST_F(RestfulInfoStoreTest, TimezoneAndCountryAreCheckedAgainstTheCountryTable)
{
    EXPECT_EQ(-1, store.setTimezoneId(""));
    // The name must be listed in the country table; being a known zone name elsewhere is not
    // enough.
    EXPECT_EQ(-1, store.setTimezoneId("Asia/Saigon"));
    EXPECT_EQ(0u, fake.items.count(704));
    EXPECT_EQ(0, store.setTimezoneId("Asia/Tokyo"));
    EXPECT_EQ("TimezoneId", fake.itemKey(704));

    // Country codes are compared with their case, so "vn" is refused and "VN" accepted.
    EXPECT_EQ(-1, store.setCountry("vn"));
    EXPECT_EQ(0u, fake.items.count(706));
    EXPECT_EQ(0, store.setCountry("VN"));
    EXPECT_EQ("VN", fake.itemValue(706));
}

TEST_F(RestfulInfoStoreTest, TimezoneLabelsAndOffsets)
{
    std::string label;
    EXPECT_EQ(0, store.getTimezoneLabel(label));
    EXPECT_EQ("UTC +07:00", label);
    // The default label is returned without creating a time zone item.
    EXPECT_EQ(0u, fake.items.count(704));

    // A label is turned into a zone name before it is stored, here Asia/Tbilisi for +04:00.
    EXPECT_EQ(0, store.setTimezoneByLabel("UTC +04:00"));
    EXPECT_EQ("Asia/Tbilisi", fake.itemValue(704));
    // No zone belongs to this label, so the call fails and the zone set before stays in force.
    EXPECT_EQ(-1, store.setTimezoneByLabel("UTC +05:00"));
    EXPECT_EQ(0, store.getTimezoneLabel(label));
    EXPECT_EQ("UTC +04:00", label);

    EXPECT_EQ(0, store.getTimezoneLabelForOffset(0, label));
    EXPECT_EQ("UTC", label);
    // 18000 seconds are five hours, for which there is no label. The call still returns 0, so the
    // caller has to look for an empty text.
    EXPECT_EQ(0, store.getTimezoneLabelForOffset(18000, label));
    EXPECT_EQ("", label);

    // A zone without a label falls back to +07:00 and stores its zone.
    fake.putItem(704, "TimezoneId", "Europe/Paris");
    EXPECT_EQ(0, store.getTimezoneLabel(label));
    EXPECT_EQ("UTC +07:00", label);
    EXPECT_EQ("Asia/Ho_Chi_Minh", fake.itemValue(704));

    int offset = 0;
    fake.putItem(704, "TimezoneId", "Asia/Tokyo");
    // Nine hours ahead of UTC, 9 * 3600 = 32400, worked out from the zone name.
    EXPECT_EQ(0, store.getUtcOffset(offset));
    EXPECT_EQ(32400, offset);
    // Once this flag is set, the offset stored separately takes precedence, so 3600 is returned
    // although the zone is still Asia/Tokyo.
    store.setTimezoneIsSetByZpc(true);
    store.setUtcTimeZoneOffset(3600);
    EXPECT_EQ(0, store.getUtcOffset(offset));
    EXPECT_EQ(3600, offset);

    // An arbitrary start value shows that an unknown zone leaves the argument untouched while the
    // call returns 0. Callers need to initialise it.
    offset = 77;
    fake.putItem(704, "TimezoneId", "Nowhere/City");
    EXPECT_EQ(0, store.getOffsetOfTimezoneId(offset));
    EXPECT_EQ(77, offset);
}

TEST_F(RestfulInfoStoreTest, TimeTokenHashesTheSecretWithTheTimeSlot)
{
    // Both outputs start filled, so the refused algorithm name is seen to clear them.
    std::string token = "old";
    std::string divisor = "old";
    EXPECT_EQ(-1, store.makeTimeToken("s3cret", "SHA-1", token, divisor));
    EXPECT_EQ("", token);
    EXPECT_EQ("", divisor);

    store.setUnixTimerDevisor(3600);
    std::string expected;
    long before = 0;
    // The token depends on the current time divided by the divisor: second 7199 belongs to slot 1
    // and second 7200 to slot 2. If the slot changes during the call, the comparison would be
    // unfair, so the round is repeated until it begins and ends in the same slot.
    do {
        before = static_cast<long>(time(nullptr)) / 3600;
        EXPECT_EQ(0, store.makeTimeToken("s3cret", "SHA-256", token, divisor));
        veskEncry::sha256Hex("s3cret" + std::to_string(before), expected);
    } while (before != static_cast<long>(time(nullptr)) / 3600);
    EXPECT_EQ(expected, token);
    EXPECT_EQ(64u, token.size());
    EXPECT_EQ("3600", divisor);

    // No divisor: no token, and no division by zero.
    fake.failNextCalls(1);
    // The divisor cannot be read, so the call fails before dividing, and the token of the previous
    // call is cleared.
    EXPECT_EQ(-1, store.makeTimeToken("s3cret", "SHA-256", token, divisor));
    EXPECT_EQ("", token);
    EXPECT_EQ("", divisor);
}

TEST_F(RestfulInfoStoreTest, SplitUrlSeparatesBaseAndPath)
{
    struct Case {
        const char* url;
        const char* suffix;
        const char* base;
        const char* path;
    };
    // Repeated slashes in the path collapse, also where the suffix meets a trailing slash: "/ws/"
    // and "/x" give "/ws/x". The port belongs to the base, and the colons inside a bracketed IPv6
    // address must not be taken for its start.
    const Case cases[] = {
        { "https://cloud.example/a//b", "", "https://cloud.example", "/a/b" },
        { "https://cloud.example/api/v1", "/node", "https://cloud.example", "/api/v1/node" },
        { "https://cloud.example", "/node", "https://cloud.example", "/node" },
        { "wss://cloud.example:8443/ws/", "/x", "wss://cloud.example:8443", "/ws/x" },
        { "http://[::1]:8080/api", "/node", "http://[::1]:8080", "/api/node" },
        { "https://[2001:db8::7]", "/node", "https://[2001:db8::7]", "/node" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string base;
        std::string path;
        EXPECT_EQ(0, store.splitUrl(c.url, c.suffix, base, path));
        EXPECT_EQ(c.base, base);
        EXPECT_EQ(c.path, path);
    }
}

} // namespace
