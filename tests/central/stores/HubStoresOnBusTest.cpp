// The stores against the real manager service on a private bus.
#include <gtest/gtest.h>

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "common/veskEncry.h"
#include "records/JsonSizedData.h"
#include "support/BusClientTest.h"
#include "support/TestRoot.h"

namespace {

// A client with app id 0.
using HubStoresOnBusTest = BusClientTest;

TEST_F(HubStoresOnBusTest, TetherDefaultsAreBuiltAndStored)
{
    // The SSID is put together from items 401 and 5 with an underscore between them, so both are
    // set before the first read: "A1B2" and "Mirad-Socket" give "A1B2_Mirad-Socket".
    client.setItem(401, "MacAddress", "A1B2");
    client.setItem(5, "DeviceType", "Mirad-Socket");
    NetWorkInfoStore& network = *client.getNetWorkInfoStore();

    std::string ssid;
    EXPECT_EQ(0, network.getTetherSsid(ssid));
    EXPECT_EQ("A1B2_Mirad-Socket", ssid);
    EXPECT_EQ("tetherSSID", itemKey(410));
    EXPECT_EQ("A1B2_Mirad-Socket", itemValue(410));

    std::string passphrase;
    EXPECT_EQ(0, network.getTetherPassword(passphrase));
    // Item 406 has not been set here, so the getter returns the factory passphrase and stores it
    // under its default key.
    EXPECT_EQ("73915046", passphrase);
    EXPECT_EQ("tetherPasswd", itemKey(406));
    // Five characters are too few, so the setter answers -2. The eleven characters of the next
    // call are accepted and replace the stored default.
    EXPECT_EQ(-2, network.setTetherPassword("short"));
    EXPECT_EQ(0, network.setTetherPassword("longer-pass"));
    EXPECT_EQ(0, network.getTetherPassword(passphrase));
    EXPECT_EQ("longer-pass", passphrase);
}

TEST_F(HubStoresOnBusTest, PollingClampsAndTimeToken)
{
    RestfulInfoStore& restful = *client.getRestfulInfoStore();
    client.setItem(214, "pollingPrimay", "1000");
    int period = 0;
    EXPECT_EQ(0, restful.getPollingPrimay(period));
    EXPECT_EQ(7200000, period);
    // The getter raises 1000 to its lower bound of 7200000 only in the result; the item in the
    // service keeps its text.
    EXPECT_EQ("1000", itemValue(214));

    EXPECT_EQ(-1, restful.setUnixTimerDevisor(1799));
    EXPECT_EQ(0, restful.setUnixTimerDevisor(1800));
    std::string token;
    std::string divisor;
    // The divisor handed back is the 1800 accepted just above, which shows that the refused 1799
    // left no trace. The token is a SHA-256 digest in hex, hence 64 characters.
    EXPECT_EQ(0, restful.makeTimeToken("secret", "SHA-256", token, divisor));
    EXPECT_EQ(64u, token.size());
    EXPECT_EQ("1800", divisor);
}

TEST_F(HubStoresOnBusTest, ThresholdsAndButtonsSurviveTheService)
{
    GpioInfoStore& gpio = *client.getGpioInfoStore();
    std::string json;
    EXPECT_EQ(0, gpio.getSensorThresholds(json));
    SensorThresholds thresholds;
    EXPECT_EQ(0, gpio.parseSensorConfigs(json, thresholds));
    EXPECT_EQ(10.0, thresholds.brightness);
    // A second read must give the same text, so the defaults returned by the first one have to be
    // stable.
    std::string again;
    EXPECT_EQ(0, gpio.getSensorThresholds(again));
    EXPECT_EQ(json, again);

    JsonHttpd::JsonHttpdButton button;
    button.type = "button";
    button.text = "Relay 1";
    button.group = 1;
    button.value = { "true" };
    EXPECT_EQ(0, gpio.setPhysButtons({ button }));
    std::vector<JsonHttpd::JsonHttpdButton> read;
    EXPECT_EQ(0, gpio.getPhysButtons(read));
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("Relay 1", read[0].text);
}

TEST_F(HubStoresOnBusTest, ScriptExportImportRoundTripRaisesTheScriptSignal)
{
    TestRoot root;
    HttpdInfoStore& httpd = *client.getHttpdInfoStore();
    client.getGpioInfoStore()->addM2MSensor("hub-2");
    httpd.writeInterpreterScriptAS("when temp > 30: fan on\n");
    std::string frame;
    EXPECT_EQ(0, httpd.exportInterpreterScriptAS(frame));

    // A second root is set up after the export, so the script read back through it has to come
    // from the import.
    TestRoot other;
    JsonSizedData body;
    body.setData(frame);
    body.setLen(static_cast<int>(frame.size()));
    std::string text;
    body.toJson(text);
    EXPECT_TRUE(httpd.importInterpreterScriptAS(text));
    EXPECT_EQ("when temp > 30: fan on\n", other.readFile("/opt/vesk/config/interpreterScriptAS"));
    EXPECT_TRUE(bus->waitForJournal("signal 15", 2));
    // A non-empty start value makes sure that the empty result was really written by getText.
    std::string list = "stale";
    int length = 0;
    client.getText(300, list, length);
    EXPECT_EQ("", list);

    // Changes one character to something different whatever it was. The size stays the same, so
    // the length set earlier still fits and the content alone is wrong.
    frame[70] = frame[70] == 'x' ? 'y' : 'x';
    body.setData(frame);
    body.toJson(text);
    EXPECT_FALSE(httpd.importBlocklyWorkSpace(text));
    EXPECT_FALSE(httpd.importInterpreterScriptAS(text));
}

} // namespace
