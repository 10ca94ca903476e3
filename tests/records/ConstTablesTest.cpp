/*
 * Pins the lookup tables and string constants of the records headers by asking for known, unknown,
 * empty and wrongly cased names. The tests share no state and call the tables directly. The zone
 * test goes one step further: it rebuilds the label of a zone from its seconds through labelOf, so
 * the two zone maps are checked against one another.
 */
#include "records/DeviceTypes.h"
#include "records/GuiConst.h"
#include "records/LanguageCode.h"
#include "records/RestfulKeys.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"
#include "records/TransportType.h"
#include "records/UtcOffsetByZone.h"
#include "records/buttonTextIdConst.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Works on the absolute value and prints the sign separately, so a negative offset leaves no
// negative remainder. For example, 14400 is 240 minutes and gives "UTC +04:00", while -12600 is
// 210 minutes and gives "UTC -03:30".
std::string labelOf(int seconds)
{
    // Zero has a bare label with no sign or digits, so it must leave before the formatting.
    if (seconds == 0)
        return "UTC";
    char label[48];
    int minutes = std::abs(seconds) / 60;
    std::snprintf(
        label, sizeof(label), "UTC %c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return label;
}

} // namespace

TEST(ConstTablesTest, ZoneMapsKeepTheFirstRowOfAZone)
{
    // Equal sizes, together with the at() lookups in the loop below, show that both maps hold the
    // same zones; at() throws on a missing key.
    EXPECT_EQ(28u, UtcOffsetByZone.size());
    EXPECT_EQ(28u, UtcSecondsByZone.size());
    EXPECT_EQ("UTC +04:00", UtcOffsetByZone.at("Asia/Tbilisi"));
    EXPECT_EQ(14400, UtcSecondsByZone.at("Asia/Tbilisi"));
    EXPECT_EQ("UTC", UtcOffsetByZone.at("Africa/Banjul"));
    EXPECT_EQ(0, UtcSecondsByZone.at("Africa/Banjul"));
    EXPECT_EQ(25200, UtcSecondsByZone.at("Asia/Ho_Chi_Minh"));

    for (const auto& entry : UtcSecondsByZone) {
        EXPECT_NE(18000, entry.second) << entry.first;
        // Label and seconds of every zone tell the same offset.
        EXPECT_EQ(labelOf(entry.second), UtcOffsetByZone.at(entry.first)) << entry.first;
    }
}

TEST(ConstTablesTest, LanguageCodes)
{
    EXPECT_EQ(0, languageCodeIndex("xx"));
    EXPECT_EQ(0, languageCodeIndex(""));
    // Matching is case sensitive, and 0 means unknown, so the first real code has index 1.
    EXPECT_EQ(0, languageCodeIndex("VI"));
    EXPECT_EQ(1, languageCodeIndex("vi"));
    EXPECT_EQ(2, languageCodeIndex("en"));
    EXPECT_EQ(20, languageCodeIndex("pl"));
    EXPECT_EQ("pl", languageCodeAt(20));
    EXPECT_EQ("", languageCodeAt(0));
    // With 20 codes, 21 is one past the end and answers with empty text, as 0 does.
    EXPECT_EQ("", languageCodeAt(21));
    EXPECT_EQ(
        R"(["vi","en","th","de","ja","ko","zh","hi","id","ms","km","lo","my","es","ru","fr","it","ar","tr","pl"])",
        languageCodesToJsonArray());
}

TEST(ConstTablesTest, TransportTypes)
{
    EXPECT_EQ(1u, transportTypeFromName("Wi-Fi"));
    EXPECT_EQ(6u, transportTypeFromName("Zigbee"));
    EXPECT_EQ(0u, transportTypeFromName("wifi"));
    EXPECT_EQ(0u, transportTypeFromName(""));
    EXPECT_STREQ("error", transportTypeName(0));
    EXPECT_STREQ("Zigbee", transportTypeName(6));
    // Past the last type the result is a null pointer, not text, so a caller must test it first.
    EXPECT_EQ(nullptr, transportTypeName(7));
}

TEST(ConstTablesTest, DeviceTypes)
{
    EXPECT_EQ(DEVICE_TYPE_SENSOR, deviceTypeFromName("Mirad-Sensor"));
    EXPECT_EQ(DEVICE_TYPE_SOCKET, deviceTypeFromName("Mirad-Socket"));
    EXPECT_EQ(DEVICE_TYPE_UNSUPPORTED, deviceTypeFromName("mirad-sensor"));
    EXPECT_EQ(DEVICE_TYPE_UNSUPPORTED, deviceTypeFromName(""));
    EXPECT_EQ("Mirad-Socket", deviceTypeName(DEVICE_TYPE_SOCKET));
    EXPECT_EQ("", deviceTypeName(static_cast<DEVICE_TYPES>(3)));
}

TEST(ConstTablesTest, ValuesThatDifferFromTheirNames)
{
    // The expected texts do not follow from the identifiers, so adjusting a value to match its
    // name fails here.
    EXPECT_EQ("", SensorTextIdConst::hydrogen);
    EXPECT_EQ("Text_id_gpd_07", SensorTextIdConst::GPD7);
    EXPECT_EQ("Text_id_setup_0529", SensorTextIdConst::s02);
    EXPECT_EQ("BH1750", SensorNameConst::ht1750);
    EXPECT_EQ("INA219_41h", SensorNameConst::ina219);
    EXPECT_EQ("pca9536", SensorNameConst::pca9536);
    EXPECT_EQ("typeVolumeButton", GuiConst::typeVolumeButton);
    EXPECT_EQ("N.A", GuiConst::textNotAvailable);
    EXPECT_EQ("Text_id_setup_0604", buttonTextIdConst::btn1);

    EXPECT_EQ("emailID", RestfulKeys::emailId);
    EXPECT_EQ("emailID", RestfulKeys::accountEmailId);
    EXPECT_EQ("deviceID", RestfulKeys::deviceId);
    EXPECT_EQ("deviceID", RestfulKeys::accountDeviceId);
    EXPECT_EQ("mqttAcessToken", RestfulKeys::mqttAcessToken);
    EXPECT_EQ("1.00", RestfulKeys::defaultVersion);
}
