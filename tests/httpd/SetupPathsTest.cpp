// Setup and information paths: the account and Wi-Fi summary, language and
// text table, scanned networks and Wi-Fi credentials, cloud address,
// registration and feature switches.
#include "ApiPathTable.h"
#include "CentralState.h"

#include "common/veskEncry.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Replies are compared as whole strings, so the spelling of the code name matters: the user and
// ssid paths answer "OK", the language path "Ok". Swapping this constant with kOkLower would fail
// rows whose stored state is right.
const std::string kOk = "{ \"returnCodeName\": \"OK\", \"returnCode\": 1 }";
const std::string kOkLower = "{ \"returnCodeName\": \"Ok\", \"returnCode\": 1 }";

// Reads a file of the source tree as raw bytes, so an expected reply is built from the same
// content the portal serves. A file that can't be opened gives an empty string rather than an
// error, and then shows up as a mismatch in the reply.
std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(VESK_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The text table travels as one base64 string inside the JSON reply, so a single changed byte in
// the language file, even white space, changes the expected text.
std::string textIds(const std::string& content)
{
    return "{\"textIds\":\"" + veskEncry::base64Encode(content) + "\"}";
}

// The summary of a hub that holds only an e-mail and a Wi-Fi pair: defaults
// everywhere else (with no subscription type stored, type 1 is applied and
// the summary shows 0).
std::string plainSummary(const std::string& email, const std::string& ssid, const std::string& passphrase)
{
    // The e-mail and passphrase arguments are the forms expected in the reply, already masked
    // where a mask applies; arrangeAccount gets the raw ones. The order of members, the spaces and
    // the \/ escapes are part of the comparison. Totals read as used\/limit, hence 0\/0 with
    // nothing stored.
    return "{ \"D2D\": \"Text_id_user_026\", \"Email\": \"" + email + "\", \"Url\": \"\", \"UrlBot\": \"\", "
        + "\"WifiSsid\": \"" + ssid + "\", \"Wifipass\": \"" + passphrase + "\", "
        + "\"deviceRegisteredDay\": \"\", \"deviceStatus\": \"0\", \"totalEmail\": \"0\\/0\", "
        + "\"totalSMS\": \"0\\/0\", \"totalTelegram\": \"0\\/0\", \"totalWeather\": \"0\\/0\", "
        + "\"userName\": \"\", \"userSubscriptionType\": \"0\", \"visualPrograming\": \"Text_id_user_015\", "
        + "\"webHook\": \"Text_id_user_026\" }";
}

// Stores unmasked values for the masking rows. The network name is fixed to "Home", which is why
// those rows pass "Home" to plainSummary.
void arrangeAccount(ApiPathTest& t, const std::string& email, const std::string& passphrase)
{
    t.setItem(100, "UserEmail", email);
    CentralState::setWifi(*t.bus, "Home", passphrase);
}

// The complete set-up body with all five members filled. Rows that leave one out, empty it or
// oversize it spell out their own body but keep the other values, so that expectSetupApplied can
// serve the accepted ones too.
const std::string kSetup = "{\"Wifipass\": \"wifi-secret-77\", \"Url\": \"https://cloud.example/v1\", "
                           "\"WifiSsid\": \"Home Net\", \"Email\": \"owner@example.org\", "
                           "\"Pass\": \"account-secret-88\"}";

// Checks the part that accepted set-ups have in common. Addresses and signals are left to the
// rows, because they depend on the Url member and the network mode.
void expectSetupApplied(ApiPathTest& t)
{
    EXPECT_EQ(
        CentralState::wifi(*t.bus), std::make_pair(std::string("Home Net"), std::string("wifi-secret-77")));
    // The Wi-Fi pair is held twice: as the Wi-Fi setting and as item 411, where the network name
    // is the item's name and the passphrase its value. Both copies have to agree after a set-up.
    EXPECT_EQ(CentralState::item(*t.bus, 411),
        std::make_pair(std::string("Home Net"), std::string("wifi-secret-77")));
    EXPECT_EQ(t.itemValue(100), "owner@example.org");
    EXPECT_EQ(CentralState::text(*t.bus, 2), "account-secret-88");
}

// A row gives name, method, path, request body and expected reply, then two optional steps: one
// that arranges the state before the request and one that checks it afterwards. A row with a check
// but nothing to arrange passes nullptr in between. Many refused requests get the same reply as
// accepted ones, so for those the check carries the proof.
const ApiPathRows rows {
    // "/api/v1/info/user"
    { "UserGetSummary", "GET", "/api/v1/info/user", "",
        "{ \"D2D\": \"Text_id_user_025\", \"Email\": \"o******example.com\", "
        "\"Url\": \"https:\\/\\/cloud.example\\/api\", \"UrlBot\": \"https:\\/\\/bot.example\", "
        "\"WifiSsid\": \"HomeNet\", \"Wifipass\": \"****\", \"deviceRegisteredDay\": \"2026-05-01\", "
        "\"deviceStatus\": \"3\", \"totalEmail\": \"2\\/10\", \"totalSMS\": \"1\\/5\", "
        "\"totalTelegram\": \"0\\/20\", \"totalWeather\": \"4\\/50\", \"userName\": \"Owner\", "
        "\"userSubscriptionType\": \"3\", \"visualPrograming\": \"Text_id_user_014\", "
        "\"webHook\": \"Text_id_user_025\" }",
        [](ApiPathTest& t) {
            // Whole days since the epoch in UTC: a time of 1780000000 divided by 86400 gives
            // "20601". The usage counters below carry this number as their item name, which ties a
            // count to its day.
            const std::string today = std::to_string(std::time(nullptr) / 86400);
            // With these two switches on, D2D and webHook read Text_id_user_025; plainSummary,
            // where neither is stored, expects Text_id_user_026 for both.
            t.setItem(682, "remoteM2m", "true");
            t.setItem(681, "webhook", "true");
            t.setItem(100, "UserEmail", "owner@example.com");
            // The account password is stored but has no place in the expected reply. As the whole
            // text is compared, a reply that showed it would fail this row.
            CentralState::setText(*t.bus, 2, "never-shown-pass");
            // The summary takes its Url from item 208, while the url path further down answers
            // from item 207. A set-up with an address writes both.
            t.setItem(208, "QuorEndpoinUrl01", "https://cloud.example/api");
            t.setItem(507, "TelegramcurUrl", "https://bot.example");
            CentralState::setWifi(*t.bus, "HomeNet", "supersecret1");
            t.setItem(712, "date", "2026-05-01");
            t.setItem(10, "deviceStatus", "3");
            // Limits and counts are separate items that the summary joins: the limit 10 here and
            // the count 2 in the next line become 2\/10.
            t.setItem(513, "maxEmail", "10");
            t.setItem(514, today, "2");
            t.setItem(517, "maxSMS", "5");
            t.setItem(518, today, "1");
            // No Telegram count is stored for today, so the summary falls back to zero used and
            // shows 0\/20.
            t.setItem(515, "maxTelegram", "20");
            t.setItem(520, "maxWeather", "50");
            t.setItem(521, today, "4");
            t.setItem(51, "displayName", "Owner");
            t.setItem(52, "subType", "3");
            // A stored "0" gives Text_id_user_014, whereas a hub without this item shows
            // Text_id_user_015. The value is therefore not the same as the default.
            t.setItem(803, "visualProgrammingMode", "0");
        } },
    // The e-mail's mask starts above 7 characters, 8 give one star more;
    // the passphrase is the same fixed mask at any length.
    { "UserGetShowsSevenCharacters", "GET", "/api/v1/info/user", "", plainSummary("a@b.com", "Home", "****"),
        [](ApiPathTest& t) { arrangeAccount(t, "a@b.com", "abcdefg"); } },
    { "UserGetMasksEightCharacters", "GET", "/api/v1/info/user", "",
        plainSummary("a******om", "Home", "****"),
        [](ApiPathTest& t) { arrangeAccount(t, "ab@c.com", "abcdefgh"); } },
    { "UserGetMasksCharactersNotBytes", "GET", "/api/v1/info/user", "",
        plainSummary("\xc3\xa9******example.com", "Home", "****"),
        [](ApiPathTest& t) {
            // The accented first letter takes two bytes but counts as one character. The mask
            // keeps it whole, puts six stars in place of the next five characters, "mile@", and
            // leaves "example.com". Counting bytes would cut the letter in half and shift the end
            // of the mask. The passphrase is eight such letters, 16 bytes, and still gives four
            // stars.
            arrangeAccount(t, "\xc3\xa9mile@example.com",
                "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
        } },
    { "UserPostSetup", "POST", "/api/v1/info/user", kSetup, kOk, nullptr,
        [](ApiPathTest& t) {
            expectSetupApplied(t);
            // One Url member feeds both address items, so the default address and the one in use
            // start out equal.
            EXPECT_EQ(t.itemValue(207), "https://cloud.example/v1");
            EXPECT_EQ(t.itemValue(208), "https://cloud.example/v1");
            // A full set-up raises signal 0 once and leaves signal 1 alone; signal 1 belongs to
            // the ssid path, which changes the Wi-Fi pair without touching the account.
            EXPECT_EQ(t.signalCount(0), 1);
            EXPECT_EQ(t.signalCount(1), 0);
        } },
    { "UserPostEmptyUrlKeepsAddresses", "POST", "/api/v1/info/user",
        "{\"Wifipass\": \"wifi-secret-77\", \"Url\": \"\", \"WifiSsid\": \"Home Net\", "
        "\"Email\": \"owner@example.org\", \"Pass\": \"account-secret-88\"}",
        kOk,
        [](ApiPathTest& t) {
            // Both addresses start with different values, so the check can tell an untouched item
            // from one that was overwritten with the other. An empty Url skips just the addresses;
            // the account and Wi-Fi values are still applied.
            t.setItem(207, "QuorDefaultURL", "https://old.example");
            t.setItem(208, "QuorEndpoinUrl01", "https://old.example/1");
        },
        [](ApiPathTest& t) {
            expectSetupApplied(t);
            EXPECT_EQ(t.itemValue(207), "https://old.example");
            EXPECT_EQ(t.itemValue(208), "https://old.example/1");
        } },
    { "UserPostInNetworkModeOneRaisesNoSignal", "POST", "/api/v1/info/user", kSetup, kOk,
        [](ApiPathTest& t) { t.setItem(407, "NetworkMode", "1"); },
        [](ApiPathTest& t) {
            // In this mode the values are stored as usual and only the signal is left out, so a
            // missing signal doesn't mean a refused set-up.
            expectSetupApplied(t);
            EXPECT_EQ(t.signalCount(0), 0);
        } },
    { "UserPostWithoutUrlChangesNothing", "POST", "/api/v1/info/user",
        "{\"Wifipass\": \"wifi-secret-77\", \"WifiSsid\": \"Home Net\", \"Email\": \"owner@example.org\", "
        "\"Pass\": \"account-secret-88\"}",
        kOk, nullptr,
        [](ApiPathTest& t) {
            // A missing Url is not the same as an empty one: without the member the whole request
            // is dropped. The reply is still kOk, so the caller can't see the difference and the
            // stored state has to be checked.
            EXPECT_EQ(CentralState::wifi(*t.bus), std::make_pair(std::string(), std::string()));
            EXPECT_EQ(t.itemValue(100), "");
            EXPECT_EQ(t.signalCount(0), 0);
        } },
    // A passphrase over the service's item size: nothing at all is written.
    { "UserPostOversizedValueChangesNothing", "POST", "/api/v1/info/user",
        "{\"Wifipass\": \"" + std::string(2000, 'w')
            + "\", \"Url\": \"https://cloud.example/v1\", "
              "\"WifiSsid\": \"Home Net\", \"Email\": \"owner@example.org\", \"Pass\": "
              "\"account-secret-88\"}",
        kOk, nullptr,
        [](ApiPathTest& t) {
            EXPECT_EQ(CentralState::wifi(*t.bus), std::make_pair(std::string(), std::string()));
            // The address would fit by itself, yet it must not be stored either. A set-up is all
            // or nothing, so one value that is too long keeps the others from being written and no
            // signal is raised.
            EXPECT_EQ(t.itemValue(207), "");
            EXPECT_EQ(t.itemValue(100), "");
            EXPECT_EQ(t.signalCount(0), 0);
            // The request is refused inside a running daemon; the oversized value must not end the
            // process.
            EXPECT_TRUE(t.daemon->running());
        } },

    // "/api/v1/info/language"
    { "LanguageGetCurrent", "GET", "/api/v1/info/language", "",
        "{ \"enableRemote\": true, \"Language\": \"de\" }",
        [](ApiPathTest& t) {
            // Items 700 and 701 hold different languages to show which one wins: 701 is reported
            // when present, and the next row shows 700 standing in when it is absent. The
            // enableRemote flag comes from item 703.
            t.setItem(703, "LanguageIsSetByZpc", "true");
            t.setItem(700, "Language", "fr");
            t.setItem(701, "curLag", "de");
        } },
    { "LanguageGetFallsBackToPortalLanguage", "GET", "/api/v1/info/language", "",
        "{ \"enableRemote\": false, \"Language\": \"fr\" }",
        [](ApiPathTest& t) { t.setItem(700, "Language", "fr"); } },
    { "LanguagePostSetsBoth", "POST", "/api/v1/info/language",
        "{\"enableRemote\": false, \"Language\": \"ja\"}", kOkLower,
        [](ApiPathTest& t) { t.setItem(703, "LanguageIsSetByZpc", "true"); },
        [](ApiPathTest& t) {
            // The flag starts as true in this row, so "false" here proves a write. With remote
            // control off, the language in the request goes to both language items.
            EXPECT_EQ(t.itemValue(703), "false");
            EXPECT_EQ(t.itemValue(700), "ja");
            EXPECT_EQ(t.itemValue(701), "ja");
        } },
    { "LanguagePostRemoteTakesCloudLanguage", "POST", "/api/v1/info/language",
        "{\"enableRemote\": true, \"Language\": \"ja\"}", kOkLower,
        [](ApiPathTest& t) { t.setItem(702, "languageZPC", "ko"); },
        [](ApiPathTest& t) {
            // With enableRemote on, the "ja" of the request is ignored. The language held in item
            // 702, "ko", is copied to both language items instead.
            EXPECT_EQ(t.itemValue(703), "true");
            EXPECT_EQ(t.itemValue(700), "ko");
            EXPECT_EQ(t.itemValue(701), "ko");
        } },
    { "LanguagePostUnknownCodeOnlySetsRemoteFlag", "POST", "/api/v1/info/language",
        "{\"enableRemote\": false, \"Language\": \"xx\"}", kOkLower,
        [](ApiPathTest& t) {
            // The items start with a known language and the flag set to true, so the check can
            // tell the two effects apart: the flag changes, the languages stay. The reply is the
            // normal one although the code "xx" was not taken.
            t.setItem(703, "LanguageIsSetByZpc", "true");
            t.setItem(700, "Language", "fr");
            t.setItem(701, "curLag", "fr");
        },
        [](ApiPathTest& t) {
            EXPECT_EQ(t.itemValue(703), "false");
            EXPECT_EQ(t.itemValue(700), "fr");
            EXPECT_EQ(t.itemValue(701), "fr");
        } },

    // "/api/v1/info/listTextIds"
    { "ListTextIdsGetEnglish", "GET", "/api/v1/info/listTextIds", "",
        textIds(sourceFile("tests/httpd/portal/lang/en.json")), nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(700), "en"); } },
    { "ListTextIdsGetOwnLanguage", "GET", "/api/v1/info/listTextIds", "",
        textIds("{\"Text_id_login_0006\": \"Falscher Name/Passwort\"}"),
        [](ApiPathTest& t) {
            // The table is looked up as the language code plus .json in the portal's lang
            // directory. With the file in place item 700 keeps "de"; in the next row the file is
            // absent, and the GET itself answers in English and rewrites item 700 to "en".
            t.setItem(700, "Language", "de");
            t.root->writeFile(
                "/opt/vesk/www/lang/de.json", "{\"Text_id_login_0006\": \"Falscher Name/Passwort\"}");
        },
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(700), "de"); } },
    { "ListTextIdsGetLanguageWithoutFileGivesEnglish", "GET", "/api/v1/info/listTextIds", "",
        textIds(sourceFile("tests/httpd/portal/lang/en.json")),
        [](ApiPathTest& t) { t.setItem(700, "Language", "de"); },
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(700), "en"); } },
    // A stored value outside the language table never becomes part of a path.
    { "ListTextIdsGetInvalidLanguageGivesEnglish", "GET", "/api/v1/info/listTextIds", "",
        textIds(sourceFile("tests/httpd/portal/lang/en.json")),
        [](ApiPathTest& t) {
            t.setItem(700, "Language", "../../config/secret");
            // Joined to the lang directory, the stored value would lead to exactly this file: two
            // steps up from /opt/vesk/www/lang is /opt/vesk, then config/secret.json. Because the
            // file exists, the English reply shows that the value was rejected and not merely that
            // nothing was found there.
            t.root->writeFile("/opt/vesk/config/secret.json", "{\"secret\": 1}");
        },
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(700), "en"); } },
    { "ListTextIdsGetWithoutEnglishFileIsEmpty", "GET", "/api/v1/info/listTextIds", "", "{\"textIds\":\"\"}",
        [](ApiPathTest& t) { std::remove(t.root->path("/opt/vesk/www/lang/en.json").c_str()); } },
    { "ListTextIdsPost", "POST", "/api/v1/info/listTextIds", "{}", "" },

    // "/api/v1/info/wifi"
    { "WifiGetBeforeScan", "GET", "/api/v1/info/wifi", "", "[\"NotFound\" ]" },
    { "WifiGetScanned", "GET", "/api/v1/info/wifi", "", "[\"Home Net\",\"Cafe\"]",
        [](ApiPathTest& t) {
            // The scan result is wrapped twice: text 1 is a JSON object whose ssid member is a
            // string, and that string is itself a JSON array. The reply is the inner array. With
            // no text, or an object without ssid, the path answers the NotFound list.
            CentralState::setText(*t.bus, 1, "{\"ssid\": \"[\\\"Home Net\\\",\\\"Cafe\\\"]\"}");
        } },
    { "WifiGetListWithoutSsidMember", "GET", "/api/v1/info/wifi", "", "[\"NotFound\" ]",
        [](ApiPathTest& t) { CentralState::setText(*t.bus, 1, "{\"other\": \"x\"}"); } },
    { "WifiPost", "POST", "/api/v1/info/wifi", "{}", "" },

    // "/api/v1/info/ssid"
    { "SsidGet", "GET", "/api/v1/info/ssid", "", "" },
    { "SsidPostSetsPair", "POST", "/api/v1/info/ssid",
        "{\"WifiSsid\": \"Cafe\", \"Wifipass\": \"cafe-secret-99\"}", kOk, nullptr,
        [](ApiPathTest& t) {
            // The pair is replaced and signal 1 is raised, in contrast to the signal 0 of a full
            // set-up.
            EXPECT_EQ(CentralState::wifi(*t.bus),
                std::make_pair(std::string("Cafe"), std::string("cafe-secret-99")));
            EXPECT_EQ(t.signalCount(1), 1);
        } },
    { "SsidPostOnlySsidChangesNothing", "POST", "/api/v1/info/ssid", "{\"WifiSsid\": \"Cafe\"}", kOk, nullptr,
        [](ApiPathTest& t) {
            // Network name and passphrase are accepted only together, so an old passphrase can't
            // end up beside a new name. The reply is the same kOk as for a stored pair.
            EXPECT_EQ(CentralState::wifi(*t.bus), std::make_pair(std::string(), std::string()));
            EXPECT_EQ(t.signalCount(1), 0);
        } },

    // "/api/v1/info/url"
    { "UrlGet", "GET", "/api/v1/info/url", "", "{ \"Url\": \"https:\\/\\/cloud.example\\/v1\" }",
        [](ApiPathTest& t) { t.setItem(207, "QuorDefaultURL", "https://cloud.example/v1"); } },
    { "UrlPost", "POST", "/api/v1/info/url", "{\"Url\": \"https://other.example\"}", "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(207), ""); } },

    // "/api/v1/info/register"
    { "RegisterGetNewHub", "GET", "/api/v1/info/register", "", "{ \"Register\": \"false\" }" },
    { "RegisterGetRegistered", "GET", "/api/v1/info/register", "", "{ \"Register\": \"true\" }",
        [](ApiPathTest& t) { t.setItem(211, "register", "true"); } },
    { "RegisterPostRaisesSignalZero", "POST", "/api/v1/info/register", "", "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.signalCount(0), 1); } },

    // "/api/v1/info/featureSupport"
    // Factory data that name neither display nor touch button: the defaults.
    { "FeatureSupportGetDefaults", "GET", "/api/v1/info/featureSupport", "",
        "{ \"LocalCentralSupported\": true, \"OledSupported\": false, \"RestfulSupported\": false, "
        "\"SensorSupported\": true, \"SwitchBtnSupported\": false, \"WebsocketSupported\": false }",
        [](ApiPathTest& t) {
            // An item with an empty name and value stands for factory data that lack the entry.
            // The reply then has to use the built-in default, false for both of these features.
            t.setItem(25, "", "");
            t.setItem(27, "", "");
        },
        [](ApiPathTest& t) {
            // This GET also writes: the defaults it reported are stored, so item 30 is now "true"
            // and the emptied item 25 "false".
            EXPECT_EQ(t.itemValue(30), "true");
            EXPECT_EQ(t.itemValue(25), "false");
        } },
    { "FeatureSupportGetStored", "GET", "/api/v1/info/featureSupport", "",
        "{ \"LocalCentralSupported\": false, \"OledSupported\": true, \"RestfulSupported\": true, "
        "\"SensorSupported\": false, \"SwitchBtnSupported\": true, \"WebsocketSupported\": true }",
        [](ApiPathTest& t) {
            // The six values are each the opposite of the default in the row above, so a default
            // reported by mistake can't pass for a stored value.
            t.setItem(25, "OledSupported", "true");
            t.setItem(26, "SensorSupported", "false");
            t.setItem(27, "SwitchBtnSupported", "true");
            t.setItem(28, "WebsocketSupported", "true");
            t.setItem(29, "RestfulSupported", "true");
            t.setItem(30, "LocalCentralSupported", "false");
        } },
    { "FeatureSupportPost", "POST", "/api/v1/info/featureSupport", "{}", "" },
};

} // namespace
