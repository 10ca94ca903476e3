// Rows of the device paths: relay buttons, display, reboot, removal from the
// cloud, device information, device name and the return to defaults.
#include "ApiPathTable.h"
#include "CentralState.h"

#include "common/veskEncry.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

namespace {

// Code 1 does not prove that something was stored: a device name request without a usable name
// gets it too. The cases therefore look at the items and signals as well as at the reply.
const std::string kOk = R"({ "returnCodeName": "Ok", "returnCode": 1 })";
// Expected for a well-formed buttons list or device name that is too long to be stored, as opposed
// to code 255 for a body of the wrong form.
const std::string kRefused = R"({ "returnCodeName": "Text_id_httpd_002", "returnCode": 2 })";
const std::string kWrongFormat = R"({ "returnCodeName": "wrong format", "returnCode": 255 })";

// The button is off here, whereas the bodies posted against it mostly switch it on, so a body
// stored by mistake changes the text that buttonsUnchanged() compares.
const std::string kStoredButtons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["false"]}])";
// The keys are in mixed order and the first button has a member that does not belong to it.
// Accepting this list must give exactly kCompactButtons: same order of buttons, keys sorted,
// "extra" gone.
const std::string kPostedButtons
    = R"([{"value":["true"],"type":"button","text":"1","id":0,"group":0,"extra":"dropped"},)"
      R"({"type":"button","text":"2","group":1,"id":0,"value":["false"]}])";
const std::string kCompactButtons = R"([{"group":0,"id":0,"text":"1","type":"button","value":["true"]},)"
                                    R"({"group":1,"id":0,"text":"2","type":"button","value":["false"]}])";

// A list whose stored text is over the item's 1024 bytes.
std::string oversizedButtons()
{
    // The 1100 letters alone pass the limit, whatever the rest adds. The list is otherwise well
    // formed, so its refusal can only come from the size and must carry kRefused, not
    // kWrongFormat.
    return R"([{"group":0,"id":0,"text":")" + std::string(1100, 'x')
        + R"(","type":"button","value":["true"]}])";
}

// Expected as the reply when no display settings are stored and, in base64, as the content of the
// item after that request. Spaces and key order count in both comparisons.
const std::string kDefaultOled = R"({ "Temperature": true, "Brightness": true, "HotspotName": true, )"
                                 R"("Humidity": true, "LocalIP": true, "Pressure": true, "WifiName": true, )"
                                 R"("PH": true, "TimeDate": true, "IAQ": true, "NetworkStatus": true })";

// The buttons stored before a case, and the checks that a refused body left
// them and raised no signal 11.
void storeButtons(ApiPathTest& t)
{
    t.setItem(604, "buttons", kStoredButtons);
}
void buttonsUnchanged(ApiPathTest& t)
{
    // Storing the buttons in the preparation does not count as a signal: buttons_post also starts
    // with storeButtons() and expects exactly one after its accepted request. A count of 0 here
    // thus speaks for the refused request alone.
    EXPECT_EQ(t.itemValue(604), kStoredButtons);
    EXPECT_EQ(t.signalCount(11), 0);
}

void storeName(ApiPathTest& t)
{
    // The name differs from the default "SmartSocket A1B2C3D4E5F6", so both a kept name and a
    // return to the default can be told from the item.
    t.setItem(4, "deviceName", "Kitchen");
}
void nameUnchanged(ApiPathTest& t)
{
    EXPECT_EQ(t.itemValue(4), "Kitchen");
}

// Timers that do not expire during a case unless fired.
void slowTimers(ApiPathTest& t)
{
    // Without this the 3 s timer of the reboot could expire before rebootArmed() has looked for
    // it, and the journal would no longer be empty at that point.
    t.bus->setTimeScale(1000);
}

// The reboot is a one-shot timer 1 of the web server (app 6) of 3 s; its
// expiry reboots, which the dry-run journal shows.
void rebootArmed(ApiPathTest& t)
{
    // A count of exactly 1 also rules out a request that arms the timer twice. The empty journal
    // shows that nothing happens before the expiry, which leaves time for the reply to go out.
    auto timers = t.bus->listTimers();
    EXPECT_EQ(std::count(timers.begin(), timers.end(), std::make_tuple(6, 1, 1, 3000)), 1);
    EXPECT_EQ(t.root->journal(), "");
    // The timer is fired by hand instead of waiting for it. The reboot may reach the journal a
    // little later, so the text is polled for, and the journal is printed if it never matches.
    ASSERT_TRUE(t.bus->fireTimer(6, 1));
    EXPECT_TRUE(waitUntil([&] { return t.root->journal() == "sync; reboot\n"; })) << t.root->journal();
}

// Name and hotspot are "old" and the stamp is 5, so a reply that merely repeats the stored text
// fails on all three. The keys are also not in sorted order, unlike those of the expected reply.
const char kSensorText[]
    = R"({"deviceID":"VSK-0001-A1B2C3D4E5F6","deviceName":"old","deviceType":"Mirad-Socket1.0",)"
      R"("transportType":"ws","accessPoint":"old","epochTime":5,)"
      R"("sensors":[{"Type":"BME280","Desc":["Text_id_setup_0001"],"Values":[21.5]}]})";

// The device information with its time stamp set to the request's time; the
// name and hotspot come from their items.
void deviceInfoReply(ApiPathTest& t, time_t before)
{
    // A body that is not JSON gives a discarded value rather than an exception, and the assertion
    // below stops the check and prints the body.
    nlohmann::json reply = nlohmann::json::parse(t.reply.body, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << t.reply.body;
    // A missing stamp reads as 0 and the stored one as 5; both lie far below the lower bound, so
    // only a stamp set for this request passes.
    const int64_t stamp = reply.value("epochTime", int64_t { 0 });
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, time(nullptr));
    std::string body = t.reply.body;
    // The stamp is searched for in the text without a space after the colon, so the reply has to
    // be compact. If it is not found the assertion ends the check, since replace() would throw on
    // npos.
    const std::string field = "\"epochTime\":" + std::to_string(stamp);
    ASSERT_NE(body.find(field), std::string::npos);
    // Setting the one changing value to 0 lets the whole body be compared as fixed text:
    // "epochTime":1704888000 becomes "epochTime":0.
    body.replace(body.find(field), field.size(), "\"epochTime\":0");
    EXPECT_EQ(body,
        R"({"accessPoint":"A1B2C3D4E5F6_Mirad-Socket","deviceID":"VSK-0001-A1B2C3D4E5F6",)"
        R"("deviceName":"Kitchen","deviceType":"Mirad-Socket1.0","epochTime":0,)"
        R"("sensors":[{"Desc":["Text_id_setup_0001"],"Type":"BME280","Values":[21.5]}],)"
        R"("transportType":"ws"})");
}

// The reply often looks the same whether a request took effect or not, so the last step of a row
// reads the items and counts the signals: 11 for the buttons, 10 for the display, 208 for the
// removal from the cloud and 5 for the portal's HTTPS setting.
const ApiPathRows rows {
    // Buttons
    { "buttons_get_none", "GET", "/api/v1/device/buttons", "", "[]" },
    { "buttons_get_stored", "GET", "/api/v1/device/buttons", "", kCompactButtons,
        [](ApiPathTest& t) {
            // The stored keys are out of order, yet kCompactButtons is expected, so reading the
            // buttons writes them out anew instead of returning the item's text.
            t.setItem(604, "buttons",
                R"([{"value":["true"],"type":"button","text":"1","id":0,"group":0},)"
                R"({"type":"button","text":"2","group":1,"id":0,"value":["false"]}])");
        } },
    { "buttons_get_unreadable", "GET", "/api/v1/device/buttons", "", "[]",
        [](ApiPathTest& t) { t.setItem(604, "buttons", "{not json"); } },
    { "buttons_post", "POST", "/api/v1/device/buttons", kPostedButtons, kOk, storeButtons,
        [](ApiPathTest& t) {
            // The item must hold the cleaned list, not the posted text, and one signal goes out
            // for the whole list of two buttons. The GET that follows confirms that reading it
            // back gives the same text.
            EXPECT_EQ(t.itemValue(604), kCompactButtons);
            EXPECT_EQ(t.signalCount(11), 1);
            EXPECT_EQ(t.get("/api/v1/device/buttons").body, kCompactButtons);
        } },
    { "buttons_post_empty_list", "POST", "/api/v1/device/buttons", "[]", kOk, storeButtons,
        [](ApiPathTest& t) {
            // An empty list is valid input, unlike an empty body. It replaces the stored buttons
            // and is signalled like any other change.
            EXPECT_EQ(t.itemValue(604), "[]");
            EXPECT_EQ(t.signalCount(11), 1);
        } },
    { "buttons_post_empty", "POST", "/api/v1/device/buttons", "",
        R"({ "returnCodeName": "Request is empty", "returnCode": 255 })", storeButtons, buttonsUnchanged },
    { "buttons_post_not_json", "POST", "/api/v1/device/buttons", "[{", kWrongFormat, storeButtons,
        [](ApiPathTest& t) {
            // The log line puts the body in brackets, so the body "[{" appears as "resp=[[{]".
            buttonsUnchanged(t);
            EXPECT_NE(t.daemon->errors().find("ButtonsHandler:  try catch resp=[[{]"), std::string::npos);
        } },
    { "buttons_post_object", "POST", "/api/v1/device/buttons",
        R"({"group":0,"id":0,"text":"1","type":"button","value":["true"]})", kWrongFormat, storeButtons,
        buttonsUnchanged },
    { "buttons_post_group_text", "POST", "/api/v1/device/buttons",
        R"([{"group":"0","id":0,"text":"1","type":"button","value":["true"]}])", kWrongFormat, storeButtons,
        buttonsUnchanged },
    { "buttons_post_missing_value", "POST", "/api/v1/device/buttons",
        R"([{"group":0,"id":0,"text":"1","type":"button"}])", kWrongFormat, storeButtons, buttonsUnchanged },
    { "buttons_post_value_not_texts", "POST", "/api/v1/device/buttons",
        R"([{"group":0,"id":0,"text":"1","type":"button","value":[true]}])", kWrongFormat, storeButtons,
        buttonsUnchanged },
    { "buttons_post_element_not_object", "POST", "/api/v1/device/buttons", "[1]", kWrongFormat, storeButtons,
        buttonsUnchanged },
    { "buttons_post_oversized", "POST", "/api/v1/device/buttons", oversizedButtons(), kRefused, storeButtons,
        buttonsUnchanged },
    // A sensor-only hub has no relays: nothing is stored, the signal still goes.
    { "buttons_post_sensor_only", "POST", "/api/v1/device/buttons", kPostedButtons, kOk,
        [](ApiPathTest& t) {
            // The buttons are stored as well, so that the check can tell an untouched item from an
            // empty one.
            t.setItem(32, "onlySensor", "true");
            storeButtons(t);
        },
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(604), kStoredButtons);
            EXPECT_EQ(t.signalCount(11), 1);
            // The item still has a button in it, so the empty list comes from the sensor-only
            // setting and not from missing data.
            EXPECT_EQ(t.get("/api/v1/device/buttons").body, "[]");
        } },

    // Display
    { "oled_get_default", "GET", "/api/v1/device/oled", "", kDefaultOled, nullptr,
        [](ApiPathTest& t) {
            // Reading is not free of effects here: with nothing stored, the GET writes the
            // defaults to the item in base64 and raises one signal.
            EXPECT_EQ(t.itemValue(605), veskEncry::base64Encode(kDefaultOled));
            EXPECT_EQ(t.signalCount(10), 1);
        } },
    { "oled_get_stored", "GET", "/api/v1/device/oled", "", R"({"TimeDate": false})",
        [](ApiPathTest& t) {
            // The space after the colon has to survive, so the stored text is decoded and returned
            // as it is, not parsed and written out again.
            t.setItem(605, "DisplayOled", veskEncry::base64Encode(R"({"TimeDate": false})"));
        } },
    { "oled_post", "POST", "/api/v1/device/oled", "any text, not checked", "", nullptr,
        [](ApiPathTest& t) {
            // The body need not be JSON. It is encoded as received, and the empty reply gives no
            // hint of success, which is why the item and the signal are checked.
            EXPECT_EQ(t.itemValue(605), veskEncry::base64Encode("any text, not checked"));
            EXPECT_EQ(t.signalCount(10), 1);
        } },
    { "oled_post_empty", "POST", "/api/v1/device/oled", "", "", nullptr,
        [](ApiPathTest& t) {
            // An empty body must neither store the defaults, as a GET would, nor raise the signal.
            EXPECT_EQ(t.itemValue(605), "");
            EXPECT_EQ(t.signalCount(10), 0);
        } },
    { "oled_post_oversized", "POST", "/api/v1/device/oled", std::string(900, 'a'), "",
        [](ApiPathTest& t) { t.setItem(605, "DisplayOled", veskEncry::base64Encode("{}")); },
        [](ApiPathTest& t) {
            // 900 bytes become 900 / 3 * 4 = 1200 characters in base64, so it is the encoded
            // length that is too much for the item. The reply is empty as for an accepted text;
            // only the kept "{}" and the missing signal show the refusal.
            EXPECT_EQ(t.itemValue(605), veskEncry::base64Encode("{}"));
            EXPECT_EQ(t.signalCount(10), 0);
        } },

    // Reboot
    { "reboot_get", "GET", "/api/v1/device/reboot", "", R"({"return":"reboot"})", slowTimers, rebootArmed },
    { "reboot_post", "POST", "/api/v1/device/reboot", "", R"({"return":"reboot"})", slowTimers, rebootArmed },

    // Removal from the cloud
    { "deleteQuor_get", "GET", "/api/v1/device/deleteQuor", "", kOk, nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.signalCount(208), 1); } },
    { "deleteQuor_post", "POST", "/api/v1/device/deleteQuor", "{}", kOk, nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.signalCount(208), 1); } },

    // Device information
    { "info_get", "GET", "/api/v1/device/info", "", kReplyInCheck,
        [](ApiPathTest& t) {
            // The stored text supplies the sensors and device type, while storeName() supplies the
            // name that has to replace "old" in the reply.
            CentralState::setText(*t.bus, 3, kSensorText);
            storeName(t);
        },
        [](ApiPathTest& t) {
            // The time of the request is not recorded, so the lower bound is set 60 s before the
            // check to leave room for a slow run.
            deviceInfoReply(t, time(nullptr) - 60);
            // The new name, hotspot and stamp belong to the reply only; the stored text must still
            // have its old values afterwards.
            EXPECT_EQ(CentralState::text(*t.bus, 3), kSensorText);
        } },
    { "info_post", "POST", "/api/v1/device/info", "{}", "" },

    // Device name
    { "deviceName_get", "GET", "/api/v1/device/deviceName", "", "", storeName, nameUnchanged },
    { "deviceName_post", "POST", "/api/v1/device/deviceName", R"({"deviceName": "Living room"})", kOk,
        storeName, [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(4), "Living room"); } },
    { "deviceName_post_empty", "POST", "/api/v1/device/deviceName", "",
        R"({ "returnCodeName": "request is empty", "returnCode": 255 })", storeName, nameUnchanged },
    { "deviceName_post_empty_name", "POST", "/api/v1/device/deviceName", R"({"deviceName": ""})", kOk,
        storeName, nameUnchanged },
    { "deviceName_post_no_member", "POST", "/api/v1/device/deviceName", R"({"name": "Hall"})", kOk, storeName,
        nameUnchanged },
    { "deviceName_post_number", "POST", "/api/v1/device/deviceName", R"({"deviceName": 7})", kOk, storeName,
        nameUnchanged },
    { "deviceName_post_not_json", "POST", "/api/v1/device/deviceName", "deviceName=Hall", kOk, storeName,
        nameUnchanged },
    { "deviceName_post_oversized", "POST", "/api/v1/device/deviceName",
        R"({"deviceName": ")" + std::string(1100, 'n') + "\"}", kRefused, storeName, nameUnchanged },

    // Return to defaults: portal HTTPS off (signal 5), Wi-Fi on, English and
    // the default name; nothing else. (With HTTPS on, plain HTTP would only
    // be redirected.)
    { "resetDefault_get", "GET", "/api/v1/device/resetDefault", "", kOk,
        [](ApiPathTest& t) {
            // Wi-Fi, language and name are set to something other than their defaults, so each
            // return is visible. The buttons are there to show that the reset leaves other items
            // alone.
            t.setItem(408, "WifiEnabled", "false");
            t.setItem(700, "lang", "de");
            t.setItem(604, "buttons", kStoredButtons);
            storeName(t);
        },
        [](ApiPathTest& t) {
            // The preparation does not touch item 102, so the signal counted at the end is what
            // shows that the HTTPS setting was dealt with.
            EXPECT_EQ(t.itemValue(102), "false");
            EXPECT_EQ(t.itemValue(408), "true");
            EXPECT_EQ(t.itemValue(700), "en");
            EXPECT_EQ(t.itemValue(4), "SmartSocket A1B2C3D4E5F6");
            EXPECT_EQ(t.itemValue(604), kStoredButtons);
            EXPECT_EQ(t.signalCount(5), 1);
        } },
    { "resetDefault_post", "POST", "/api/v1/device/resetDefault", "{}", "",
        [](ApiPathTest& t) {
            // Values that a reset would change are stored first, so that a POST which did reset
            // would be caught despite its empty reply.
            t.setItem(408, "WifiEnabled", "false");
            storeName(t);
        },
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(408), "false");
            nameUnchanged(t);
            EXPECT_EQ(t.signalCount(5), 0);
        } },
};

} // namespace
