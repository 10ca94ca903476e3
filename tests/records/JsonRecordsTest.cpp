/*
 * Runs the JSON records through one shared round-trip test and then fixes the finer parsing rules
 * with single records. allRecords describes a record type by a RecordCase built in recordCase, and
 * the round-trip test uses its functions without knowing the type. Strict records return 0, -1 for
 * text that is no JSON, or -2 when a member is missing or unfitting; lenient ones return 0 in
 * these cases too. In both kinds, members that fit are stored whatever the result, so the code and
 * the fields have to be read together.
 */
#include "records/JsonCloudDeviceSettings.h"
#include "records/JsonConnectivityFlags.h"
#include "records/JsonDateRange.h"
#include "records/JsonDeviceCapabilities.h"
#include "records/JsonDeviceIdentity.h"
#include "records/JsonDeviceRegistration.h"
#include "records/JsonDeviceStatus.h"
#include "records/JsonFunctionMessage.h"
#include "records/JsonHotspotCredentials.h"
#include "records/JsonLanguageSetting.h"
#include "records/JsonNotificationChannels.h"
#include "records/JsonOledConfig.h"
#include "records/JsonPeripheralFlags.h"
#include "records/JsonPermissionFlags.h"
#include "records/JsonRegisterReply.h"
#include "records/JsonReturnCode.h"
#include "records/JsonSecuritySettings.h"
#include "records/JsonSensorQuery.h"
#include "records/JsonSetupRequest.h"
#include "records/JsonSetupResult.h"
#include "records/JsonSizedData.h"
#include "records/JsonString.h"
#include "records/JsonSystemInfo.h"
#include "records/JsonTelegramRegistration.h"
#include "records/JsonTimezoneSetting.h"
#include "records/JsonTypedSettings.h"
#include "records/JsonUserInfoReply.h"
#include "records/JsonWebApiToken.h"
#include "records/JsonWifiCredentials.h"

#include <functional>
#include <gtest/gtest.h>
#include <json-c/json.h>

namespace {

// Member names of a JSON object text in their order, plus each member's text.
std::vector<std::pair<std::string, std::string>> members(const std::string& text)
{
    // Text that does not parse gives an empty list, which then fails the key comparison in the
    // caller.
    std::vector<std::pair<std::string, std::string>> result;
    json_object* root = json_tokener_parse(text.c_str());
    if (!root)
        return result;
    // json-c walks members in insertion order, so the result also shows the order in which toJson
    // wrote them.
    json_object_object_foreach(root, key, value)
    {
        // json-c represents a JSON null as a null pointer, so it is spelled out here. Key and
        // value are copied because they belong to root, which is released below.
        result.emplace_back(key, value ? json_object_to_json_string(value) : "null");
    }
    json_object_put(root);
    return result;
}

// Hides the concrete record type behind plain functions, so records without a common interface can
// sit in one vector and go through one loop.
struct RecordCase {
    // Comes from typeid, whose spelling depends on the compiler, so it serves as a label in
    // failure messages and is not compared.
    std::string name;
    // Selects the expected results: a strict record gives -1 for broken text and -2 for an empty
    // object, a lenient one 0 for both.
    bool strict;
    std::function<std::string()> fresh; // toJson of a new record
    std::function<std::string()> filled; // toJson after every setter
    std::function<std::pair<int, std::string>(const std::string&)> reread; // parse into a new record
    // Parses an object that is cut off after its first key and returns the result code.
    std::function<int()> parseNoJson;
    // Expected member names in the order toJson writes them.
    std::vector<std::string> keys;
};

// Builds the case for record type R, which needs a default constructor, toJson into a string and
// parse with an int result. R is named explicitly at the call, which lets the generic lambdas of
// allRecords convert to the fill parameter.
template <class R>
RecordCase recordCase(bool strict, std::function<void(R&)> fill, std::vector<std::string> keys)
{
    RecordCase c;
    c.name = typeid(R).name();
    c.strict = strict;
    c.fresh = [] {
        R r;
        std::string out;
        r.toJson(out);
        return out;
    };
    // The fill function is captured by copy because this lambda is run after recordCase has
    // returned.
    c.filled = [fill] {
        R r;
        fill(r);
        std::string out;
        r.toJson(out);
        return out;
    };
    c.reread = [](const std::string& text) {
        // A new record for each call ensures that a field the parser skips shows its default and
        // not a value left from an earlier text.
        R r;
        int rc = r.parse(text);
        // Renders even when parse failed, so the caller can see what was stored next to the code.
        std::string out;
        r.toJson(out);
        return std::make_pair(rc, out);
    };
    c.parseNoJson = [] {
        R r;
        return r.parse("{ \"a\": ");
    };
    c.keys = std::move(keys);
    return c;
}

// To add a record, list its keys in output order and give its setters values that differ from the
// defaults. In the texts the number is the position of the field, so a value stored under the
// wrong key can be recognised; the slash forces an escape and the two bytes after it are one UTF-8
// character that must pass through unchanged.
std::vector<RecordCase> allRecords()
{
    return {
        recordCase<JsonString>(true, [](auto& r) { r.setString("v0/\xc3\xa9"); }, { "String" }),
        recordCase<JsonDeviceIdentity>(true,
            [](auto& r) {
                r.setFactoryDeviceID("v0/\xc3\xa9");
                r.setTransportType("v1/\xc3\xa9");
                r.setLanguage("v2/\xc3\xa9");
                r.setUrl("v3/\xc3\xa9");
                r.setCountry("v4/\xc3\xa9");
                r.setDeviceType("v5/\xc3\xa9");
                r.setTelegramUrl("v6/\xc3\xa9");
                r.setTimeZone("v7/\xc3\xa9");
                r.setManufacturerID("v8/\xc3\xa9");
            },
            { "FactoryDeviceID", "TransportType", "Language", "Url", "Country", "DeviceType", "TelegramUrl",
                "TimeZone", "ManufacturerID" }),
        recordCase<JsonDateRange>(false,
            [](auto& r) {
                // This record is lenient, so a body with one of the two dates is accepted with 0,
                // as LenientRecordsNeverFail shows.
                r.setTo("v0/\xc3\xa9");
                r.setFrom("v1/\xc3\xa9");
            },
            { "to", "from" }),
        recordCase<JsonSystemInfo>(true,
            [](auto& r) {
                // Numbers are 100 plus the field's position counted from 0, so RAM, the fourth
                // field, gets 103. They also stay clear of the -1 that marks an unset number here.
                r.setUptime(100);
                r.setSerialNumber("v1/\xc3\xa9");
                r.setFactoryId("v2/\xc3\xa9");
                r.setRAM(103);
                r.setManufactureDate("v4/\xc3\xa9");
                r.setFirmwareVersion("v5/\xc3\xa9");
                r.setDiskUsage(106);
                r.setManuId("v7/\xc3\xa9");
                r.setCPUTemperature(108);
            },
            { "Uptime", "SerialNumber", "FactoryId", "RAM", "ManufactureDate", "FirmwareVersion", "DiskUsage",
                "ManuId", "CPUTemperature" }),
        recordCase<JsonHotspotCredentials>(false,
            [](auto& r) {
                r.setHotspotPassword("v0/\xc3\xa9");
                r.setHotspotSSID("v1/\xc3\xa9");
            },
            { "HotspotPassword", "HotspotSSID" }),
        recordCase<JsonLanguageSetting>(false,
            [](auto& r) {
                // A flag is false in a new record, so true is the value that makes the fresh and
                // the filled text differ.
                r.setEnableRemote(true);
                r.setLanguage("v1/\xc3\xa9");
            },
            { "enableRemote", "Language" }),
        recordCase<JsonConnectivityFlags>(true,
            [](auto& r) {
                r.setEnableWebPortal(true);
                r.setEnableLocalCentral(true);
                r.setEnableOnline(true);
                // The key of this flag is "enabledWifi", with a "d" that its three neighbours
                // lack; FlagRecordsNeedBooleans checks that "enableWifi" is not accepted for it.
                r.setEnabledWifi(true);
            },
            { "enableWebPortal", "enableLocalCentral", "enableOnline", "enabledWifi" }),
        recordCase<JsonNotificationChannels>(true,
            [](auto& r) {
                r.setSms(true);
                r.setEmail(true);
            },
            { "sms", "email" }),
        recordCase<JsonOledConfig>(true,
            [](auto& r) {
                r.setTemperature(true);
                r.setBrightness(true);
                r.setHotspotName(true);
                r.setHumidity(true);
                r.setLocalIP(true);
                r.setPressure(true);
                r.setWifiName(true);
                r.setPH(true);
                r.setTimeDate(true);
                r.setIAQ(true);
                r.setNetworkStatus(true);
            },
            { "Temperature", "Brightness", "HotspotName", "Humidity", "LocalIP", "Pressure", "WifiName", "PH",
                "TimeDate", "IAQ", "NetworkStatus" }),
        recordCase<JsonPeripheralFlags>(true,
            [](auto& r) {
                // The keys of this record contain an underscore that the setter names do not, as
                // in "Enable_AI".
                r.setEnableAI(true);
                r.setEnableVisualProgramming(true);
                r.setEnableTouchButton(true);
                r.setEnableOled(true);
                r.setEnableSensor(true);
            },
            { "Enable_AI", "Enable_VisualProgramming", "Enable_TouchButton", "Enable_Oled",
                "Enable_Sensor" }),
        recordCase<JsonPermissionFlags>(true,
            [](auto& r) {
                r.setEnableEnergy(true);
                r.setEnableSensor(true);
            },
            { "Enable_Energy", "Enable_Sensor" }),
        recordCase<JsonWifiCredentials>(false,
            [](auto& r) {
                r.setWifipass("v0/\xc3\xa9");
                r.setWifiSsid("v1/\xc3\xa9");
            },
            { "Wifipass", "WifiSsid" }),
        recordCase<JsonSecuritySettings>(true,
            [](auto& r) {
                r.setLoginPageEnable(true);
                r.setPortalHttpsEnabled(true);
            },
            { "LoginPageEnable", "PortalHttpsEnabled" }),
        recordCase<JsonTimezoneSetting>(false,
            [](auto& r) {
                r.setTimezone("v0/\xc3\xa9");
                r.setEnableRemote(true);
            },
            { "timezone", "enableRemote" }),
        recordCase<JsonSizedData>(true,
            [](auto& r) {
                r.setData("v0/\xc3\xa9");
                // The length is an independent field: 101 is kept next to a text of five bytes, so
                // neither toJson nor parse derives it from the data.
                r.setLen(101);
            },
            { "data", "len" }),
        recordCase<JsonSetupResult>(true,
            [](auto& r) {
                r.setWifipass("v0/\xc3\xa9");
                r.setUrl("v1/\xc3\xa9");
                r.setWifiSsid("v2/\xc3\xa9");
                r.setEmail("v3/\xc3\xa9");
                r.setError("v4/\xc3\xa9");
            },
            { "Wifipass", "Url", "WifiSsid", "Email", "Error" }),
        recordCase<JsonSetupRequest>(true,
            [](auto& r) {
                r.setWifipass("v0/\xc3\xa9");
                r.setUrl("v1/\xc3\xa9");
                r.setWifiSsid("v2/\xc3\xa9");
                r.setEmail("v3/\xc3\xa9");
                r.setPass("v4/\xc3\xa9");
            },
            { "Wifipass", "Url", "WifiSsid", "Email", "Pass" }),
        recordCase<JsonSensorQuery>(true,
            [](auto& r) {
                r.setSensorType("v0/\xc3\xa9");
                r.setDate("v1/\xc3\xa9");
                r.setDeviceId("v2/\xc3\xa9");
            },
            { "sensorType", "date", "deviceId" }),
        recordCase<JsonRegisterReply>(false,
            [](auto& r) {
                r.setEmailID("v0/\xc3\xa9");
                r.setUsername("v1/\xc3\xa9");
                // Although the record is lenient, the code is stored as a number like those of the
                // strict records.
                r.setReturnCode(102);
                r.setZpcRestfulEndpoint2("v3/\xc3\xa9");
                r.setZpcRestfulEndpoint1("v4/\xc3\xa9");
                r.setNodeID("v5/\xc3\xa9");
                r.setRegisteredDay("v6/\xc3\xa9");
            },
            { "emailID", "username", "returnCode", "zpcRestfulEndpoint2", "zpcRestfulEndpoint1", "nodeID",
                "registeredDay" }),
        recordCase<JsonReturnCode>(true,
            [](auto& r) {
                r.setReturnCode(100);
                r.setReturnCodeName("v1/\xc3\xa9");
            },
            { "returnCode", "returnCodeName" }),
        recordCase<JsonDeviceStatus>(true,
            [](auto& r) {
                r.setDeviceStatus(100);
                r.setReturnCode(101);
                r.setUserStatus(102);
            },
            { "deviceStatus", "returnCode", "userStatus" }),
        recordCase<JsonUserInfoReply>(false,
            [](auto& r) {
                r.setEmailID("v0/\xc3\xa9");
                r.setUsername("v1/\xc3\xa9");
                // The default of this code is 0, unlike the -1 in JsonReturnCode, so 0 cannot be
                // told from a reply that was not read.
                r.setReturnCode(102);
                r.setZpcRestfulEndpoint2("v3/\xc3\xa9");
                r.setUserTypeID("v4/\xc3\xa9");
                r.setDeviceSoftwareUpdateAddress("v5/\xc3\xa9");
                r.setZpcRestfulEndpoint1("v6/\xc3\xa9");
                r.setNodeID("v7/\xc3\xa9");
                r.setRegisteredDay("v8/\xc3\xa9");
                r.setZpcWSEndpoint2("v9/\xc3\xa9");
                r.setZpcWSEndpoint1("v10/\xc3\xa9");
            },
            { "emailID", "username", "returnCode", "zpcRestfulEndpoint2", "userTypeID",
                "deviceSoftwareUpdateAddress", "zpcRestfulEndpoint1", "nodeID", "registeredDay",
                "zpcWSEndpoint2", "zpcWSEndpoint1" }),
        recordCase<JsonDeviceCapabilities>(false,
            [](auto& r) {
                r.setEmailID("v0/\xc3\xa9");
                r.setEncryptionPass("v1/\xc3\xa9");
                r.setDeviceCapabilitiesB64("v2/\xc3\xa9");
                r.setNodeAuthPass("v3/\xc3\xa9");
                r.setDeviceID("v4/\xc3\xa9");
            },
            { "emailID", "encryptionPass", "deviceCapabilitiesB64", "nodeAuthPass", "deviceID" }),
        recordCase<JsonTelegramRegistration>(true,
            [](auto& r) {
                r.setUserId("v0/\xc3\xa9");
                r.setTelegramToken("v1/\xc3\xa9");
                r.setEmail("v2/\xc3\xa9");
            },
            { "userId", "telegramToken", "email" }),
        recordCase<JsonCloudDeviceSettings>(true,
            [](auto& r) {
                r.setTimeZoneID("v0/\xc3\xa9");
                r.setCityCode("v1/\xc3\xa9");
                // The numeric fields are scattered among the texts, so the position rule matters
                // here: third is 102, and the last number, the seventeenth field, is 116.
                r.setDevicePollingNodePeriod(102);
                r.setLanguage("v3/\xc3\xa9");
                r.setCountryCode("v4/\xc3\xa9");
                r.setZpcRestfulEndpointUserStatus2("v5/\xc3\xa9");
                r.setZpcRestfulEndpoint2("v6/\xc3\xa9");
                r.setZpcRestfulEndpoint1("v7/\xc3\xa9");
                r.setDeviceHotspotModeAfterPowerUpTime(108);
                r.setReturnCodeName("v9/\xc3\xa9");
                r.setDeviceHeartbeatPeriod(110);
                r.setRegionCode("v11/\xc3\xa9");
                r.setZpcRestfulEndpointUserStatus1("v12/\xc3\xa9");
                r.setReturnCode(113);
                r.setZpcWSEndpoint1("v14/\xc3\xa9");
                // Stored as an integer and not as a boolean, so a body with true for this key
                // would not fit.
                r.setAlwaysConnect(115);
                r.setUtcTimeZoneOffset(116);
                r.setDeviceToTelegramBotEndpoint1("v17/\xc3\xa9");
                r.setDeviceToTelegramBotEndpoint2("v18/\xc3\xa9");
                r.setDeviceIPAddress("v19/\xc3\xa9");
                r.setZpcWSEndpoint2("v20/\xc3\xa9");
            },
            { "timeZoneID", "cityCode", "devicePollingNodePeriod", "language", "countryCode",
                "zpcRestfulEndpointUserStatus2", "zpcRestfulEndpoint2", "zpcRestfulEndpoint1",
                "deviceHotspotModeAfterPowerUpTime", "returnCodeName", "deviceHeartbeatPeriod", "regionCode",
                "zpcRestfulEndpointUserStatus1", "returnCode", "zpcWSEndpoint1", "alwaysConnect",
                "utcTimeZoneOffset", "deviceToTelegramBotEndpoint1", "deviceToTelegramBotEndpoint2",
                "deviceIPAddress", "zpcWSEndpoint2" }),
        recordCase<JsonDeviceRegistration>(false,
            [](auto& r) {
                r.setEmailID("v0/\xc3\xa9");
                r.setFactoryDeviceID("v1/\xc3\xa9");
                r.setUserPassword("v2/\xc3\xa9");
                r.setNodeID("v3/\xc3\xa9");
                r.setCustomDeviceName("v4/\xc3\xa9");
                r.setDeviceCapabilitiesB64("v5/\xc3\xa9");
                r.setManufacturerID("v6/\xc3\xa9");
            },
            { "emailID", "factoryDeviceID", "userPassword", "nodeID", "customDeviceName",
                "deviceCapabilitiesB64", "manufacturerID" }),
        recordCase<JsonWebApiToken>(true,
            [](auto& r) {
                r.setRefreshWebApiToken("v0/\xc3\xa9");
                // Sits between two token texts as a number; a quoted value would count as
                // unfitting and give -2.
                r.setWebApiTokenExpireInMS(101);
                r.setAccessWebApiToken("v2/\xc3\xa9");
                r.setReturnCode(103);
                r.setReturnCodeName("v4/\xc3\xa9");
            },
            { "refreshWebApiToken", "webApiTokenExpireInMS", "accessWebApiToken", "returnCode",
                "returnCodeName" }),
        recordCase<JsonTypedSettings>(true,
            [](auto& r) {
                // The hyphen in "type-bool" and "type-int" and the underscore in "type_string" are
                // part of the keys and must be matched exactly.
                r.setTypebool(true);
                r.setTypestring("v1/\xc3\xa9");
                // The kinds belong to the record, not to the key: "Wifipass" is a number and
                // "Pass" a boolean here, while JsonSetupRequest holds both as text.
                r.setWifipass(102);
                r.setUtcTimeZoneOffset("v3/\xc3\xa9");
                r.setTypeint(104);
                r.setUrl("v5/\xc3\xa9");
                r.setDeviceHotspotModeAfterPowerUpTime(106);
                r.setPass(true);
                r.setWifiSsid("v8/\xc3\xa9");
                r.setEmail("v9/\xc3\xa9");
            },
            { "type-bool", "type_string", "Wifipass", "utcTimeZoneOffset", "type-int", "Url",
                "deviceHotspotModeAfterPowerUpTime", "Pass", "WifiSsid", "Email" }),
        recordCase<JsonFunctionArgument>(true,
            [](auto& r) {
                // The setters run in another order than the expected keys, which start with
                // "argumentID", so the output order does not depend on the order of the calls.
                r.setArgumentName("v0/\xc3\xa9");
                r.setArgumentEncryptionType("v1/\xc3\xa9");
                r.setArgumentID("v2/\xc3\xa9");
                r.setArgumentEncodeType("v3/\xc3\xa9");
                r.setArgumentValue("v4/\xc3\xa9");
            },
            { "argumentID", "argumentName", "argumentEncodeType", "argumentEncryptionType",
                "argumentValue" }),

        recordCase<JsonFunctionMessage>(true,
            [](auto& r) {
                // The argument list is left empty and renders as null. That is why
                // "functionArgument" appears among the keys without a setter call, and why the
                // round-trip test exempts it from the check for changed values.
                r.setFunctionName("m0");
                r.setTimestamp("m1");
                r.setSourceID("m2");
                r.setProtocolID("m3");
                r.setSignature("m4");
                r.setSessionID("m5");
                r.setPriority("m6");
                r.setDesID("m7");
                r.setMessageID("m8");
                r.setFunctionID("m9");
            },
            { "functionName", "timestamp", "sourceID", "protocolID", "signature", "sessionID", "priority",
                "desID", "messageID", "functionID", "functionArgument" }),
    };
}

} // namespace

// Every setter reaches its own key, every field is written in order, and the
// text reads back into a new record unchanged.
TEST(JsonRecords, EveryRecordRoundTripsItsFields)
{
    for (const RecordCase& c : allRecords()) {
        SCOPED_TRACE(c.name);
        // The fresh text holds the defaults and the filled one the setter values; comparing them
        // member by member shows that the setters took effect.
        std::string fresh = c.fresh();
        std::string filled = c.filled();
        auto before = members(fresh);
        auto after = members(filled);
        std::vector<std::string> keys;
        for (const auto& m : after)
            keys.push_back(m.first);
        EXPECT_EQ(keys, c.keys);
        // This must stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < after.size(); i++) {
            // No argument was added, so this member is null in both texts.
            if (after[i].first != "functionArgument") {
                EXPECT_NE(before[i].second, after[i].second) << after[i].first;
            }
        }
        // Whole texts are compared, so a lost field, a changed order or an escape that is not
        // undone on reading shows up as a difference.
        auto [rc, again] = c.reread(filled);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(again, filled);
        // A new record read from its own defaults stays at its defaults.
        EXPECT_EQ(c.reread(fresh).second, fresh);
        EXPECT_EQ(c.parseNoJson(), c.strict ? -1 : 0);
        // An empty object is valid JSON with no fitting member, which separates -2 from the -1 of
        // broken text.
        EXPECT_EQ(c.reread("{}").first, c.strict ? -2 : 0);
    }
}

TEST(JsonRecordRules, StrictParseCountsFittingMembers)
{
    struct Case {
        const char* json;
        int rc;
        int code;
        const char* name;
    };
    // Extra members are ignored and key case matters. The integer accepts neither 1.0, true, null
    // nor a quoted number, whereas a null does count for the text. An array parses but has no
    // members and gives -2, while the bare text "null" is treated like broken JSON and gives -1.
    const Case cases[] = {
        { R"({"returnCode":1,"returnCodeName":"Ok"})", 0, 1, "Ok" },
        { R"({"returnCodeName":"Ok","extra":[1],"returnCode":1,"more":{}})", 0, 1, "Ok" },
        { R"({"returnCode":1})", -2, 1, "" },
        { R"({"returnCode":"1","returnCodeName":"x"})", -2, -1, "x" },
        { R"({"returnCode":1.0,"returnCodeName":"x"})", -2, -1, "x" },
        { R"({"returnCode":true,"returnCodeName":"x"})", -2, -1, "x" },
        { R"({"returnCode":null,"returnCodeName":"x"})", -2, -1, "x" },
        { R"({"returnCode":1,"returnCodeName":null})", 0, 1, "" },
        { R"({"returnCode":1,"returnCodeName":5})", -2, 1, "" },
        { R"({"ReturnCode":1,"returnCodeName":"x"})", -2, -1, "x" },
        { R"({"returnCode":99999999999,"returnCodeName":""})", 0, 2147483647, "" },
        { R"({"returnCode":-99999999999,"returnCodeName":""})", 0, -2147483648, "" },
        { R"({"returnCode":1,"returnCodeName":"a\u0000b"})", 0, 1, "a" },
        { "[1,2]", -2, -1, "" },
        { "\"text\"", -2, -1, "" },
        { "{}", -2, -1, "" },
        { "", -1, -1, "" },
        { "null", -1, -1, "" },
        { "not json", -1, -1, "" },
        { R"({"returnCode":1,"returnCodeName":"x")", -1, -1, "" },
    };
    for (const auto& c : cases) {
        // Starting from a new record means that -1 and an empty name in the table stand for fields
        // that were not stored.
        JsonReturnCode r;
        EXPECT_EQ(r.parse(c.json), c.rc) << c.json;
        EXPECT_EQ(r.getReturnCode(), c.code) << c.json;
        EXPECT_EQ(r.getReturnCodeName(), c.name) << c.json;
    }
}

TEST(JsonRecordRules, NullKeepsThePreviousText)
{
    JsonReturnCode r;
    ASSERT_EQ(r.parse(R"({"returnCode":1,"returnCodeName":"first"})"), 0);
    // The null counts as the second fitting member, so the result is 0 and the code changes to 2,
    // but the name is not cleared. To empty a text, the sender has to pass "" instead.
    EXPECT_EQ(r.parse(R"({"returnCode":2,"returnCodeName":null})"), 0);
    EXPECT_EQ(r.getReturnCode(), 2);
    EXPECT_EQ(r.getReturnCodeName(), "first");

    JsonSystemInfo info;
    info.setSerialNumber("SN1");
    // The nine members are present and SerialNumber is null, so the parse succeeds and the serial
    // number set beforehand stays.
    EXPECT_EQ(info.parse(R"({"Uptime":5,"SerialNumber":null,"FactoryId":"f","RAM":40,"ManufactureDate":"d",
        "FirmwareVersion":"1.0","DiskUsage":30,"ManuId":"m","CPUTemperature":50})"),
        0);
    EXPECT_EQ(info.getSerialNumber(), "SN1");
    EXPECT_EQ(info.getCPUTemperature(), 50);

    // The quoted "5" does not fit, and the 5 read below still comes from the previous text. The
    // same body given to a new record leaves -1, which shows that a failed parse does not reset a
    // number.
    EXPECT_EQ(info.parse(R"({"Uptime":"5"})"), -2);
    EXPECT_EQ(info.getUptime(), 5);
    JsonSystemInfo fresh;
    EXPECT_EQ(fresh.parse(R"({"Uptime":"5"})"), -2);
    EXPECT_EQ(fresh.getUptime(), -1);
}

namespace {

// Exposes the last texts of a record.
class PeekString : public JsonString {
public:
    const std::string& lastInput() const { return _lastInput; }
    const std::string& lastOutput() const { return _lastOutput; }
};

} // namespace

TEST(JsonRecordRules, LastTextsAreKept)
{
    PeekString r;
    // The input is remembered although the parse fails, so the rejected text can still be looked
    // at afterwards.
    EXPECT_EQ(r.parse("not json"), -1);
    EXPECT_EQ(r.lastInput(), "not json");
    r.setString("x");
    std::string out;
    r.toJson(out);
    EXPECT_EQ(r.lastOutput(), out);
}

TEST(JsonRecordRules, FlagRecordsNeedBooleans)
{
    JsonConnectivityFlags connectivity;
    // The four keys are spelled as the record expects and hold real booleans, which gives the
    // success that the next body narrowly misses.
    EXPECT_EQ(
        connectivity.parse(
            R"({"enableWebPortal":true,"enableLocalCentral":true,"enableOnline":true,"enabledWifi":true})"),
        0);
    EXPECT_TRUE(connectivity.getEnabledWifi());

    JsonConnectivityFlags misspelt;
    // Three of four keys match, so the result is -2, but those three flags are set. The unknown
    // "enableWifi" has no effect of its own; it is the absent "enabledWifi" that causes the
    // failure.
    EXPECT_EQ(
        misspelt.parse(
            R"({"enableWebPortal":true,"enableLocalCentral":true,"enableOnline":true,"enableWifi":true})"),
        -2);
    EXPECT_TRUE(misspelt.getEnableWebPortal());
    EXPECT_TRUE(misspelt.getEnableLocalCentral());
    EXPECT_TRUE(misspelt.getEnableOnline());
    EXPECT_FALSE(misspelt.getEnabledWifi());

    JsonPermissionFlags permissions;
    // Quoted words are not converted: "true" leaves its flag at false, so the sender must write a
    // bare true.
    EXPECT_EQ(permissions.parse(R"({"Enable_Energy":"true","Enable_Sensor":"false"})"), -2);
    EXPECT_FALSE(permissions.getEnableEnergy());
    EXPECT_FALSE(permissions.getEnableSensor());

    JsonOledConfig oled;
    // Ten of the eleven flags are given. The result is -2 because NetworkStatus is absent, yet the
    // first and the last of the given ones are stored.
    EXPECT_EQ(oled.parse(R"({"Temperature":true,"Brightness":true,"HotspotName":true,"Humidity":true,
        "LocalIP":true,"Pressure":true,"WifiName":true,"PH":true,"TimeDate":true,"IAQ":true})"),
        -2);
    EXPECT_TRUE(oled.getTemperature());
    EXPECT_TRUE(oled.getIAQ());
    EXPECT_FALSE(oled.getNetworkStatus());
}

TEST(JsonRecordRules, SizedDataNeedsAnIntegerLength)
{
    JsonSizedData fraction;
    // A fraction is neither rounded nor cut to 3; the length keeps its default while the data is
    // stored regardless.
    EXPECT_EQ(fraction.parse(R"({"data":"abc","len":3.5})"), -2);
    EXPECT_EQ(fraction.getLen(), -1);
    EXPECT_EQ(fraction.getData(), "abc");

    JsonSizedData nullData;
    // A null fits a text member, so both members count and the result is 0. The length is not
    // compared with the data: it is 3 while the text is empty.
    EXPECT_EQ(nullData.parse(R"({"data":null,"len":3})"), 0);
    EXPECT_EQ(nullData.getLen(), 3);
    EXPECT_EQ(nullData.getData(), "");
}

TEST(JsonRecordRules, LenientRecordsNeverFail)
{
    JsonLanguageSetting language;
    // Broken text also gives 0 and leaves the defaults, so a caller has to judge a lenient record
    // by its fields and not by the result.
    EXPECT_EQ(language.parse("not json"), 0);
    EXPECT_FALSE(language.getEnableRemote());
    EXPECT_EQ(language.getLanguage(), "");
    // The quoted flag is skipped without a word while its neighbour is stored.
    EXPECT_EQ(language.parse(R"({"enableRemote":"true","Language":"de"})"), 0);
    EXPECT_FALSE(language.getEnableRemote());
    EXPECT_EQ(language.getLanguage(), "de");

    JsonDateRange range;
    EXPECT_EQ(range.parse(R"({"to":"2026_01"})"), 0);
    // The record is reused, so the null keeps the "to" value of the first text and just "from" is
    // new. Values from different bodies can therefore mix unless a new record is taken.
    EXPECT_EQ(range.parse(R"({"to":null,"from":"2025_12"})"), 0);
    EXPECT_EQ(range.getTo(), "2026_01");
    EXPECT_EQ(range.getFrom(), "2025_12");

    JsonUserInfoReply reply;
    EXPECT_EQ(reply.parse(""), 0);
    EXPECT_EQ(reply.parse("{\"returnCode\":"), 0);
    // Neither the empty nor the cut-off text stored anything; this 0 is the default.
    EXPECT_EQ(reply.getReturnCode(), 0);
    EXPECT_EQ(reply.parse(R"({"returnCode":3,"zpcWSEndpoint1":"wss://a"})"), 0);
    EXPECT_EQ(reply.getReturnCode(), 3);
    EXPECT_EQ(reply.getZpcWSEndpoint1(), "wss://a");
}

TEST(JsonRecordRules, PartialBodiesKeepWhatTheyMatched)
{
    JsonSetupRequest setup;
    // Two of five members arrive, so the result is -2, but both are already in the record. A
    // caller that goes on after a failure works with these values.
    EXPECT_EQ(setup.parse(R"({"WifiSsid":"home","Wifipass":"secret"})"), -2);
    EXPECT_EQ(setup.getWifiSsid(), "home");
    EXPECT_EQ(setup.getWifipass(), "secret");

    JsonSensorQuery query;
    EXPECT_EQ(query.parse(R"({"sensorType":"t","deviceId":"d1"})"), -2);
    EXPECT_EQ(query.getSensorType(), "t");
    EXPECT_EQ(query.getDeviceId(), "d1");
    EXPECT_EQ(query.getDate(), "");

    JsonSensorQuery numericId;
    // The number is not turned into text, unlike in JsonMap, where 5 becomes "5".
    EXPECT_EQ(numericId.parse(R"({"sensorType":"t","date":"x","deviceId":5})"), -2);
    EXPECT_EQ(numericId.getDeviceId(), "");

    JsonSensorQuery complete;
    // Unknown members do not raise the count or spoil the result.
    EXPECT_EQ(complete.parse(R"({"sensorType":"t","date":"x","deviceId":"d","more":1})"), 0);

    JsonDeviceStatus status;
    // The third number is missing and keeps -1, which lets a caller tell it from a real status of
    // 0.
    EXPECT_EQ(status.parse(R"({"deviceStatus":1,"returnCode":1})"), -2);
    EXPECT_EQ(status.getDeviceStatus(), 1);
    EXPECT_EQ(status.getUserStatus(), -1);
}

TEST(JsonRecordRules, ChangedKeyIsUsedBothWays)
{
    JsonString r;
    // The key is held by the record object, so changing it affects this one record and has to
    // happen before parse or toJson is called.
    r.setStringKey("Url");
    EXPECT_EQ(r.getStringKey(), "Url");
    EXPECT_EQ(r.parse(R"({"Url":"http://x"})"), 0);
    EXPECT_EQ(r.getString(), "http://x");
    // The former key no longer matches, which leaves none of the one expected member and gives -2;
    // the earlier text survives.
    EXPECT_EQ(r.parse(R"({"String":"other"})"), -2);
    EXPECT_EQ(r.getString(), "http://x");
    std::string out;
    r.toJson(out);
    EXPECT_EQ(out, R"({ "Url": "http:\/\/x" })");
}

TEST(JsonRecordRules, GoldenRenderings)
{
    // The string is reused by the four renderings, which works because toJson replaces its content
    // and does not append.
    std::string out;
    JsonSystemInfo info;
    info.toJson(out);
    // Exact text, with one space inside the braces and after colons and commas: unset numbers
    // appear as -1 and unset texts as "".
    EXPECT_EQ(out,
        R"({ "Uptime": -1, "SerialNumber": "", "FactoryId": "", "RAM": -1, "ManufactureDate": "", )"
        R"("FirmwareVersion": "", "DiskUsage": -1, "ManuId": "", "CPUTemperature": -1 })");

    JsonReturnCode code;
    code.toJson(out);
    EXPECT_EQ(out, R"({ "returnCode": -1, "returnCodeName": "" })");

    JsonTimezoneSetting zone;
    zone.setTimezone("Europe/Berlin");
    zone.setEnableRemote(true);
    zone.toJson(out);
    EXPECT_EQ(out, R"({ "timezone": "Europe\/Berlin", "enableRemote": true })");

    JsonString escaped;
    escaped.setString("q\"b\\n\n\t\x01 \xc3\xa9");
    escaped.toJson(out);
    // The UTF-8 bytes need an ordinary literal between the raw ones, since a raw literal would
    // keep \xc3 as four plain characters.
    EXPECT_EQ(out,
        R"({ "String": "q\"b\\n\n\t\u0001 )"
        "\xc3\xa9"
        R"(" })");
}
