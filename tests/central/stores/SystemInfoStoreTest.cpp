/*
 * Runs SystemInfoStore against a FakeManagerClient that holds the numbered items and texts the
 * store works on. A test seeds items with putItem, calls a getter or setter, then looks at the
 * client to see which key and value the store left there. Getters often write a default back when
 * the item is empty, so many tests check the item after a mere read. Table tests build a new
 * client for each row where an earlier row could leave state behind. The last two tests need no
 * fixture: they cover the free functions and a store built on a null client.
 */
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "central/SystemInfoStore.h"
#include "records/JsonSystemInfo.h"
#include "support/FakeManagerClient.h"

namespace {

class SystemInfoStoreTest : public ::testing::Test {
protected:
    // Must stay declared before store: members are initialised in this order, and store is fetched
    // from client.
    FakeManagerClient client;
    SystemInfoStore* store = client.getSystemInfoStore();
};

// The cut is not a plain limit of 48: an id of 48 characters is kept whole, while one of 49
// shrinks to its first 42.
TEST_F(SystemInfoStoreTest, HardwareIdIsTheFactoryIdCutWhenLong)
{
    struct Case {
        size_t length;
        size_t expected;
    };
    for (const Case& c : std::vector<Case> { { 49, 42 }, { 48, 48 }, { 1, 1 }, { 0, 0 } }) {
        // A new client per row, because a store keeps a complete factory identity and would answer
        // the next row with the old id.
        FakeManagerClient fresh;
        const std::string factoryId(c.length, 'f');
        fresh.putItem(1, "manu", factoryId);
        // Filled beforehand so that the row of length 0 proves the getter clears the output
        // instead of leaving it alone.
        std::string id = "stale";
        EXPECT_EQ(0, fresh.getSystemInfoStore()->getHardwareId(id));
        EXPECT_EQ(factoryId.substr(0, c.expected), id) << c.length;
    }
}

// The identity is kept only when key and value are both present. Until then each read goes back to
// the client.
TEST_F(SystemInfoStoreTest, FactoryIdentityIsCachedOnceComplete)
{
    std::string key;
    std::string value;
    // With an empty key the value is still handed out, but the pair is not kept: the next read has
    // to find id-1.
    client.putItem(1, "", "id-only");
    EXPECT_EQ(0, store->getFactoryInfo(key, value));
    EXPECT_EQ("id-only", value);

    client.putItem(1, "manu", "id-1");
    EXPECT_EQ(0, store->getFactoryInfo(key, value));
    client.putItem(1, "manu", "id-2");
    // The client now holds id-2, yet the store must answer id-1 without one more client call.
    const size_t callsBefore = client.calls.size();
    EXPECT_EQ(0, store->getFactoryInfo(key, value));
    EXPECT_EQ("manu", key);
    EXPECT_EQ("id-1", value);
    EXPECT_EQ(callsBefore, client.calls.size());

    // The hardware id comes from the same kept pair, so it is id-1 as well and not the newer id-2.
    std::string id;
    EXPECT_EQ(0, store->getHardwareId(id));
    EXPECT_EQ("id-1", id);

    // Item 2 has its own pair, which the kept factory identity must not shadow.
    client.putItem(2, "2023-01-01", "fw-1.2");
    EXPECT_EQ(0, store->getEepromIdentity(key, value));
    EXPECT_EQ("2023-01-01", key);
    EXPECT_EQ("fw-1.2", value);
}

TEST_F(SystemInfoStoreTest, FailedFactoryReadKeepsTheOutputs)
{
    // Both outputs start with marker values, so a failed read that cleared or half filled them
    // would show.
    std::string key = "k";
    std::string value = "v";
    client.failNextCalls(1);
    EXPECT_EQ(-1, store->getFactoryInfo(key, value));
    EXPECT_EQ("k", key);
    EXPECT_EQ("v", value);
}

// The default name is "SmartSocket " followed by the value of item 401, here A1B2. Reading an
// unset name also stores that default in item 4; a name set later wins until resetToDefault builds
// the default again.
TEST_F(SystemInfoStoreTest, DeviceNameDefaultsToTheBaseName)
{
    client.putItem(401, "base", "A1B2");
    std::string name;
    EXPECT_EQ(0, store->getDeviceName(name));
    EXPECT_EQ("SmartSocket A1B2", name);
    EXPECT_EQ("deviceName", client.itemKey(4));
    EXPECT_EQ("SmartSocket A1B2", client.itemValue(4));

    EXPECT_EQ(0, store->setDeviceName("Kitchen"));
    EXPECT_EQ(0, store->getDeviceName(name));
    EXPECT_EQ("Kitchen", name);

    EXPECT_EQ(0, store->resetToDefault());
    EXPECT_EQ("SmartSocket A1B2", client.itemValue(4));
}

// The item's key counts as well as its value. An unknown value under the right key succeeds as
// type 0, while a wrong key or an empty value fails with -1.
TEST_F(SystemInfoStoreTest, DeviceType)
{
    struct Case {
        const char* key;
        const char* value;
        int result;
        int type;
        const char* name;
    };
    const std::vector<Case> cases = {
        { "DeviceType", "Mirad-Socket", 0, 1, "Mirad-Socket" },
        { "DeviceType", "Mirad-Sensor", 0, 2, "Mirad-Sensor" },
        { "DeviceType", "Toaster", 0, 0, "Mirad-Unsupported" },
        { "Other", "Mirad-Socket", -1, -7, "N.A" },
        { "DeviceType", "", -1, -7, "N.A" },
    };
    for (const Case& c : cases) {
        FakeManagerClient fresh;
        fresh.putItem(5, c.key, c.value);
        // No type in the table is -7, so finding it afterwards means the failed call left the
        // output alone. The name getter differs: on failure it writes "N.A".
        int type = -7;
        std::string name;
        EXPECT_EQ(c.result, fresh.getSystemInfoStore()->getDeviceType(type)) << c.value;
        EXPECT_EQ(c.type, type) << c.value;
        EXPECT_EQ(c.result, fresh.getSystemInfoStore()->getDeviceTypeName(name));
        EXPECT_EQ(c.name, name) << c.value;
    }

    EXPECT_EQ(0, store->setDeviceType(2));
    EXPECT_EQ("DeviceType", client.itemKey(5));
    EXPECT_EQ("Mirad-Sensor", client.itemValue(5));
    // Refused numbers lie on both sides of the known ones, with 3 directly after the highest type
    // in the table.
    for (int unknown : { 9, -1, 3, std::numeric_limits<int>::max() })
        EXPECT_EQ(-1, store->setDeviceType(unknown)) << unknown;
    // A refused type must leave the earlier one stored.
    EXPECT_EQ("Mirad-Sensor", client.itemValue(5));
}

// Unlike the device type, the key is ignored here and reading does not fail: unknown text gives
// type 0 with the name "error", and an empty item gives the default, 1 for Wi-Fi.
TEST_F(SystemInfoStoreTest, TransportType)
{
    struct Case {
        const char* stored;
        int type;
        const char* name;
    };
    for (const Case& c : std::vector<Case> {
             { "Ethernet", 2, "Ethernet" }, { "Carrier pigeon", 0, "error" }, { "", 1, "Wi-Fi" } }) {
        FakeManagerClient fresh;
        fresh.putItem(6, "whatever", c.stored);
        int type = -1;
        std::string name;
        EXPECT_EQ(0, fresh.getSystemInfoStore()->getTransportType(type));
        EXPECT_EQ(c.type, type) << c.stored;
        EXPECT_EQ(0, fresh.getSystemInfoStore()->getTransportTypeName(name));
        EXPECT_EQ(c.name, name);
    }

    // Nothing is stored in item 6 yet, so this read also writes the default with its proper key.
    int type = 0;
    EXPECT_EQ(0, store->getTransportType(type));
    EXPECT_EQ("TransportType", client.itemKey(6));
    EXPECT_EQ("Wi-Fi", client.itemValue(6));
    // 6 is the highest number accepted; 7 and -1 are refused and leave Zigbee in place.
    EXPECT_EQ(0, store->setTransportType(6));
    EXPECT_EQ("Zigbee", client.itemValue(6));
    EXPECT_EQ(-1, store->setTransportType(7));
    EXPECT_EQ(-1, store->setTransportType(-1));
    EXPECT_EQ("Zigbee", client.itemValue(6));
}

TEST_F(SystemInfoStoreTest, BooleanItemsAndTheirDefaults)
{
    struct Case {
        // A pointer to member lets one loop drive all the getters, which share the same signature.
        int (SystemInfoStore::*get)(bool&);
        int id;
        const char* key;
        bool def;
    };
    const std::vector<Case> cases = {
        { &SystemInfoStore::getWarmboot, 3, "Warmboot", false },
        { &SystemInfoStore::getOledSupported, 25, "OledSupported", false },
        { &SystemInfoStore::getSensorSupported, 26, "SensorSupported", true },
        { &SystemInfoStore::getSwitchBtnSupported, 27, "SwitchBtnSupported", false },
        { &SystemInfoStore::getWebsocketSupported, 28, "WebsocketSupported", false },
        { &SystemInfoStore::getRestfulSupported, 29, "RestfulSupported", false },
        { &SystemInfoStore::getLocalCentralSupported, 30, "LocalCentralSupported", true },
        { &SystemInfoStore::isOnlySensor, 32, "onlySensor", false },
        { &SystemInfoStore::isDeviceRegistered, 211, "register", false },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the default, so the check passes only if the getter really
        // writes the output.
        bool out = !c.def;
        EXPECT_EQ(0, (store->*c.get)(out));
        EXPECT_EQ(c.def, out) << c.key;
        // The read alone must have stored the default as "true" or "false" under the item's key.
        EXPECT_EQ(c.key, client.itemKey(c.id));
        EXPECT_EQ(c.def ? "true" : "false", client.itemValue(c.id));
    }
}

TEST_F(SystemInfoStoreTest, DeviceStatusSerialAndFee)
{
    int status = -1;
    EXPECT_EQ(0, store->getDeviceStatus(status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("deviceStatus", client.itemKey(10));
    EXPECT_EQ("0", client.itemValue(10));
    EXPECT_EQ(0, store->setDeviceStatus(3));
    EXPECT_EQ(0, store->getDeviceStatus(status));
    EXPECT_EQ(3, status);
    // Text that is no number reads as status 0 and still counts as success.
    client.putItem(10, "deviceStatus", "x");
    EXPECT_EQ(0, store->getDeviceStatus(status));
    EXPECT_EQ(0, status);

    client.putItem(8, "any", "SN-1");
    std::string serial;
    EXPECT_EQ(0, store->getSerialNumber(serial));
    EXPECT_EQ("SN-1", serial);

    // The fee is the exception among the defaults: "fee" is returned but item 31 is not created.
    std::string fee;
    EXPECT_EQ(0, store->getFee(fee));
    EXPECT_EQ("fee", fee);
    EXPECT_EQ(0u, client.items.count(31));
    client.putItem(31, "k", "premium");
    EXPECT_EQ(0, store->getFee(fee));
    EXPECT_EQ("premium", fee);
}

// Items 850 and 211 follow the flag both ways. Only unregistering resets the rest: item 52 goes
// back from 3 to 1, 851 to false and 517 to 0, while registering leaves item 52 as it was.
TEST_F(SystemInfoStoreTest, RegistrationSwitch)
{
    client.putItem(52, "subType", "3");
    EXPECT_EQ(0, store->setDeviceRegister(true));
    EXPECT_EQ("true", client.itemValue(850));
    EXPECT_EQ("true", client.itemValue(211));
    EXPECT_EQ("register", client.itemKey(211));
    EXPECT_EQ("3", client.itemValue(52));

    EXPECT_EQ(0, store->setDeviceRegister(false));
    EXPECT_EQ("false", client.itemValue(850));
    EXPECT_EQ("1", client.itemValue(52));
    EXPECT_EQ("false", client.itemValue(851));
    EXPECT_EQ("0", client.itemValue(517));
    EXPECT_EQ("false", client.itemValue(211));
}

TEST_F(SystemInfoStoreTest, DeviceInfoText)
{
    JsonSystemInfo record;
    // The uptime marks the record: when no text is stored, the result is -2 and the caller's
    // record keeps its 77.
    record.setUptime(77);
    EXPECT_EQ(-2, store->getDeviceInfoText(record));
    EXPECT_EQ(77, record.getUptime());

    JsonSystemInfo written;
    written.setUptime(5);
    written.setSerialNumber("SN");
    EXPECT_EQ(0, store->setDeviceInfoText(written));
    EXPECT_FALSE(client.text(5).empty());
    JsonSystemInfo read;
    EXPECT_EQ(0, store->getDeviceInfoText(read));
    EXPECT_EQ(5, read.getUptime());
    EXPECT_EQ("SN", read.getSerialNumber());

    EXPECT_EQ(0, store->setText9("nine"));
    // The result is 0 even when the client call fails, so only the text itself, still "nine",
    // shows that the write was lost.
    client.failNextCalls(1);
    EXPECT_EQ(0, store->setText9("lost"));
    EXPECT_EQ("nine", client.text(9));
}

TEST(SystemInfoFunctions, VersionAndUuids)
{
    std::string version;
    getDefaultVersion(version);
    EXPECT_EQ("1.0.0", version);

    // regex_match needs the whole string to fit, so upper-case digits, braces or trailing
    // characters would fail.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    // A set drops duplicates, so 50 entries at the end mean that no two ids were equal.
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        std::string id = generateUuid();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(50u, ids.size());
}

// With no client to ask, getters and setters alike must return -1 and not follow the null pointer.
TEST(SystemInfoFunctions, StoreWithoutClientRefuses)
{
    SystemInfoStore store(nullptr);
    std::string text;
    bool flag = false;
    int number = 0;
    EXPECT_EQ(-1, store.getDeviceName(text));
    EXPECT_EQ(-1, store.getWarmboot(flag));
    EXPECT_EQ(-1, store.getDeviceStatus(number));
    EXPECT_EQ(-1, store.setText9("x"));
    EXPECT_EQ(-1, store.setDeviceRegister(true));
}

} // namespace
