// Hotspot, online state, added station and hardware information paths.
#include "ApiPathTable.h"
#include "ManagerProbe.h"

namespace {

const char kHotspot[] = "/api/v1/info/network/hotspot";
const char kIsOnline[] = "/api/v1/network/isOnline";
const char kHasSsid[] = "/api/v1/network/hasAddSssid";
const char kHardware[] = "/api/v1/device/hardwareInfo";
const char kFailed[] = "{ \"error\": 500 }";

// A named empty vector, because a bare {} cannot be passed to EXPECT_EQ.
const std::vector<std::string> kNoSignals;

// Both values differ from the defaults of a fresh hub and from anything the rows post, so an
// unwanted write to either item shows up.
void storeHotspot(ApiPathTest& t)
{
    t.setItem(406, "TetherModePassword", "old-hotspot-pass");
    t.setItem(410, "tetherSSID", "OldHub");
}

// The stored pair is the one storeHotspot left, and nothing was signalled.
void hotspotUnchanged(ApiPathTest& t)
{
    // Both items are checked, because a handler that stored the passphrase before looking at the
    // name would fail only halfway, for example when the name is missing.
    EXPECT_EQ(t.itemValue(406), "old-hotspot-pass");
    EXPECT_EQ(t.itemValue(410), "OldHub");
    EXPECT_EQ(handlerSignals(*t.bus), kNoSignals);
}

// Builds the row for a POST that must change nothing: the old pair is stored first and checked
// again afterwards. The reply is a parameter because an empty body is answered with an empty reply
// instead of the error object.
PathCase refusedHotspot(const std::string& name, const std::string& body, const std::string& reply = kFailed)
{
    return { name, "POST", kHotspot, body, reply, storeHotspot, hotspotUnchanged };
}

// The keys are in the order the path writes them, and the slash in the factory id is escaped, as
// json-c does it. The text is compared as a whole, so order and blanks count.
const std::string kFullInfo
    = "{ \"Uptime\": 3600, \"SerialNumber\": \"SN-1\", \"FactoryId\": \"F\\/1\", "
      "\"RAM\": 52, \"ManufactureDate\": \"2026-01-15\", \"FirmwareVersion\": \"1.0\", "
      "\"DiskUsage\": 40, \"ManuId\": \"VESK\", \"CPUTemperature\": 48 }";

// Each row gives a name, method, path, body and expected reply, then an optional step that
// prepares the hub and one that checks it; nullptr leaves the hub fresh. Replies alone do not show
// everything: a GET can write defaults, as the online path does when it turns an empty mode into
// "0", and a POST to a path that only reads gets an empty reply, so its row checks that the item
// was left alone. Only mode "1" counts as online among the values tried, so "2" gives false.
const ApiPathRows rows {
    // Hotspot
    { "hotspot_get_fresh_hub_stores_the_defaults", "GET", kHotspot, "",
        R"({ "HotspotPassword": "73915046", "HotspotSSID": "A1B2C3D4E5F6_Mirad-Socket" })", nullptr,
        [](ApiPathTest& t) {
            // Nothing was stored beforehand, so the GET itself must have written the pair it
            // returned; a later GET then finds the same passphrase.
            EXPECT_EQ(t.itemValue(406), "73915046");
            EXPECT_EQ(t.itemValue(410), "A1B2C3D4E5F6_Mirad-Socket");
        } },
    { "hotspot_get_stored_pair", "GET", kHotspot, "",
        R"({ "HotspotPassword": "old-hotspot-pass", "HotspotSSID": "OldHub" })", storeHotspot },
    { "hotspot_post_stores_both", "POST", kHotspot,
        R"({"HotspotPassword":"new-pass-8","HotspotSSID":"New/Hub"})", "OK", storeHotspot,
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(406), "new-pass-8");
            // The item's name is checked beside its value, since a write under another name would
            // still pass the value check.
            EXPECT_EQ(CentralState::item(*t.bus, 406).first, "TetherModePassword");
            EXPECT_EQ(t.itemValue(410), "New/Hub");
            EXPECT_EQ(CentralState::item(*t.bus, 410).first, "tetherSSID");
            // handlerSignals leaves out signal 4 and ids 600 to 699, so an empty list means that
            // storing the pair raised nothing else.
            EXPECT_EQ(handlerSignals(*t.bus), kNoSignals);
        } },
    refusedHotspot(
        "hotspot_post_short_passphrase", R"({"HotspotPassword":"1234567","HotspotSSID":"NewHub"})"),
    refusedHotspot("hotspot_post_empty_name", R"({"HotspotPassword":"new-pass-8","HotspotSSID":""})"),
    refusedHotspot("hotspot_post_missing_name", R"({"HotspotPassword":"new-pass-8"})"),
    refusedHotspot("hotspot_post_not_json", "HotspotPassword=new-pass-8"),
    refusedHotspot("hotspot_post_array", R"(["new-pass-8","NewHub"])"),
    refusedHotspot("hotspot_post_wrong_types", R"({"HotspotPassword":12345678,"HotspotSSID":true})"),
    refusedHotspot("hotspot_post_oversized_passphrase",
        R"({"HotspotPassword":")" + std::string(1025, 'p') + R"(","HotspotSSID":"NewHub"})"),
    refusedHotspot("hotspot_post_oversized_name",
        R"({"HotspotPassword":"new-pass-8","HotspotSSID":")" + std::string(1025, 'n') + R"("})"),
    refusedHotspot(
        "hotspot_post_name_not_utf8", "{\"HotspotPassword\":\"new-pass-8\",\"HotspotSSID\":\"Hub\xff\"}"),
    refusedHotspot("hotspot_post_empty_body", "", ""),

    // Online as a station
    { "is_online_get_empty_item", "GET", kIsOnline, "", R"({ "isOnline": false })", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(407), "0"); } },
    { "is_online_get_station", "GET", kIsOnline, "", R"({ "isOnline": true })",
        [](ApiPathTest& t) { t.setItem(407, "NetworkMode", "1"); } },
    { "is_online_get_other_mode", "GET", kIsOnline, "", R"({ "isOnline": false })",
        [](ApiPathTest& t) { t.setItem(407, "NetworkMode", "2"); } },
    { "is_online_post_does_nothing", "POST", kIsOnline, R"({"isOnline":true})", "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(407), ""); } },

    // Station network added
    { "has_ssid_get_none", "GET", kHasSsid, "", R"({ "hasSsid": false })" },
    { "has_ssid_get_stored", "GET", kHasSsid, "", R"({ "hasSsid": true })",
        [](ApiPathTest& t) { t.setItem(411, "HomeNet", "homenet-pass"); } },
    { "has_ssid_post_does_nothing", "POST", kHasSsid, R"({"hasSsid":true})", "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(CentralState::item(*t.bus, 411).first, ""); } },

    // Hardware information
    { "hardware_get_before_any_report", "GET", kHardware, "",
        R"({ "Uptime": -1, "SerialNumber": "", "FactoryId": "", "RAM": -1, "ManufactureDate": "", )"
        R"("FirmwareVersion": "", "DiskUsage": -1, "ManuId": "", "CPUTemperature": -1 })" },
    { "hardware_get_reported", "GET", kHardware, "", kFullInfo,
        [](ApiPathTest& t) {
            // The report lists the nine keys in the reverse of the reply's order and with a plain
            // slash. A handler that merely passed the stored text through would fail; the reply
            // has to be built field by field.
            CentralState::setText(*t.bus, 5,
                R"({"CPUTemperature":48,"ManuId":"VESK","DiskUsage":40,"FirmwareVersion":"1.0",)"
                R"("ManufactureDate":"2026-01-15","RAM":52,"FactoryId":"F/1","SerialNumber":"SN-1","Uptime":3600})");
        } },
    { "hardware_get_partial_report_keeps_defaults", "GET", kHardware, "",
        R"({ "Uptime": 12, "SerialNumber": "", "FactoryId": "", "RAM": -1, "ManufactureDate": "", )"
        R"("FirmwareVersion": "", "DiskUsage": -1, "ManuId": "", "CPUTemperature": -1 })",
        [](ApiPathTest& t) { CentralState::setText(*t.bus, 5, R"({"Uptime":12,"RAM":"lots"})"); } },
    { "hardware_post_does_nothing", "POST", kHardware, kFullInfo, "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(CentralState::text(*t.bus, 5), ""); } },
};

using NetworkPaths = VeskHttpdFixture;

} // namespace

// The hotspot passphrase reaches the item, never the log.
TEST_F(NetworkPaths, HotspotPassphraseStaysOutOfTheLog)
{
    // A distinctive text, so that finding it in the log can only mean the passphrase was written
    // there.
    const std::string secret = "s3cret-hotspot-pass";
    startDaemon();
    EXPECT_EQ(post(kHotspot, R"({"HotspotPassword":")" + secret + R"(","HotspotSSID":"LogHub"})").body, "OK");
    // Shows that the passphrase really reached the daemon and came back; otherwise its absence
    // from the log would prove nothing. This reply is also one more place from which it could be
    // logged.
    EXPECT_NE(get(kHotspot).body.find(secret), std::string::npos);
    // The refused request carries the passphrase as well, so the error path is covered too: a
    // message quoting the rejected body would give it away.
    EXPECT_EQ(post(kHotspot, R"({"HotspotPassword":")" + secret + R"(","HotspotSSID":""})").body, kFailed);
    // The first POST stored this value, and the refused one must not have cleared it.
    EXPECT_EQ(itemValue(406), secret);
    // Both output streams are searched together, so the test does not depend on which of them the
    // daemon logs to.
    const std::string log = daemon->errors() + daemon->output();
    // The network name was posted along with the passphrase and is expected in the log. Without
    // this check, an empty or misplaced log would let the next one pass.
    EXPECT_NE(log.find("LogHub"), std::string::npos) << "the log is not where the test looks";
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}
