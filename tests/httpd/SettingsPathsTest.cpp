// Settings paths: portal security, network services, peripherals, data
// collection, time zone and the pending notification.
#include "ApiPathTable.h"
#include "CentralState.h"

namespace {

const std::string kJsonFormat = "{ \"returnCodeName\": \"json format\", \"returnCode\": 255 }";
// Replies are compared as text, so the alphabetical order of the keys and the absence of blanks
// are part of what is expected.
const std::string kEmptyNotification
    = "{\"autoCancel\":false,\"epochTime\":0,\"message\":\"\",\"messageId\":\"\",\"timeOut\":0}";

const std::string kAllPeripheralsOn
    = "{\"Enable_AI\": true, \"Enable_VisualProgramming\": true, "
      "\"Enable_TouchButton\": true, \"Enable_Oled\": true, \"Enable_Sensor\": true}";

// Columns are name, method, path, body and expected reply, then a step that prepares the hub and
// one that checks it. Many POST rows expect an empty reply whether or not the body was accepted,
// so their check step carries the proof. There, an item that reads as "" was never written on this
// hub, which is different from one that holds "false".
const ApiPathRows rows {
    // "/api/v1/info/security"
    { "SecurityGetDefaults", "GET", "/api/v1/info/security", "",
        "{ \"LoginPageEnable\": false, \"PortalHttpsEnabled\": false }" },
    { "SecurityPostSetsBoth", "POST", "/api/v1/info/security",
        "{\"LoginPageEnable\": true, \"PortalHttpsEnabled\": true}", "", nullptr,
        [](ApiPathTest& t) {
            // PortalHttpsEnabled goes to item 102 and LoginPageEnable to item 103. One signal 5
            // covers both.
            EXPECT_EQ(t.itemValue(102), "true");
            EXPECT_EQ(t.itemValue(103), "true");
            EXPECT_EQ(t.signalCount(5), 1);
        } },
    { "SecurityPostSignalsEvenWithoutChange", "POST", "/api/v1/info/security",
        "{\"LoginPageEnable\": false, \"PortalHttpsEnabled\": false}", "", nullptr,
        [](ApiPathTest& t) {
            // Both values equal the defaults, yet they are written out and the signal is still
            // raised once.
            EXPECT_EQ(t.itemValue(102), "false");
            EXPECT_EQ(t.itemValue(103), "false");
            EXPECT_EQ(t.signalCount(5), 1);
        } },
    // A missing member would switch the login page off unasked.
    { "SecurityPostPartialChangesNothing", "POST", "/api/v1/info/security", "{\"PortalHttpsEnabled\": true}",
        kJsonFormat,
        [](ApiPathTest& t) {
            // Item 102 starts as "false", the opposite of the posted value, so that applying the
            // one member present would be visible.
            t.setItem(102, "PortalHttpsEnabled", "false");
            t.setItem(103, "LoginPageEnabled", "false");
        },
        [](ApiPathTest& t) {
            // The valid member is not applied either: the body counts as a whole or not at all.
            EXPECT_EQ(t.itemValue(102), "false");
            EXPECT_EQ(t.itemValue(103), "false");
            EXPECT_EQ(t.signalCount(5), 0);
        } },

    // "/api/v1/network/wifi"
    { "NetworkWifiGetDefaults", "GET", "/api/v1/network/wifi", "",
        "{ \"enableWebPortal\": true, \"enableLocalCentral\": true, \"enableOnline\": true, \"enabledWifi\": "
        "true }" },
    { "NetworkWifiGetStored", "GET", "/api/v1/network/wifi", "",
        "{ \"enableWebPortal\": false, \"enableLocalCentral\": true, \"enableOnline\": false, "
        "\"enabledWifi\": true }",
        [](ApiPathTest& t) {
            // Two of the four items are stored and the other two are left unset, so the reply has
            // to mix stored values with defaults of true.
            t.setItem(105, "WebEnabled", "false");
            t.setItem(104, "OnlineEnabled", "false");
        } },
    // Item 28 false keeps the cloud switch; item 30 true lets LAN discovery change.
    { "NetworkWifiPostWithoutWebsocket", "POST", "/api/v1/network/wifi",
        "{\"enableWebPortal\": false, \"enableLocalCentral\": false, \"enableOnline\": false, "
        "\"enabledWifi\": false}",
        "", [](ApiPathTest& t) { t.setItem(104, "OnlineEnabled", "true"); },
        [](ApiPathTest& t) {
            // The members map to items as follows: enabledWifi to 408, enableWebPortal to 105,
            // enableOnline to 104 and enableLocalCentral to 825.
            EXPECT_EQ(t.itemValue(408), "false");
            EXPECT_EQ(t.itemValue(105), "false");
            // The body asked for false, but the stored "true" stays. The reply is empty all the
            // same, so the caller is not told that this member was passed over.
            EXPECT_EQ(t.itemValue(104), "true");
            EXPECT_EQ(t.itemValue(825), "false");
        } },
    { "NetworkWifiPostWithWebsocketWithoutLocalCentral", "POST", "/api/v1/network/wifi",
        "{\"enableWebPortal\": true, \"enableLocalCentral\": false, \"enableOnline\": false, "
        "\"enabledWifi\": true}",
        "",
        [](ApiPathTest& t) {
            // The reverse of the row before: item 28 now lets enableOnline through, while item 30
            // holds back enableLocalCentral.
            t.setItem(28, "WebsocketSupported", "true");
            t.setItem(30, "LocalCentralSupported", "false");
            // Set to the opposite of the posted value; without it, a kept value could not be told
            // from a written one.
            t.setItem(825, "MulticastEnabled", "true");
        },
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(408), "true");
            EXPECT_EQ(t.itemValue(105), "true");
            EXPECT_EQ(t.itemValue(104), "false");
            EXPECT_EQ(t.itemValue(825), "true");
        } },
    { "NetworkWifiPostThreeMembersChangesNothing", "POST", "/api/v1/network/wifi",
        "{\"enableWebPortal\": false, \"enableLocalCentral\": false, \"enabledWifi\": false}", "", nullptr,
        [](ApiPathTest& t) {
            // Without enableOnline the three members that are present are dropped as well. The
            // items read as empty, so not even a default was written.
            EXPECT_EQ(t.itemValue(408), "");
            EXPECT_EQ(t.itemValue(105), "");
            EXPECT_EQ(t.itemValue(825), "");
        } },

    // "/api/v1/device/peripherals"
    { "PeripheralsGetDefaults", "GET", "/api/v1/device/peripherals", "",
        "{ \"Enable_AI\": false, \"Enable_VisualProgramming\": false, \"Enable_TouchButton\": true, "
        "\"Enable_Oled\": false, \"Enable_Sensor\": false }" },
    { "PeripheralsGetStored", "GET", "/api/v1/device/peripherals", "",
        "{ \"Enable_AI\": true, \"Enable_VisualProgramming\": false, \"Enable_TouchButton\": false, "
        "\"Enable_Oled\": true, \"Enable_Sensor\": true }",
        [](ApiPathTest& t) {
            // Item 800 is left out on purpose: Enable_VisualProgramming has to come from its
            // default of false while the other four come from storage.
            t.setItem(810, "ASEnabled", "true");
            t.setItem(602, "TouchButtonEnabled", "false");
            t.setItem(601, "OledEnabled", "true");
            t.setItem(600, "SensorEnabled", "true");
        } },
    // Default support, where the factory data name neither display nor touch
    // button: sensors yes, display and touch button no.
    { "PeripheralsPostOnDefaultDevice", "POST", "/api/v1/device/peripherals",
        "{\"Enable_AI\": true, \"Enable_VisualProgramming\": true, \"Enable_TouchButton\": false, "
        "\"Enable_Oled\": true, \"Enable_Sensor\": true}",
        "",
        [](ApiPathTest& t) {
            // Key and value are both emptied, so neither item claims support for its part.
            t.setItem(25, "", "");
            t.setItem(27, "", "");
        },
        [](ApiPathTest& t) {
            // The sensor switch is handed on as text 12 with signal 7, although the GET rows read
            // it from item 600. The display works the same way with text 13, signal 6 and item
            // 601.
            EXPECT_EQ(CentralState::text(*t.bus, 12), "true");
            EXPECT_EQ(t.signalCount(7), 1);
            // The body asks for a change of both display and touch button. Where the part is not
            // supported, neither the value nor the signal may appear.
            EXPECT_EQ(CentralState::text(*t.bus, 13), "");
            EXPECT_EQ(t.signalCount(6), 0);
            EXPECT_EQ(t.itemValue(602), "");
            EXPECT_EQ(t.signalCount(9), 0);
            // These two are written straight to their items. Both differ from the default of
            // false, so each raises its own signal: 12 for item 800 and 13 for item 810.
            EXPECT_EQ(t.itemValue(800), "true");
            EXPECT_EQ(t.signalCount(12), 1);
            EXPECT_EQ(t.itemValue(810), "true");
            EXPECT_EQ(t.signalCount(13), 1);
        } },
    { "PeripheralsPostOnFullDevice", "POST", "/api/v1/device/peripherals",
        "{\"Enable_AI\": false, \"Enable_VisualProgramming\": false, \"Enable_TouchButton\": false, "
        "\"Enable_Oled\": true, \"Enable_Sensor\": false}",
        "",
        [](ApiPathTest& t) {
            // With both parts supported, the display and touch button members that the row above
            // saw passed over now take effect.
            t.setItem(25, "OledSupported", "true");
            t.setItem(27, "SwitchBtnSupported", "true");
        },
        [](ApiPathTest& t) {
            EXPECT_EQ(CentralState::text(*t.bus, 13), "true");
            EXPECT_EQ(t.signalCount(6), 1);
            // False differs from the touch button's default of true, which is why it is stored and
            // signalled.
            EXPECT_EQ(t.itemValue(602), "false");
            EXPECT_EQ(t.signalCount(9), 1);
            // Sensor, visual programming and AI are posted as false, which is already their
            // default, so no signal is raised for them.
            EXPECT_EQ(t.signalCount(7), 0);
            EXPECT_EQ(t.signalCount(12), 0);
            EXPECT_EQ(t.signalCount(13), 0);
        } },
    // Nothing differs: no signal, but the M2M sensor list is still cleared.
    { "PeripheralsPostSameValues", "POST", "/api/v1/device/peripherals", kAllPeripheralsOn, "",
        [](ApiPathTest& t) {
            // The stored values match kAllPeripheralsOn member by member. Items 25 and 27 are
            // switched on too, so that missing support cannot be the reason why no signal appears.
            for (auto [id, key] : std::vector<std::pair<int, const char*>> { { 810, "ASEnabled" },
                     { 800, "BlocklyEnabled" }, { 602, "TouchButtonEnabled" }, { 601, "OledEnabled" },
                     { 600, "SensorEnabled" }, { 25, "OledSupported" }, { 27, "SwitchBtnSupported" } })
                t.setItem(id, key, "true");
            // Filled beforehand, because clearing an empty list could not be observed.
            CentralState::setText(*t.bus, 300, "[\"hub-2\"]");
        },
        [](ApiPathTest& t) {
            for (int id : { 6, 7, 8, 9, 12, 13 })
                EXPECT_EQ(t.signalCount(id), 0) << "signal " << id;
            EXPECT_EQ(CentralState::text(*t.bus, 300), "");
        } },
    { "PeripheralsPostFourMembersChangesNothing", "POST", "/api/v1/device/peripherals",
        "{\"Enable_AI\": true, \"Enable_VisualProgramming\": true, \"Enable_Oled\": true, \"Enable_Sensor\": "
        "true}",
        "", nullptr,
        [](ApiPathTest& t) {
            // Enable_TouchButton is missing, so the four valid members are not applied, though two
            // of them differ from the defaults.
            EXPECT_EQ(t.itemValue(800), "");
            EXPECT_EQ(t.itemValue(810), "");
            EXPECT_EQ(t.signalCount(7), 0);
        } },

    // "/api/v1/device/permission"
    { "PermissionGetDefaults", "GET", "/api/v1/device/permission", "",
        "{ \"Enable_Energy\": true, \"Enable_Sensor\": true }" },
    { "PermissionGetStored", "GET", "/api/v1/device/permission", "",
        "{ \"Enable_Energy\": false, \"Enable_Sensor\": true }",
        [](ApiPathTest& t) { t.setItem(54, "CollectingEnergy", "false"); } },
    { "PermissionPostSetsBoth", "POST", "/api/v1/device/permission",
        "{\"Enable_Energy\": false, \"Enable_Sensor\": true}",
        "{ \"returnCodeName\": \"Ok\", \"returnCode\": 1 }", nullptr,
        [](ApiPathTest& t) {
            // Enable_Energy is kept in item 54 and Enable_Sensor in item 53. The sensor value
            // equals its default and is written nevertheless.
            EXPECT_EQ(t.itemValue(54), "false");
            EXPECT_EQ(t.itemValue(53), "true");
        } },
    { "PermissionPostEmpty", "POST", "/api/v1/device/permission", "",
        "{ \"returnCodeName\": \"empty\", \"returnCode\": 255 }" },
    { "PermissionPostWithoutEnergy", "POST", "/api/v1/device/permission", "{\"Enable_Sensor\": false}",
        kJsonFormat, nullptr, [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(53), ""); } },

    // "/api/v1/info/timezone"
    { "TimezoneGetDefault", "GET", "/api/v1/info/timezone", "",
        "{ \"timezone\": \"UTC +07:00\", \"enableRemote\": false }" },
    { "TimezoneGetStored", "GET", "/api/v1/info/timezone", "",
        "{ \"timezone\": \"UTC +09:00\", \"enableRemote\": true }",
        [](ApiPathTest& t) {
            // The reply shows an offset label, not the stored zone id: Asia/Tokyo becomes UTC
            // +09:00. Item 707 supplies enableRemote.
            t.setItem(704, "TimezoneId", "Asia/Tokyo");
            t.setItem(707, "TimezoneIsSetByZpc", "true");
        } },
    { "TimezoneGetUnknownZoneStoresDefault", "GET", "/api/v1/info/timezone", "",
        "{ \"timezone\": \"UTC +07:00\", \"enableRemote\": false }",
        [](ApiPathTest& t) { t.setItem(704, "TimezoneId", "Mars/Olympus"); },
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(704), "Asia/Ho_Chi_Minh"); } },
    { "TimezonePostRemoteUsesCloudOffset", "POST", "/api/v1/info/timezone",
        "{\"timezone\": \"UTC +09:00\", \"enableRemote\": true}", "",
        [](ApiPathTest& t) { t.setItem(708, "UtcTimeZoneOffset", "25200"); },
        [](ApiPathTest& t) {
            // With enableRemote on, the posted label is ignored and item 708 decides: 25200
            // seconds are 7 hours, which gives Asia/Ho_Chi_Minh. Had the label been used, item 704
            // would read Asia/Tokyo.
            EXPECT_EQ(t.itemValue(707), "true");
            EXPECT_EQ(t.itemValue(704), "Asia/Ho_Chi_Minh");
        } },
    { "TimezonePostLabel", "POST", "/api/v1/info/timezone",
        "{\"timezone\": \"UTC +09:00\", \"enableRemote\": false}", "",
        [](ApiPathTest& t) { t.setItem(707, "TimezoneIsSetByZpc", "true"); },
        [](ApiPathTest& t) {
            // The choice of a label by hand also switches item 707 back from "true", so the offset
            // in item 708 no longer decides.
            EXPECT_EQ(t.itemValue(707), "false");
            EXPECT_EQ(t.itemValue(704), "Asia/Tokyo");
        } },
    { "TimezonePostUnknownLabelKeepsZone", "POST", "/api/v1/info/timezone", "{\"timezone\": \"UTC +13:37\"}",
        "", [](ApiPathTest& t) { t.setItem(704, "TimezoneId", "Asia/Tokyo"); },
        [](ApiPathTest& t) {
            // The body is not refused as a whole: the missing enableRemote counts as false and is
            // stored, while the label, which matches no zone, leaves item 704 alone.
            EXPECT_EQ(t.itemValue(707), "false");
            EXPECT_EQ(t.itemValue(704), "Asia/Tokyo");
        } },

    // "/api/v1/device/notification": each GET takes the newest one.
    { "NotificationGetTakesNewestOnce", "GET", "/api/v1/device/notification", "",
        "{\"autoCancel\":false,\"epochTime\":1780000200,\"message\":\"Window "
        "open\",\"messageId\":\"\",\"timeOut\":0}",
        [](ApiPathTest& t) {
            // The list runs from oldest to newest, so the entry to be taken first is the last one.
            // Both entries have autoCancel, messageId and timeOut set, which makes it visible that
            // the reply does not pass these on.
            t.setItem(852, "notification",
                "[{\"autoCancel\":true,\"epochTime\":1780000100,\"message\":\"Door "
                "open\",\"messageId\":\"m-1\","
                "\"timeOut\":10000},{\"autoCancel\":true,\"epochTime\":1780000200,\"message\":\"Window "
                "open\","
                "\"messageId\":\"m-2\",\"timeOut\":10000}]");
        },
        [](ApiPathTest& t) {
            // The request of the row itself has already taken "Window open", so this one gets the
            // older entry. Just epochTime and message come through; the stored true, "m-1" and
            // 10000 are answered as false, "" and 0.
            EXPECT_EQ(t.get("/api/v1/device/notification").body,
                "{\"autoCancel\":false,\"epochTime\":1780000100,\"message\":\"Door open\",\"messageId\":\"\","
                "\"timeOut\":0}");
            // Both entries are used up, and the third request gets the same empty notification as
            // a hub that never had one.
            EXPECT_EQ(t.get("/api/v1/device/notification").body, kEmptyNotification);
        } },
    { "NotificationGetNone", "GET", "/api/v1/device/notification", "", kEmptyNotification },
    { "NotificationPost", "POST", "/api/v1/device/notification", "{}", "" },
};

} // namespace
