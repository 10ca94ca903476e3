/*
 * Checks how the network settings store reads, defaults and validates its items, using an
 * in-memory fake client in place of the manager service. Each test puts items or texts into the
 * fake by numeric id, calls the store obtained from that fake, and then looks at both the returned
 * value and what was left behind. Several getters write their default back, so a read can change
 * the fake's state, and the order of reads and inspections matters.
 */
#include <gtest/gtest.h>

#include "central/NetWorkInfoStore.h"
#include "common/veskEncry.h"
#include "support/FakeManagerClient.h"

namespace {

class NetWorkInfoStoreTest : public ::testing::Test {
protected:
    // Must stay ahead of store: members are initialised in declaration order, and store refers to
    // an object obtained from this client.
    FakeManagerClient fake;
    NetWorkInfoStore& store = *fake.getNetWorkInfoStore();
};

TEST_F(NetWorkInfoStoreTest, InterfaceNameDefaultsToWlan0AndIsWrittenBack)
{
    std::string name;
    EXPECT_EQ(0, store.getInterfaceName(name));
    EXPECT_EQ("wlan0", name);
    EXPECT_EQ("wlan", fake.itemKey(400));
    EXPECT_EQ("wlan0", fake.itemValue(400));

    // The key "other" differs from the "wlan" used for the default, yet the value is accepted:
    // this getter does not compare keys.
    fake.putItem(400, "other", "eth1");
    EXPECT_EQ(0, store.getInterfaceName(name));
    EXPECT_EQ("eth1", name);
}

TEST_F(NetWorkInfoStoreTest, TetherPasswordRefusesShortAndFallsBackToTheFactorySetting)
{
    // Seven characters are one too few. The refusal comes before any write, so item 406 does not
    // even exist afterwards.
    EXPECT_EQ(-2, store.setTetherPassword("1234567"));
    EXPECT_EQ(0u, fake.items.count(406));

    EXPECT_EQ(0, store.setTetherPassword("12345678"));
    EXPECT_EQ("TetherModePassword", fake.itemKey(406));
    EXPECT_EQ("12345678", fake.itemValue(406));

    // Empty item: the factory passphrase, stored under the default key.
    fake.putItem(406, "TetherModePassword", "");
    std::string passphrase;
    EXPECT_EQ(0, store.getTetherPassword(passphrase));
    EXPECT_EQ("73915046", passphrase);
    // The fallback replaces the setter's key "TetherModePassword" with its own, and it also fills
    // item 412, where the factory passphrase is kept.
    EXPECT_EQ("tetherPasswd", fake.itemKey(406));
    EXPECT_EQ("73915046", fake.itemValue(406));
    EXPECT_EQ("73915046", fake.itemValue(412));

    // A board with its own factory passphrase.
    fake.items.erase(406);
    fake.putItem(412, "tetherDefaultPasswd", "board-secret");
    EXPECT_EQ(0, store.getTetherPassword(passphrase));
    EXPECT_EQ("board-secret", passphrase);
    EXPECT_EQ("board-secret", fake.itemValue(406));
}

TEST_F(NetWorkInfoStoreTest, TetherSsidIsBuiltFromTheBaseNameAndDeviceType)
{
    fake.putItem(401, "base", "AB");
    std::string ssid;
    EXPECT_EQ(0, store.getTetherSsid(ssid));
    // Without a device type the underscore stays, giving "AB_". That result is stored in item 410.
    EXPECT_EQ("AB_", ssid);
    EXPECT_EQ("tetherSSID", fake.itemKey(410));
    EXPECT_EQ("AB_", fake.itemValue(410));

    // The stored SSID has to go first; otherwise the getter could return "AB_" again instead of
    // building the name with the new device type.
    fake.items.erase(410);
    fake.putItem(5, "DeviceType", "Mirad-Socket");
    EXPECT_EQ(0, store.getTetherSsid(ssid));
    EXPECT_EQ("AB_Mirad-Socket", ssid);

    EXPECT_EQ(-2, store.setTetherSsid(""));
    EXPECT_EQ(0, store.setTetherSsid("Hub"));
    EXPECT_EQ(0, store.getTetherSsid(ssid));
    EXPECT_EQ("Hub", ssid);
}

TEST_F(NetWorkInfoStoreTest, NetworkModeWritesZeroOnlyForAnEmptyItem)
{
    int mode = 5;
    EXPECT_EQ(0, store.getNetworkMode(mode));
    EXPECT_EQ(0, mode);
    EXPECT_EQ("NetworkMode", fake.itemKey(407));
    EXPECT_EQ("0", fake.itemValue(407));

    // Text that is not a number also reads as 0, but unlike a missing item it is left as it was.
    fake.putItem(407, "NetworkMode", "x1");
    mode = 5;
    EXPECT_EQ(0, store.getNetworkMode(mode));
    EXPECT_EQ(0, mode);
    EXPECT_EQ("x1", fake.itemValue(407));

    store.setNetworkMode(2);
    EXPECT_EQ(0, store.getNetworkMode(mode));
    EXPECT_EQ(2, mode);
}

TEST_F(NetWorkInfoStoreTest, SsidListRoundTripAndEmptyMapRefused)
{
    EXPECT_EQ(-1, store.setSsidList({}));
    EXPECT_EQ(0u, fake.texts.count(1));

    const std::map<std::string, std::string> ssids { { "home", "WPA2 -40" }, { "cafe/1", "open" } };
    EXPECT_EQ(0, store.setSsidList(ssids));
    // The stale entry must vanish, so the getter replaces the map rather than merging into it.
    std::map<std::string, std::string> read { { "stale", "x" } };
    EXPECT_EQ(0, store.getSsidList(read));
    EXPECT_EQ(ssids, read);

    fake.texts[1] = "not json";
    EXPECT_EQ(0, store.getSsidList(read));
    EXPECT_TRUE(read.empty());
}

TEST_F(NetWorkInfoStoreTest, NetworkFingerprintIsTheDigestOfAddressAndWifiPair)
{
    EXPECT_EQ("", store.getNetworkFingerprint());

    store.setPublicIp4("203.0.113.9");
    fake.wifiSsid = "home";
    fake.wifiPassphrase = "secret99";
    std::string expected;
    // The three parts are joined without separators in the order address, SSID, passphrase. MD5 in
    // hex has 32 characters.
    veskEncry::md5Hex("203.0.113.9homesecret99", expected);
    EXPECT_EQ(32u, expected.size());
    EXPECT_EQ(expected, store.getNetworkFingerprint());
}

TEST_F(NetWorkInfoStoreTest, MulticastDefaultsToOnAndWifiCredentialsUseTheSsidAsKey)
{
    bool enabled = false;
    EXPECT_EQ(0, store.getMulticastEnabled(enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ("true", fake.itemValue(825));
    store.setMulticastEnabled(false);
    EXPECT_EQ(0, store.getMulticastEnabled(enabled));
    EXPECT_FALSE(enabled);

    store.setWifiCredentials("home", "pass1234");
    // The SSID is held in the key of item 409, so a fixed key here would lose it.
    EXPECT_EQ("home", fake.itemKey(409));
    std::string ssid;
    std::string passphrase;
    EXPECT_EQ(0, store.getWifiCredentials(ssid, passphrase));
    EXPECT_EQ("home", ssid);
    EXPECT_EQ("pass1234", passphrase);
}

} // namespace
