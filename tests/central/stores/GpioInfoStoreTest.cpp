/*
 * Drives a GpioInfoStore through a FakeManagerClient and compares the return codes with what the
 * fake then holds. The fake keeps numbered items (a key with a value), numbered texts, the signals
 * raised and the names of the calls made, so a test can seed a state, call the store and see
 * whether it wrote, signalled or did neither. Remote sensor tests add a second path: deviceInfo
 * builds a snapshot, putRemoteDevices encodes it into text 301, and sensorQuery builds the encoded
 * request that getM2MSensor answers from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "central/GpioInfoStore.h"
#include "common/veskEncry.h"
#include "records/JsonStringArray.h"
#include "support/FakeManagerClient.h"

namespace {

using DeviceInfo = JsonHttpdDeviceInfo::JsonHttpdDeviceInfo;
using Sensor = JsonHttpdDeviceInfo::Sensor;

// Compared as exact text, so key order and digits both count. The long fractions are float values
// widened to double: 0.01f prints as 0.009999999776482582. Upper-case letters sort before
// lower-case ones, which puts pHThres last.
const char* const kDefaultThresholds
    = "{\"BrightnessThres\":10.0,\"HumidityThres\":2.0,\"IaqThres\":5.0,"
      "\"PressureThres\":10.0,\"SalinityThres\":0.009999999776482582,"
      "\"TemperatureThes\":0.20000000298023224,"
      "\"WindspeedThres\":0.009999999776482582,\"pHThres\":0.05000000074505806}";

long now()
{
    return static_cast<long>(time(nullptr));
}

// Desc and Values pair up by index: with { 21.5, 40.0 }, Text_id_setup_0502 reads 21.5 and
// Text_id_setup_0503 reads 40.0. Passing a single value leaves the second description without a
// reading, which the short-values case relies on.
DeviceInfo deviceInfo(const std::string& id, long epochTime, std::vector<double> values)
{
    DeviceInfo info;
    info.deviceID = id;
    info.epochTime = epochTime;
    Sensor sensor;
    sensor.Type = "BME280";
    sensor.Desc = { "Text_id_setup_0502", "Text_id_setup_0503" };
    sensor.Values = std::move(values);
    info.sensors.push_back(sensor);
    return info;
}

std::string sensorQuery(const std::string& deviceId, const std::string& sensorType)
{
    nlohmann::json query { { "deviceId", deviceId }, { "sensorType", sensorType }, { "date", "" } };
    return veskEncry::base64Encode(query.dump());
}

class GpioInfoStoreTest : public ::testing::Test {
protected:
    FakeManagerClient fake;
    // Bound from fake, so it must stay declared after it: members are initialised in declaration
    // order. The test framework builds a new fixture for each test, so no items or signals carry
    // over.
    GpioInfoStore& store = *fake.getGpioInfoStore();

    // Text 301: base64 of an array of base64 device-info texts.
    void putRemoteDevices(const std::vector<std::string>& texts)
    {
        JsonStringArray list;
        // The texts are encoded without being checked, so a test can also put in an entry that is
        // not JSON.
        for (const auto& text : texts)
            list.strings.push_back(veskEncry::base64Encode(text));
        fake.texts[301] = veskEncry::base64Encode(list.toJson());
    }
};

TEST_F(GpioInfoStoreTest, SwitchDefaultsAreWrittenBack)
{
    struct Case {
        int id;
        const char* key;
        bool def;
        std::function<int(GpioInfoStore&, bool&)> get;
    };
    const Case cases[] = {
        { 600, "SensorEnabled", false, &GpioInfoStore::getSensorEnabled },
        { 601, "OledEnabled", false, &GpioInfoStore::getOledEnabled },
        { 602, "TouchButtonEnabled", true, &GpioInfoStore::getTouchButtonEnabled },
        { 682, "remoteM2m", false, &GpioInfoStore::getRemoteM2m },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // An item stored under a foreign key counts as unset: the getter returns the default and
        // rewrites the item with its own key. For 600 the stored "true" must therefore read as
        // false.
        fake.putItem(c.id, "foreign", "true");
        // Starting from the opposite of the default makes a getter that leaves its output
        // untouched fail.
        bool value = !c.def;
        EXPECT_EQ(0, c.get(store, value));
        EXPECT_EQ(c.def, value);
        EXPECT_EQ(c.key, fake.itemKey(c.id));
        // Under the right key the stored value wins over the default, and the letter case of
        // "TRUE" does not matter.
        fake.putItem(c.id, c.key, "TRUE");
        EXPECT_EQ(0, c.get(store, value));
        EXPECT_TRUE(value);
    }
}

TEST_F(GpioInfoStoreTest, SwitchSettersWriteAndSignalOnlyOnChange)
{
    fake.putItem(602, "TouchButtonEnabled", "true");
    // The stored value already matches, so nothing is signalled. The two real changes below raise
    // 9 for off and then 8 for on.
    EXPECT_EQ(0, store.setTouchButtonEnabled(true));
    EXPECT_TRUE(fake.signals.empty());
    EXPECT_EQ(0, store.setTouchButtonEnabled(false));
    EXPECT_EQ("false", fake.itemValue(602));
    EXPECT_EQ(0, store.setTouchButtonEnabled(true));
    EXPECT_EQ((std::vector<int> { 9, 8 }), fake.signals);

    fake.signals.clear();
    fake.calls.clear();
    fake.putItem(600, "SensorEnabled", "true");
    EXPECT_EQ(0, store.setSensorEnabled(true));
    // The exact call list shows that an unchanged switch costs one read, with no write and no
    // signal.
    EXPECT_EQ(std::vector<std::string> { "get_item" }, fake.calls);
    // Item 601 was never stored, so the old state is the default false and true counts as a
    // change. It is written, but unlike the touch button this switch raises no signal.
    EXPECT_EQ(0, store.setOledEnabled(true));
    EXPECT_EQ("true", fake.itemValue(601));
    EXPECT_TRUE(fake.signals.empty());
}

TEST_F(GpioInfoStoreTest, RequestsWriteTheTextAndSignalOnlyWhenTheStateDiffers)
{
    fake.putItem(600, "SensorEnabled", "true");
    // A request is compared with the switch's current state in item 600, and text 12 is not even
    // created when they agree. Asking for false differs from the stored "true", so the text is
    // written and signal 7 raised.
    EXPECT_EQ(0, store.requestSensorEnabled(true));
    EXPECT_EQ(0u, fake.texts.count(12));
    EXPECT_TRUE(fake.signals.empty());
    EXPECT_EQ(0, store.requestSensorEnabled(false));
    EXPECT_EQ("false", fake.text(12));
    // With no item 601 the state is the default false, so asking for true differs: text 13 is
    // written and signal 6 follows.
    EXPECT_EQ(0, store.requestOledEnabled(true));
    EXPECT_EQ("true", fake.text(13));
    EXPECT_EQ((std::vector<int> { 7, 6 }), fake.signals);

    bool requested = false;
    EXPECT_EQ(0, store.getRequestedOledEnabled(requested));
    EXPECT_TRUE(requested);
}

TEST_F(GpioInfoStoreTest, FanAndBuzzerAlwaysSignalButWriteOnlyOnChange)
{
    fake.texts[200] = "true";
    fake.calls.clear();
    EXPECT_EQ(0, store.setFanEnabled(true));
    // The call list has no write between the read and the signal: text 200 already holds "true",
    // yet signal 501 is still raised. The buzzer's text 201 is absent, so there the write happens
    // too.
    EXPECT_EQ((std::vector<std::string> { "get_text", "set_signal" }), fake.calls);
    EXPECT_EQ(0, store.setBuzzerEnabled(true));
    EXPECT_EQ("true", fake.text(201));
    EXPECT_EQ((std::vector<int> { 501, 502 }), fake.signals);
}

TEST_F(GpioInfoStoreTest, TimesAreReadWithoutWritingDefaults)
{
    long value = 0;
    EXPECT_EQ(0, store.getLastGpioUpdateTimestamp(value));
    // The fallback when item 603 is absent. It is only returned, which the empty item list below
    // confirms; the switch getters store their defaults instead.
    EXPECT_EQ(1609462861, value);
    // The unset start time falls back to the current time. Taking the clock before and after the
    // call keeps the check valid when a second ticks over in between.
    const long before = now();
    EXPECT_EQ(0, store.getAgrStarting(value));
    EXPECT_GE(value, before);
    EXPECT_LE(value, now());
    EXPECT_EQ(0, store.getAgrEnding(value));
    EXPECT_TRUE(fake.items.empty());

    store.setLastGpioUpdateTimestamp(1700000000);
    EXPECT_EQ("LastGpioUpdateTimestamp", fake.itemKey(603));
    EXPECT_EQ(0, store.getLastGpioUpdateTimestamp(value));
    EXPECT_EQ(1700000000, value);
    // Here the key is not checked: "soon" under a foreign key is still parsed and gives 0, not the
    // fallback used for an absent item.
    fake.putItem(603, "other", "soon");
    EXPECT_EQ(0, store.getLastGpioUpdateTimestamp(value));
    EXPECT_EQ(0, value);
}

TEST_F(GpioInfoStoreTest, AgricultureDayCountsFromStartToLocalMidnight)
{
    const char* oldTz = getenv("TZ");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    // After that, oldTz serves only as a flag for whether TZ was set.
    const std::string saved = oldTz ? oldTz : "";
    // A zone without daylight saving keeps each local day at 86400 seconds, which the midnight
    // arithmetic below depends on.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();

    const time_t current = time(nullptr);
    struct tm local = {};
    localtime_r(&current, &local);
    // Takes the seconds since local midnight off the current time: at 10:30:15 that is 36000 +
    // 1800 + 15 = 37815.
    const long midnight
        = static_cast<long>(current) - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    struct Case {
        const char* name;
        long starting;
        int day;
    };
    // The expected day is the number of whole 86400-second periods from the start to today's
    // midnight, plus one. A start at 10:00 yesterday lies 50400 seconds before midnight, so 0 + 1
    // = 1; 10:00 two days ago lies 136800 seconds before it, so 1 + 1 = 2.
    const Case cases[] = {
        { "midnight today", midnight, 1 },
        { "midnight yesterday", midnight - 86400, 2 },
        { "10:00 yesterday", midnight - 86400 + 36000, 1 },
        { "10:00 two days ago", midnight - 2 * 86400 + 36000, 2 },
        // Starts beyond the range of a day count are clamped, not wrapped.
        { "the earliest start", std::numeric_limits<long>::min(), std::numeric_limits<int>::max() },
        { "the latest start", std::numeric_limits<long>::max(), std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.setAgrStarting(c.starting);
        EXPECT_EQ(c.day, store.getAgrDay());
    }

    // TZ belongs to the whole process, so later tests would inherit the changed zone. An unset
    // variable is removed again rather than set to empty, and tzset makes the C library pick up
    // the result. EXPECT does not leave the function, so a failed case above still gets here.
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(GpioInfoStoreTest, ThresholdDefaultsAreStoredAndParsed)
{
    std::string json;
    EXPECT_EQ(0, store.getSensorThresholds(json));
    EXPECT_EQ(kDefaultThresholds, json);
    // Item 605 uses this same key text, so the item number is what tells the thresholds from the
    // display configuration. The stored value is base64, while the getter hands back plain JSON.
    EXPECT_EQ("DisplayOled", fake.itemKey(606));
    EXPECT_EQ(kDefaultThresholds, veskEncry::base64Decode(fake.itemValue(606)));

    SensorThresholds thresholds;
    EXPECT_EQ(0, store.parseSensorConfigs(json, thresholds));
    // The exact comparison needs the float widened to double: 0.2f becomes 0.20000000298023224,
    // which is not equal to the double 0.2.
    EXPECT_EQ(static_cast<double>(0.2f), thresholds.temperature);
    EXPECT_EQ(2.0, thresholds.humidity);
    EXPECT_EQ(10.0, thresholds.pressure);
    EXPECT_EQ(5.0, thresholds.iaq);
    EXPECT_EQ(10.0, thresholds.brightness);
    EXPECT_EQ(static_cast<double>(0.05f), thresholds.pH);
    EXPECT_EQ(static_cast<double>(0.01f), thresholds.salinity);
    EXPECT_EQ(static_cast<double>(0.01f), thresholds.windspeed);

    // A stored value is returned whatever its key.
    fake.putItem(606, "other", veskEncry::base64Encode("{\"x\":1}"));
    EXPECT_EQ(0, store.getSensorThresholds(json));
    EXPECT_EQ("{\"x\":1}", json);
}

TEST_F(GpioInfoStoreTest, IncompleteThresholdsLeaveTheRecordUnchanged)
{
    nlohmann::json full = nlohmann::json::parse(kDefaultThresholds);
    nlohmann::json missing = full;
    missing.erase("WindspeedThres");
    nlohmann::json text = full;
    text["IaqThres"] = "5";
    nlohmann::json flag = full;
    flag["pHThres"] = true;
    // Five ways to be unusable: empty, one key missing, a string for a number, a boolean for a
    // number, and JSON that breaks off.
    for (const std::string& json :
        { std::string(), missing.dump(), text.dump(), flag.dump(), std::string("{") }) {
        SCOPED_TRACE(json);
        SensorThresholds thresholds;
        // A marker that shows partial copying. With WindspeedThres missing, IaqThres is still a
        // good 5.0, yet 42 must survive: the parser fills in all the fields or none.
        thresholds.iaq = 42;
        EXPECT_EQ(-1, store.parseSensorConfigs(json, thresholds));
        EXPECT_EQ(42, thresholds.iaq);
        EXPECT_EQ(0, thresholds.temperature);
    }
}

TEST_F(GpioInfoStoreTest, DisplayConfigDefaultsToAllPagesAndMapsFlagsInPageOrder)
{
    std::string json;
    EXPECT_EQ(0, store.getDisplayOled(json));
    EXPECT_EQ("DisplayOled", fake.itemKey(605));
    EXPECT_EQ(json, veskEncry::base64Decode(fake.itemValue(605)));
    // Signal 10 comes from this first read, because storing the default configuration counts as a
    // change.
    EXPECT_EQ(std::vector<int> { 10 }, fake.signals);
    bool flags[12] = {};
    EXPECT_EQ(0, store.parseOledConfigs(json, flags));
    // Slot 0 belongs to no page, so the parser leaves it as the caller set it. The loop further
    // down starts it at true to prove the same from the other side.
    EXPECT_FALSE(flags[0]);
    for (int i = 1; i < 12; ++i)
        EXPECT_TRUE(flags[i]) << i;

    // The position in this array is the flag index the parser must use for that name, whatever
    // order the keys have in the JSON.
    const char* const pages[12] = { nullptr, "LocalIP", "HotspotName", "WifiName", "TimeDate",
        "NetworkStatus", "Temperature", "Humidity", "Pressure", "IAQ", "PH", "Brightness" };
    for (int page = 1; page < 12; ++page) {
        SCOPED_TRACE(pages[page]);
        nlohmann::json config;
        // Turns on one page at a time, so two names mapped to each other's slot would show up.
        // With all flags true such a mix-up would pass.
        for (int i = 1; i < 12; ++i)
            config[pages[i]] = i == page;
        bool mapped[12];
        std::fill(std::begin(mapped), std::end(mapped), false);
        mapped[0] = true;
        EXPECT_EQ(0, store.parseOledConfigs(config.dump(), mapped));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(i == page || i == 0, mapped[i]) << i;
    }

    // Ten of eleven flags: incomplete, but the ten are copied.
    bool partial[12] = {};
    // NetworkStatus, slot 5, is the key left out. Callers have to tell -2, where the flags have
    // been changed, from the -1 that empty text gives.
    EXPECT_EQ(-2,
        store.parseOledConfigs("{\"LocalIP\": true, \"Temperature\": true, \"Brightness\": true, "
                               "\"HotspotName\": false, \"Humidity\": false, \"Pressure\": false, "
                               "\"WifiName\": false, \"PH\": false, \"TimeDate\": false, \"IAQ\": false}",
            partial));
    EXPECT_TRUE(partial[1] && partial[6] && partial[11]);
    EXPECT_EQ(-1, store.parseOledConfigs("", partial));

    fake.signals.clear();
    // Empty text is answered with 0, so the absence of a signal is what shows that no new
    // configuration was announced.
    EXPECT_EQ(0, store.setDisplayOled(""));
    EXPECT_TRUE(fake.signals.empty());
}

TEST_F(GpioInfoStoreTest, ButtonsAreStoredAsACompactArrayWithoutASignal)
{
    JsonHttpd::JsonHttpdButton relay;
    relay.type = "button";
    relay.text = "Text_id_setup_0603";
    relay.group = 1;
    relay.id = 0;
    relay.value = { "true" };
    JsonHttpd::JsonHttpdButton alarm;
    alarm.type = "alarm";
    alarm.text = "Lamp";
    alarm.group = 2;
    alarm.id = 4;
    alarm.value = { "07:00:00", "08:00:00", "true" };

    EXPECT_EQ(0, store.setPhysButtons({ relay, alarm }));
    EXPECT_EQ("buttons", fake.itemKey(604));
    // Compared as exact text: keys in alphabetical order, no spaces, numbers unquoted, and the
    // value list as strings even for true.
    EXPECT_EQ(
        "[{\"group\":1,\"id\":0,\"text\":\"Text_id_setup_0603\",\"type\":\"button\",\"value\":[\"true\"]},"
        "{\"group\":2,\"id\":4,\"text\":\"Lamp\",\"type\":\"alarm\",\"value\":[\"07:00:00\",\"08:00:00\","
        "\"true\"]}]",
        fake.itemValue(604));
    EXPECT_TRUE(fake.signals.empty());

    // Starts with three entries, so ending at two shows that the getter replaces the contents
    // instead of appending.
    std::vector<JsonHttpd::JsonHttpdButton> read(3);
    EXPECT_EQ(0, store.getPhysButtons(read));
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ("Lamp", read[1].text);
    EXPECT_EQ(alarm.value, read[1].value);

    // An object where an array is expected fails with -1 and leaves the caller's two buttons in
    // place.
    fake.putItem(604, "buttons", "{\"group\":1}");
    EXPECT_EQ(-1, store.getPhysButtons(read));
    EXPECT_EQ(2u, read.size());
    fake.putItem(604, "buttons", "");
    EXPECT_EQ(-1, store.getPhysButtons(read));
}

TEST_F(GpioInfoStoreTest, OnlySensorDeviceHasNoButtons)
{
    // With this item set, both button calls return 1 rather than 0 or -1. The "[]" stored
    // beforehand must come through the setter unchanged.
    fake.putItem(32, "onlySensor", "true");
    fake.putItem(604, "buttons", "[]");
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    EXPECT_EQ(1, store.getPhysButtons(buttons));
    EXPECT_EQ(1, store.setPhysButtons({ JsonHttpd::JsonHttpdButton() }));
    EXPECT_EQ("[]", fake.itemValue(604));
}

TEST_F(GpioInfoStoreTest, RemoteSensorListKeepsEachIdOnce)
{
    // An empty id is answered with 0 but does not create the list. A repeated id is dropped, and
    // the others stay in the order they were first added.
    EXPECT_EQ(0, store.addM2MSensor(""));
    EXPECT_EQ(0u, fake.texts.count(300));
    store.addM2MSensor("dev-a");
    store.addM2MSensor("dev-b");
    store.addM2MSensor("dev-a");
    std::vector<std::string> ids;
    EXPECT_EQ(0, store.getM2MSensors(ids));
    EXPECT_EQ((std::vector<std::string> { "dev-a", "dev-b" }), ids);

    // Removing an unknown id must leave the stored text exactly as it was. Clearing, at the end,
    // leaves an empty text and not an encoded empty list.
    const std::string before = fake.text(300);
    store.removeM2MSensors("dev-x");
    EXPECT_EQ(before, fake.text(300));
    store.removeM2MSensors("dev-a");
    store.getM2MSensors(ids);
    EXPECT_EQ(std::vector<std::string> { "dev-b" }, ids);

    store.clearM2MSensors();
    EXPECT_EQ("", fake.text(300));
}

TEST_F(GpioInfoStoreTest, RemoteSensorValuesAreAnsweredOnlyWhileFresh)
{
    const auto fresh = deviceInfo("hub-remote-1", now() - 10, { 21.5, 40.0 });
    // A snapshot 301 seconds old no longer yields readings, while one of 10 seconds does.
    const auto stale = deviceInfo("hub-stale", now() - 301, { 30.0, 50.0 });
    const auto shortValues = deviceInfo("hub-short", now() - 10, { 18.0 });
    // The unreadable entry comes first, so the lookups below succeed only if it is skipped rather
    // than ending the search.
    putRemoteDevices({ "garbage", nlohmann::json(fresh).dump(), nlohmann::json(stale).dump(),
        nlohmann::json(shortValues).dump() });

    struct Case {
        const char* deviceId;
        const char* sensorType;
        double expected;
    };
    // "remote-1" finds hub-remote-1, so part of an id is enough to match. Text_id_setup_0530
    // answers the snapshot's age in whole minutes, 301 / 60 = 5, and does so even when stale. The
    // other refusals are an unlisted description, a description without a value, an unknown id and
    // an empty one; each gives -1.
    const Case cases[] = {
        { "remote-1", "Text_id_setup_0503", 40.0 },
        { "hub-remote-1", "Text_id_setup_0502", 21.5 },
        { "hub-remote-1", "Text_id_setup_0511", -1 },
        { "hub-stale", "Text_id_setup_0502", -1 },
        { "hub-stale", "Text_id_setup_0530", 5 },
        { "hub-short", "Text_id_setup_0503", -1 },
        { "hub-unknown", "Text_id_setup_0502", -1 },
        { "", "Text_id_setup_0502", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.deviceId) + " " + c.sensorType);
        EXPECT_EQ(c.expected, store.getM2MSensor(sensorQuery(c.deviceId, c.sensorType)));
    }
    // Asking for a sensor also adds its id to the remote list, even when no snapshot is found.
    // hub-remote-1 and hub-stale were asked for twice but appear once, and the empty id is left
    // out.
    std::vector<std::string> asked;
    store.getM2MSensors(asked);
    EXPECT_EQ(
        (std::vector<std::string> { "remote-1", "hub-remote-1", "hub-stale", "hub-short", "hub-unknown" }),
        asked);

    fake.texts.erase(301);
    EXPECT_EQ(-1, store.getM2MSensor(sensorQuery("hub-remote-1", "Text_id_setup_0502")));
}

TEST_F(GpioInfoStoreTest, ASnapshotFromTheEarliestTimeIsStale)
{
    // Subtracting this time from the current one does not fit in a long, so the age has to stop at
    // the largest value. A wrapped, negative age would look fresh. The age query then gives that
    // maximum divided by 60.
    const auto ancient = deviceInfo("hub-ancient", std::numeric_limits<int64_t>::min(), { 21.5, 40.0 });
    putRemoteDevices({ nlohmann::json(ancient).dump() });
    EXPECT_EQ(-1, store.getM2MSensor(sensorQuery("hub-ancient", "Text_id_setup_0502")));
    EXPECT_EQ(static_cast<double>(std::numeric_limits<long>::max() / 60),
        store.getM2MSensor(sensorQuery("hub-ancient", "Text_id_setup_0530")));
}

TEST_F(GpioInfoStoreTest, OwnSensorValuesComeFromTheDeviceInformation)
{
    // When the queried id is the device's own, from item 1, the answer comes from text 3. No
    // remote list is created, as the check on text 300 shows.
    fake.putItem(1, "maker", "HUB-OWN-1");
    fake.texts[3] = nlohmann::json(deviceInfo("HUB-OWN-1", now(), { 22.0, 55.0 })).dump();
    EXPECT_EQ(55.0, store.getM2MSensor(sensorQuery("HUB-OWN-1", "Text_id_setup_0503")));
    EXPECT_EQ(-1, store.getM2MSensor(sensorQuery("HUB-OWN-1", "Text_id_setup_0504")));
    EXPECT_EQ(0u, fake.texts.count(300));
}

TEST_F(GpioInfoStoreTest, PublishedDeviceInformationCarriesTheIdentity)
{
    fake.putItem(1, "maker", "HUB-1");
    fake.putItem(5, "DeviceType", "Mirad-Socket");
    fake.putItem(401, "base", "AB");
    // The id is left empty, so the one published can only come from item 1. Type, access point and
    // name are likewise composed from items 5 and 401, while the time and sensors pass through
    // unchanged.
    DeviceInfo info = deviceInfo("", 1700000000, { 20.0, 30.0 });
    EXPECT_EQ(0, store.publishDeviceInfo(info));

    const auto published = nlohmann::json::parse(fake.text(3)).get<DeviceInfo>();
    EXPECT_EQ("HUB-1", published.deviceID);
    EXPECT_EQ("Mirad-Socket1.0.0", published.deviceType);
    EXPECT_EQ("Wi-Fi", published.transportType);
    EXPECT_EQ("AB_Mirad-Socket", published.accessPoint);
    EXPECT_EQ("SmartSocket AB", published.deviceName);
    EXPECT_EQ(1700000000, published.epochTime);

    DeviceInfo read;
    EXPECT_EQ(0, store.getSensorData(read));
    EXPECT_EQ("HUB-1", read.deviceID);
    ASSERT_EQ(1u, read.sensors.size());
    EXPECT_EQ(30.0, read.sensors[0].Values[1]);

    // Valid JSON, but with a number where the id must be a string, so reading fails with -1.
    fake.texts[3] = "{\"deviceID\":1}";
    EXPECT_EQ(-1, store.getSensorData(read));
}

TEST_F(GpioInfoStoreTest, LanDiscoveryTextsSignalOnlyWithDiscoveryOn)
{
    // Item 825 is absent here, and the signal shows that discovery then counts as on. The empty
    // peer text adds no signal of its own.
    EXPECT_EQ(0, store.setMulticastSwitchState("on|off"));
    EXPECT_EQ(0, store.setMulticastPeerText(""));
    EXPECT_EQ(std::vector<int> { 1200 }, fake.signals);

    store.setMulticastPeerText("peer");
    EXPECT_EQ((std::vector<int> { 1200, 1200 }), fake.signals);

    // With discovery off the texts are still stored, as the read of "peer 2" shows, but the signal
    // count stays at 2.
    fake.putItem(825, "MulticastEnabled", "false");
    store.setMulticastSwitchState("off|off");
    store.setMulticastPeerText("peer 2");
    EXPECT_EQ(2u, fake.signals.size());
    std::string text;
    store.getMulticastPeerText(text);
    EXPECT_EQ("peer 2", text);
}

TEST_F(GpioInfoStoreTest, SmallSettingsRefuseBadInput)
{
    EXPECT_EQ(-1, store.setInterpreterInterval(0));
    EXPECT_EQ(0u, fake.items.count(802));
    // Starts at 0 so that the 1 read back must be the default, the refused 0 having left item 802
    // absent.
    int interval = 0;
    EXPECT_EQ(0, store.getInterpreterInterval(interval));
    EXPECT_EQ(1, interval);

    std::string version;
    EXPECT_EQ(0, store.getVersion(version));
    EXPECT_EQ("1.00", version);
    EXPECT_EQ("1.00", fake.itemValue(607));

    // Refused parameters still return 0, so only the items reveal that nothing was stored. Index 2
    // belongs to item 902.
    EXPECT_EQ(0, store.setParamItem(-1, "k", "v"));
    EXPECT_EQ(0, store.setParamItem(2, "k", ""));
    EXPECT_EQ(0, store.setParamItem(2, "", "v"));
    EXPECT_EQ(0u, fake.items.count(902));
    // An index whose item id would overflow is refused like a negative one.
    const size_t itemsBefore = fake.items.size();
    EXPECT_EQ(0, store.setParamItem(std::numeric_limits<int>::max(), "k", "v"));
    EXPECT_EQ(itemsBefore, fake.items.size());
    EXPECT_EQ(0, store.setParamItem(2, "0x02", "true"));
    std::string key;
    std::string value;
    EXPECT_EQ(0, store.getParamItem(2, key, value));
    EXPECT_EQ("0x02", key);
    EXPECT_EQ("true", value);

    // An over-long value is refused by the client and nothing is stored.
    EXPECT_EQ(-1, store.setAgrName(std::string(1025, 'a')));
    EXPECT_EQ(0u, fake.items.count(652));
}

} // namespace
