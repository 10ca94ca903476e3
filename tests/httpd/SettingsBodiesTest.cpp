// Bad bodies on the setup and settings paths change no setting, and no
// password or passphrase given to them reaches the daemon's log or the
// account summary.
#include "CentralState.h"
#include "VeskHttpdFixture.h"

namespace {

// kOk and kOkLower differ only in the case of one letter, and replies are compared exactly, so
// they cannot replace each other. The user and ssid paths answer kOk even to bad bodies, so an OK
// reply is no proof that something was saved; the tests have to look at the state.
const std::string kOk = "{ \"returnCodeName\": \"OK\", \"returnCode\": 1 }";
const std::string kOkLower = "{ \"returnCodeName\": \"Ok\", \"returnCode\": 1 }";
const std::string kJsonFormat = "{ \"returnCodeName\": \"json format\", \"returnCode\": 255 }";
const std::string kEmpty = "{ \"returnCodeName\": \"empty\", \"returnCode\": 255 }";

// A text too long for any item, within the server's body limit.
const std::string kHuge(100000, 'h');

// One entry holds a path with its expected replies and the bad bodies that fit its own members.
// Bodies that are bad everywhere are kept apart in kMalformed.
struct PathReplies {
    std::string path;
    std::string emptyReply; // for an empty body
    std::string otherReply; // for any other bad body
    std::vector<std::string> wrongTypes; // bodies with a member of another type
    std::vector<std::string> oversized; // bodies with a text no item can hold
};

// Each wrongTypes body names all members of its path and gets exactly one type wrong, so a handler
// that stored the good members before meeting the bad one would be caught. For example, the
// security body carries a valid false for PortalHttpsEnabled while the seed holds true. The
// oversized list is empty where the members are all booleans. The secret-pass texts are searched
// for in the log later.
const std::vector<PathReplies> kPaths = {
    { "/api/v1/info/user", "", kOk,
        { "{\"Wifipass\": \"p\", \"Url\": \"u\", \"WifiSsid\": \"s\", \"Email\": \"e\", \"Pass\": "
          "12345678}" },
        { "{\"Wifipass\": \"p\", \"Url\": \"u\", \"WifiSsid\": \"s\", \"Email\": \"" + kHuge
            + "\", \"Pass\": \"secret-pass-1\"}" } },
    { "/api/v1/info/language", "", kOkLower,
        { "{\"enableRemote\": \"false\", \"Language\": \"fr\"}",
            "{\"enableRemote\": false, \"Language\": 7}" },
        { "{\"enableRemote\": false, \"Language\": \"" + kHuge + "\"}" } },
    { "/api/v1/info/ssid", kOk, kOk, { "{\"WifiSsid\": 5, \"Wifipass\": \"secret-pass-2\"}" },
        { "{\"WifiSsid\": \"" + kHuge + "\", \"Wifipass\": \"secret-pass-2\"}" } },
    { "/api/v1/info/security", "", kJsonFormat,
        { "{\"LoginPageEnable\": \"false\", \"PortalHttpsEnabled\": false}" }, {} },
    { "/api/v1/network/wifi", "", "",
        { "{\"enableWebPortal\": 1, \"enableLocalCentral\": true, \"enableOnline\": true, \"enabledWifi\": "
          "true}" },
        {} },
    { "/api/v1/device/peripherals", "", "",
        { "{\"Enable_AI\": false, \"Enable_VisualProgramming\": false, \"Enable_TouchButton\": true, "
          "\"Enable_Oled\": false, \"Enable_Sensor\": \"false\"}" },
        {} },
    { "/api/v1/device/permission", kEmpty, kJsonFormat, { "{\"Enable_Energy\": 1, \"Enable_Sensor\": true}" },
        {} },
    { "/api/v1/info/timezone", "", "",
        { "{\"timezone\": 9, \"enableRemote\": false}",
            "{\"timezone\": \"UTC +09:00\", \"enableRemote\": \"no\"}" },
        { "{\"timezone\": \"" + kHuge + "\", \"enableRemote\": false}" } },
};

// Bodies that are bad on every path.
const std::vector<std::string> kMalformed
    = { "not json", "[true, false]", "null", "\"text\"", "{\"LoginPageEnable\": tru", "{}x" };

// Every item and text these paths write, all away from their defaults, so a
// default written in error shows as a change.
const std::vector<std::pair<int, std::pair<std::string, std::string>>> kSeedItems = {
    { 25, { "OledSupported", "true" } },
    { 26, { "SensorSupported", "true" } },
    { 27, { "SwitchBtnSupported", "true" } },
    { 28, { "WebsocketSupported", "true" } },
    { 30, { "LocalCentralSupported", "true" } },
    { 53, { "CollectingSensor", "false" } },
    { 54, { "CollectingEnergy", "false" } },
    { 100, { "UserEmail", "seed@example.org" } },
    { 102, { "PortalHttpsEnabled", "true" } },
    { 103, { "LoginPageEnabled", "false" } },
    { 104, { "OnlineEnabled", "false" } },
    { 105, { "WebEnabled", "false" } },
    { 207, { "QuorDefaultURL", "https://seed.example" } },
    { 208, { "QuorEndpoinUrl01", "https://seed.example/1" } },
    { 407, { "NetworkMode", "0" } },
    { 408, { "WifiEnabled", "false" } },
    { 411, { "SeedNet", "seed-wifi-pass" } },
    { 600, { "SensorEnabled", "true" } },
    { 601, { "OledEnabled", "true" } },
    { 602, { "TouchButtonEnabled", "false" } },
    { 700, { "Language", "de" } },
    { 701, { "curLag", "de" } },
    { 702, { "languageZPC", "ko" } },
    { 703, { "LanguageIsSetByZpc", "true" } },
    { 704, { "TimezoneId", "Asia/Tokyo" } },
    { 707, { "TimezoneIsSetByZpc", "true" } },
    { 708, { "UtcTimeZoneOffset", "32400" } },
    { 800, { "BlocklyEnabled", "true" } },
    { 810, { "ASEnabled", "true" } },
    { 825, { "MulticastEnabled", "false" } },
};
// Texts are listed apart from items because they are read and written through other calls. As with
// the items, an entry added here is both seeded and compared.
const std::vector<std::pair<int, std::string>> kSeedTexts
    = { { 2, "seed-account-pass" }, { 12, "false" }, { 13, "false" }, { 300, "[\"hub-2\"]" } };

class SettingsBodies : public VeskHttpdFixture {
protected:
    // Has to run before state() takes its first picture; otherwise the seeding itself would count
    // as a change.
    void seed()
    {
        for (const auto& [id, pair] : kSeedItems)
            setItem(id, pair.first, pair.second);
        for (const auto& [id, text] : kSeedTexts)
            CentralState::setText(*bus, id, text);
        // Uses the same name and passphrase as the entry for item 411, so the two settings agree.
        CentralState::setWifi(*bus, "SeedNet", "seed-wifi-pass");
    }

    // The ids come from the seed lists themselves, so whatever is seeded is also compared and the
    // two cannot drift apart.
    std::map<std::string, std::string> state()
    {
        std::vector<int> items;
        for (const auto& entry : kSeedItems)
            items.push_back(entry.first);
        std::vector<int> texts;
        for (const auto& entry : kSeedTexts)
            texts.push_back(entry.first);
        return CentralState::snapshot(*bus, items, texts);
    }

    // Item 102 is on in the seed: plain HTTP then only redirects.
    HttpReply postSecure(const std::string& path, const std::string& body)
    {
        return httpRequest(httpsPort, "POST", path, {}, body, true);
    }

    // Joins both output streams, so a secret is found whichever of them it was written to.
    std::string log() const { return daemon->output() + daemon->errors(); }
};

TEST_F(SettingsBodies, BadBodiesChangeNothing)
{
    seed();
    startDaemon();
    const auto before = state();
    // Taken after the start, so signals raised by the seeding and by the daemon starting up are
    // left out of the later check.
    const size_t journalStart = bus->journal().size();

    for (const PathReplies& p : kPaths) {
        EXPECT_EQ(postSecure(p.path, "").body, p.emptyReply) << p.path << " empty";
        // Copies the common bodies and adds those of the path. For the language path that makes 6
        // + 2 + 1 = 9 bodies.
        std::vector<std::string> bodies = kMalformed;
        bodies.insert(bodies.end(), p.wrongTypes.begin(), p.wrongTypes.end());
        bodies.insert(bodies.end(), p.oversized.begin(), p.oversized.end());
        for (const std::string& body : bodies) {
            HttpReply reply = postSecure(p.path, body);
            // A bad body is still answered with status 200; the text of the reply carries the
            // result. Failure messages show the first 60 characters, as an oversized body would
            // fill the output with 100000.
            EXPECT_EQ(reply.status, 200) << p.path << " " << body.substr(0, 60);
            EXPECT_EQ(reply.body, p.otherReply) << p.path << " " << body.substr(0, 60);
        }
    }

    // Compared once, after the last path. A failure names the setting that changed, but not the
    // request that changed it.
    EXPECT_EQ(state(), before);
    // Asks the daemon as well, so that a changed value held in its memory would show even if the
    // stored one were intact. The seed has item 103 off and item 102 on.
    EXPECT_EQ(httpRequest(httpsPort, "GET", "/api/v1/info/security", {}, "", true).body,
        "{ \"LoginPageEnable\": false, \"PortalHttpsEnabled\": true }");
    // Only "a portal user is active" and the daemon's heartbeat.
    EXPECT_EQ(CentralState::signalsSince(*bus, journalStart, { 4, 606 }), std::vector<std::string>());
    EXPECT_TRUE(daemon->running());
    // Both texts were part of bodies posted above, so the daemon has received them by now.
    for (const char* secret : { "secret-pass-1", "secret-pass-2" })
        EXPECT_EQ(log().find(secret), std::string::npos) << secret;
}

TEST_F(SettingsBodies, PasswordsAndPassphrasesStayOutOfTheLog)
{
    // Nothing is seeded here, so HTTPS is off by default and the plain post() and get() can be
    // used.
    startDaemon();
    // Three different secrets, so a failure tells which of the settings leaked.
    const std::string wifiSecret = "wifi-Secret-4711";
    const std::string accountSecret = "account-Secret-0815";
    const std::string cafeSecret = "cafe-Secret-2207";
    EXPECT_EQ(post("/api/v1/info/user",
                  "{\"Wifipass\": \"" + wifiSecret
                      + "\", \"Url\": \"https://cloud.example\", \"WifiSsid\": "
                        "\"Home\", \"Email\": \"owner@example.org\", \"Pass\": \""
                      + accountSecret + "\"}")
                  .body,
        kOk);
    HttpReply summary = get("/api/v1/info/user");
    EXPECT_EQ(summary.body.find(wifiSecret), std::string::npos) << summary.body;
    // The mask shows that a passphrase was stored; an empty field would also have passed the check
    // before it.
    EXPECT_NE(summary.body.find("\"Wifipass\": \"****\""), std::string::npos) << summary.body;
    EXPECT_EQ(summary.body.find(accountSecret), std::string::npos) << summary.body;
    EXPECT_EQ(
        post("/api/v1/info/ssid", "{\"WifiSsid\": \"Cafe\", \"Wifipass\": \"" + cafeSecret + "\"}").body,
        kOk);
    // Proves that the daemon took the passphrase in full. Without this, its absence from the log
    // would mean little.
    EXPECT_EQ(CentralState::wifi(*bus), std::make_pair(std::string("Cafe"), cafeSecret));

    // The log is written: a line of the text-table path shows up.
    get("/api/v1/info/listTextIds");
    // The line may reach the log after the reply has come back, hence the wait, with both streams
    // read anew on each try. It is asserted because the search below would pass trivially on an
    // empty log.
    ASSERT_TRUE(waitUntil([&] { return log().find("languageJsonPath=[") != std::string::npos; }));
    for (const std::string& secret : { wifiSecret, accountSecret, cafeSecret })
        EXPECT_EQ(log().find(secret), std::string::npos) << secret;
}

// The summary shows one fixed mask for a stored passphrase, whatever its
// length, and an empty field where none is stored.
TEST_F(SettingsBodies, SummaryShowsNoCharacterOfThePassphrase)
{
    startDaemon();
    EXPECT_NE(get("/api/v1/info/user").body.find("\"Wifipass\": \"\""), std::string::npos);
    // Characters that nothing else in the summary holds.
    const std::string characters = "#!%&()+-;<=>?@[]^|~$QXZKJ";
    // The lengths lie on both sides of 8, the shortest WPA passphrase, and reach 63, the longest.
    // A mask that revealed the first or last characters would fail on short and long ones alike.
    for (size_t length : { 1, 7, 8, 12, 30, 63 }) {
        std::string passphrase;
        // Steps through the 25 characters by 7. As 7 and 25 share no factor, the first 25 picks
        // all differ: the indexes 0, 7, 14, 21, 3 give # - [ X &. Lengths 30 and 63 therefore
        // contain the whole set.
        for (size_t i = 0; i < length; ++i)
            passphrase += characters[(i * 7) % characters.size()];
        CentralState::setWifi(*bus, "Home", passphrase);
        const std::string summary = get("/api/v1/info/user").body;
        // find_first_of looks for any single character of the passphrase, not for the passphrase
        // as a whole, so showing even one of them fails. The asterisk of the mask is not in the
        // set.
        EXPECT_EQ(summary.find_first_of(passphrase), std::string::npos)
            << length << " characters: " << summary;
        // Four asterisks for 1 character as for 63, so the mask does not give the length away
        // either.
        EXPECT_NE(summary.find("\"Wifipass\": \"****\""), std::string::npos) << summary;
    }
}

} // namespace
