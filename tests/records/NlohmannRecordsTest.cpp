/*
 * Converts records to and from JSON with nlohmann/json and compares the results with exact texts
 * and error messages. Writing goes through json(value).dump(), which sorts the keys by name and
 * adds no spaces, so the expected texts list members alphabetically, whatever order the fields
 * were set in. Reading goes through convertError, which parses, converts and turns a library
 * exception into its message, so one helper serves accepted and refused input alike.
 */
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDataCollectSensors.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/JsonTelegram.h"
#include "records/JsonVeskNotification.h"

#include <gtest/gtest.h>

using nlohmann::json;
using DeviceInfo = JsonHttpdDeviceInfo::JsonHttpdDeviceInfo;
using Button = JsonHttpd::JsonHttpdButton;
using Token = JsonTelegram::JsonTelegramToken;
using Notification = JsonVeskNotification::JsonVeskNotificationElement;

namespace {

// Compared byte for byte with dump output, so the keys must stay in alphabetical order and the
// reading 21 must be spelled 21.0, the way the library writes a double.
const char* kDeviceInfo
    = R"({"accessPoint":"Hub-AP","deviceID":"d1","deviceName":"Kitchen","deviceType":"Mirad-Socket",)"
      R"("epochTime":1700000000,"sensors":[{"Desc":["t","h"],"Type":"BME280","Values":[21.0,45.5]}],)"
      R"("transportType":"wifi"})";

// The message of the library error a conversion throws, or "" when it succeeds.
template <class T> std::string convertError(const std::string& text, T& out)
{
    // A syntax error in parse and a failed get both throw types derived from json::exception, so
    // either one ends as a message. The assignment runs only after get has returned, so a failed
    // conversion leaves out as the caller had it.
    try {
        out = json::parse(text).get<T>();
    } catch (const json::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(NlohmannRecords, DeviceInfoWritesSortedCompactText)
{
    DeviceInfo info;
    info.deviceID = "d1";
    info.deviceName = "Kitchen";
    info.deviceType = "Mirad-Socket";
    info.transportType = "wifi";
    info.accessPoint = "Hub-AP";
    info.epochTime = 1700000000;
    JsonHttpdDeviceInfo::Sensor sensor;
    sensor.Type = "BME280";
    sensor.Desc = { "t", "h" };
    sensor.Values = { 21, 45.5 };
    info.sensors.push_back(sensor);
    EXPECT_EQ(json(info).dump(), kDeviceInfo);

    DeviceInfo back;
    EXPECT_EQ(convertError(json(info).dump(), back), "");
    EXPECT_EQ(json(back).dump(), kDeviceInfo);

    // A record nobody filled in still writes every key, with empty strings, 0 and an empty array,
    // and that text reads back without an error.
    DeviceInfo empty;
    EXPECT_EQ(json(empty).dump(),
        R"({"accessPoint":"","deviceID":"","deviceName":"","deviceType":"","epochTime":0,"sensors":[],)"
        R"("transportType":""})");
    // Reading builds a fresh record and assigns it over back, so the sensor placed here has to be
    // gone afterwards.
    back.sensors = info.sensors;
    EXPECT_EQ(convertError(json(empty).dump(), back), "");
    EXPECT_TRUE(back.sensors.empty());
}

TEST(NlohmannRecords, DeviceInfoReadingIsAllOrNothing)
{
    struct Case {
        const char* json;
        const char* error; // "" when it reads
    };
    // The first row is accepted although it has a fractional time and an unknown member. The rows
    // between it and the last differ from a readable record in one place each, which ties the
    // expected message to that member. 18446744073709551615 is 2^64-1, which fits an unsigned
    // 64-bit integer but not a signed one, so it is refused like 1e300 instead of wrapping round.
    // When adding a row, change a single member, or the error thrown first hides the other.
    const Case cases[] = {
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":5.9,"sensors":[],)"
          R"("transportType":"w","extra":[1]})",
            "" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","sensors":[],"transportType":"w"})",
            "key 'epochTime' not found" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":1,"sensors":{},)"
          R"("transportType":"w"})",
            "type must be array, but is object" },
        { R"({"accessPoint":"a","deviceID":5,"deviceName":"n","deviceType":"t","epochTime":1,"sensors":[],)"
          R"("transportType":"w"})",
            "type must be string, but is number" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":"1","sensors":[],)"
          R"("transportType":"w"})",
            "type must be number, but is string" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":1,)"
          R"("sensors":[{"Type":"x","Desc":["a"],"Values":[true]}],"transportType":"w"})",
            "type must be number, but is boolean" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":1,)"
          R"("sensors":[{"Type":"x","Desc":[1],"Values":[]}],"transportType":"w"})",
            "type must be string, but is number" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":1e300,"sensors":[],)"
          R"("transportType":"w"})",
            "number out of range" },
        { R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":18446744073709551615,)"
          R"("sensors":[],"transportType":"w"})",
            "number out of range" },
        { "[]", "cannot use at() with array" },
    };
    for (const auto& c : cases) {
        DeviceInfo info;
        std::string error = convertError(c.json, info);
        if (*c.error) {
            // The library puts a prefix with its error id before the message, so the expected text
            // is searched for and not compared whole.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.json << "\n" << error;
        } else {
            EXPECT_EQ(error, "") << c.json;
        }
    }

    // A float time is truncated toward zero.
    DeviceInfo info;
    // A negative time tells truncation from rounding down: -7.9 gives -7, where floor would give
    // -8.
    EXPECT_EQ(convertError(
                  R"({"accessPoint":"a","deviceID":"d","deviceName":"n","deviceType":"t","epochTime":-7.9,)"
                  R"("sensors":[],"transportType":"w"})",
                  info),
        "");
    EXPECT_EQ(info.epochTime, -7);
}

TEST(NlohmannRecords, ValuesReadEveryNumberKindAsDouble)
{
    // The parser stores 21 as an integer and the other two as floating point. All three must end
    // as the double 21.0, so the record written back reads the same whichever spelling came in.
    for (const char* number : { "21", "21.0", "21e0" }) {
        JsonHttpdDeviceInfo::Sensor sensor;
        std::string text = std::string(R"({"Type":"x","Desc":["t"],"Values":[)") + number + "]}";
        EXPECT_EQ(convertError(text, sensor), "") << text;
        ASSERT_EQ(sensor.Values.size(), 1u);
        EXPECT_EQ(sensor.Values[0], 21.0);
        EXPECT_EQ(json(sensor).dump(), R"({"Desc":["t"],"Type":"x","Values":[21.0]})");
    }
    // An unsigned 21 as the library builds it.
    json unsignedValue = { { "Type", "x" }, { "Desc", json::array() }, { "Values", { 21u } } };
    // Guards the setup: a plain 21 would be stored as a signed integer, and the conversion below
    // would then not cover the unsigned kind.
    EXPECT_TRUE(unsignedValue["Values"][0].is_number_unsigned());
    EXPECT_EQ(unsignedValue.get<JsonHttpdDeviceInfo::Sensor>().Values[0], 21.0);
}

TEST(NlohmannRecords, ButtonList)
{
    Button button;
    button.type = "relay";
    button.text = "Lamp \xc3\xa9";
    button.group = 1;
    button.id = 2;
    button.value = { "true" };
    std::vector<Button> buttons { button };
    // The literal is split because a raw string does not process escapes, so the two UTF-8 bytes
    // need an ordinary literal between the raw parts. dump writes them unchanged, since escaping
    // to ASCII is off by default.
    const char* text = R"([{"group":1,"id":2,"text":"Lamp )"
                       "\xc3\xa9"
                       R"(","type":"relay","value":["true"]}])";
    EXPECT_EQ(json(buttons).dump(), text);

    std::vector<Button> back;
    EXPECT_EQ(convertError(text, back), "");
    EXPECT_EQ(json(back).dump(), text);

    // Integer members take a floating point number and drop the fraction, so group 1.9 becomes 1.
    EXPECT_EQ(convertError(R"([{"type":"r","text":"t","group":1.9,"id":3,"value":[]}])", back), "");
    EXPECT_EQ(back.at(0).group, 1);

    // A single button without the surrounding array is refused, not taken as a list of one.
    EXPECT_NE(convertError(R"({"type":"r","text":"t","group":1,"id":3,"value":[]})", back)
                  .find("type must be array, but is object"),
        std::string::npos);
    EXPECT_NE(convertError(R"([{"type":"r","text":"t","group":1,"id":3,"value":"true"}])", back)
                  .find("type must be array, but is string"),
        std::string::npos);
    // back still holds the button with id 3, because the two failed reads before this did not
    // touch it. An empty array is a valid list and replaces it.
    EXPECT_EQ(convertError("[]", back), "");
    EXPECT_TRUE(back.empty());
}

TEST(NlohmannRecords, TelegramTokens)
{
    Token token;
    token.userId = "42";
    token.name = "Ann";
    token.role = "admin";
    const char* text = R"([{"name":"Ann","role":"admin","userId":"42"}])";
    EXPECT_EQ(json(std::vector<Token> { token }).dump(), text);

    std::vector<Token> back;
    EXPECT_EQ(convertError(text, back), "");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].userId, "42");
    // No conversion between numbers and strings takes place: a userId of 42 without quotes is an
    // error.
    EXPECT_NE(convertError(R"([{"name":"Ann","role":"admin","userId":42}])", back), "");
    EXPECT_NE(convertError(R"([{"name":"Ann","userId":"42"}])", back).find("key 'role' not found"),
        std::string::npos);
}

TEST(NlohmannRecords, NotificationHistory)
{
    Notification n;
    n.messageId = "m1";
    n.message = "Door \"open\"";
    n.timeOut = 30;
    n.autoCancel = true;
    n.epochTime = 1700000000;
    // The backslashes belong to the JSON text, since the raw literal keeps them; they are the
    // escapes dump puts before the quotes inside the message.
    const char* text
        = R"([{"autoCancel":true,"epochTime":1700000000,"message":"Door \"open\"","messageId":"m1","timeOut":30}])";
    EXPECT_EQ(json(std::vector<Notification> { n }).dump(), text);

    std::vector<Notification> back;
    EXPECT_EQ(convertError(text, back), "");
    EXPECT_EQ(json(back).dump(), text);

    // A boolean has to be true or false; 1 is refused, although numbers convert among themselves.
    EXPECT_NE(
        convertError(R"([{"autoCancel":1,"epochTime":1,"message":"m","messageId":"i","timeOut":3}])", back)
            .find("type must be boolean, but is number"),
        std::string::npos);
}

TEST(NlohmannRecords, DataCollectAnswer)
{
    JsonHttpdDataCollectSensors::Datum datum;
    datum.desc = { "t", "h" };
    datum.value = { "21.50", "40.00" };
    datum.epochTime = "1700000000";
    JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement element;
    element.sensorName = "BME280";
    element.data = { datum };
    // Readings and time are strings in this record, so 21.50 keeps its trailing zero, which a
    // double would lose.
    EXPECT_EQ(
        json(std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement> { element }).dump(),
        R"([{"data":[{"desc":["t","h"],"epochTime":"1700000000","value":["21.50","40.00"]}],"sensorName":"BME280"}])");
}
