/*
 * Checks an HttpdInfoStore on three fronts: switches kept as items in the fake client, script
 * files written beneath a temporary root, and the framed export and import of those scripts. The
 * newest TestRoot decides where the /opt/vesk paths lead, so declaring another one in a test gives
 * the store an empty folder. Text 300 is seeded with "list" wherever a call may have to clear it,
 * and the signals show which changes were announced.
 */
#include <gtest/gtest.h>

#include <functional>

#include "central/HttpdInfoStore.h"
#include "common/FileUtils.h"
#include "common/veskEncry.h"
#include "records/JsonSizedData.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

namespace {

using Getter = std::function<int(HttpdInfoStore&, bool&)>;
using Setter = std::function<int(HttpdInfoStore&, bool)>;

// Builds the JSON body an import expects, with the data escaped as needed. The len is passed in
// freely and need not match the data, so tests can try values that are accepted or refused.
std::string importBody(const std::string& data, int len)
{
    JsonSizedData sized;
    sized.setData(data);
    sized.setLen(len);
    std::string body;
    sized.toJson(body);
    return body;
}

std::string md5(const std::string& text)
{
    std::string digest;
    veskEncry::md5Hex(text, digest);
    return digest;
}

class HttpdInfoStoreTest : public ::testing::Test {
protected:
    // Declared before the client and store, so the temporary root is in place before they are
    // created and outlives them.
    TestRoot root;
    FakeManagerClient fake;
    HttpdInfoStore& store = *fake.getHttpdInfoStore();
};

TEST_F(HttpdInfoStoreTest, SwitchDefaultsAreWrittenBack)
{
    struct Case {
        int id;
        const char* key;
        bool def;
        Getter get;
    };
    const Case cases[] = {
        { 102, "PortalHttpsEnabled", false, &HttpdInfoStore::getPortalHttpsEnabled },
        { 103, "LoginPageEnabled", false, &HttpdInfoStore::getLoginPageEnabled },
        { 104, "OnlineEnabled", true, &HttpdInfoStore::getOnlineEnabled },
        { 105, "WebEnabled", true, &HttpdInfoStore::getWebEnabled },
        { 408, "WifiEnabled", true, &HttpdInfoStore::getWifiEnabled },
        { 800, "BlocklyEnabled", false, &HttpdInfoStore::getBlocklyEnabled },
        { 810, "ASEnabled", false, &HttpdInfoStore::getASEnabled },
        { 811, "MLEnabled", false, &HttpdInfoStore::getMLEnabled },
        { 850, "EMailEnabled", false, &HttpdInfoStore::getEMailEnabled },
        { 851, "SMSEnabled", false, &HttpdInfoStore::getSMSEnabled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The opposite of the default, so a getter that never sets its output fails. The item
        // checks below show that one read stores both key and default.
        bool value = !c.def;
        EXPECT_EQ(0, c.get(store, value));
        EXPECT_EQ(c.def, value);
        EXPECT_EQ(c.key, fake.itemKey(c.id));
        EXPECT_EQ(c.def ? "true" : "false", fake.itemValue(c.id));
    }
}

TEST_F(HttpdInfoStoreTest, ProgrammingSwitchesSignalOnlyOnChange)
{
    struct Case {
        const char* name;
        int id;
        Setter set;
        int signal;
        bool clearsOnChange;
        bool clearsAlways;
    };
    // Text 300 is cleared by the first two switches when they change, by "as" also when nothing
    // changes, and by "ml" not at all.
    const Case cases[] = {
        { "blockly", 800, &HttpdInfoStore::setBlocklyEnabled, 12, true, false },
        { "as", 810, &HttpdInfoStore::setASEnabled, 13, true, true },
        { "ml", 811, &HttpdInfoStore::setMLEnabled, 16, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client for each case puts the switch back to its default and keeps earlier
        // signals out of the exact comparison.
        FakeManagerClient client;
        HttpdInfoStore& s = *client.getHttpdInfoStore();

        client.texts[300] = "list";
        EXPECT_EQ(0, c.set(s, false)); // the stored default
        EXPECT_TRUE(client.signals.empty());
        EXPECT_EQ(c.clearsAlways ? "" : "list", client.text(300));

        client.texts[300] = "list";
        EXPECT_EQ(0, c.set(s, true));
        EXPECT_EQ(std::vector<int> { c.signal }, client.signals);
        EXPECT_EQ("true", client.itemValue(c.id));
        EXPECT_EQ(c.clearsOnChange ? "" : "list", client.text(300));
    }
}

TEST_F(HttpdInfoStoreTest, HttpsSwitchAlwaysSignalsAndResetRestoresDefaults)
{
    store.setPortalHttpsEnabled(true);
    store.setWifiEnabled(false);
    // Drops the signals of the setup calls, so the single 5 below belongs to the reset alone.
    // Restoring the Wi-Fi switch adds none.
    fake.signals.clear();

    store.resetToDefault();
    EXPECT_EQ("false", fake.itemValue(102));
    EXPECT_EQ("true", fake.itemValue(408));
    EXPECT_EQ(std::vector<int> { 5 }, fake.signals);

    // The switch is already false after the reset, yet 5 is raised again: this setter signals
    // without looking for a change.
    store.setPortalHttpsEnabled(false);
    EXPECT_EQ((std::vector<int> { 5, 5 }), fake.signals);
}

TEST_F(HttpdInfoStoreTest, ScriptWritersStoreUnderTheRootAndSignal)
{
    struct Case {
        const char* file;
        std::function<int(HttpdInfoStore&, const std::string&)> write;
        std::function<int(HttpdInfoStore&, std::string&)> read;
        int signal;
        bool clearsList;
    };
    // A signal of 0 in this table means that none is expected. The last column says whether the
    // write must empty text 300.
    const Case cases[] = {
        { "/opt/vesk/config/blocklyCapabilities", &HttpdInfoStore::writeBlocklyCapabilities,
            &HttpdInfoStore::readBlocklyCapabilities, 0, false },
        { "/opt/vesk/config/blocklyWorkSpace", &HttpdInfoStore::writeBlocklyWorkSpace,
            &HttpdInfoStore::readBlocklyWorkSpace, 0, false },
        { "/opt/vesk/config/interpreterScript", &HttpdInfoStore::writeInterpreterScript,
            &HttpdInfoStore::readInterpreterScript, 14, true },
        { "/opt/vesk/config/interpreterScriptML", &HttpdInfoStore::writeInterpreterScriptML,
            &HttpdInfoStore::readInterpreterScriptML, 17, false },
        { "/opt/vesk/config/interpreterScriptAS", &HttpdInfoStore::writeInterpreterScriptAS,
            &HttpdInfoStore::readInterpreterScriptAS, 15, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fake.signals.clear();
        fake.texts[300] = "list";
        // Holds line breaks, a two-byte UTF-8 character and a zero byte. The explicit length of 20
        // reaches past the zero byte, where building the string from the bare literal would stop.
        const std::string content = std::string("line 1\nline 2 \xc3\xa9\0tail", 20);
        EXPECT_EQ(0, c.write(store, content));
        EXPECT_EQ(content, root.readFile(c.file));
        std::string read = "stale";
        EXPECT_EQ(0, c.read(store, read));
        EXPECT_EQ(content, read);
        EXPECT_EQ(c.signal ? std::vector<int> { c.signal } : std::vector<int> {}, fake.signals);
        EXPECT_EQ(c.clearsList ? "" : "list", fake.text(300));
    }
    std::string missing = "stale";
    // Redirects the paths to an empty folder, so the script written above is no longer found. A
    // missing file is not an error: the call returns 0 and empties the output.
    TestRoot other;
    EXPECT_EQ(0, store.readInterpreterScript(missing));
    EXPECT_EQ("", missing);
}

TEST_F(HttpdInfoStoreTest, ExportFramesTheContent)
{
    std::string frame = "stale";
    EXPECT_EQ(0, store.exportBlocklyWorkSpace(frame));
    EXPECT_EQ("", frame);

    const std::string content = "<xml>blocks</xml>";
    store.writeBlocklyWorkSpace(content);
    EXPECT_EQ(0, store.exportBlocklyWorkSpace(frame));
    // The frame is 32 characters of MD5 hex digest over the content, 32 of marker, then the
    // content itself: 64 + 17 = 81 here. The assertion stops the test before substr could run past
    // a shorter frame.
    ASSERT_EQ(64 + content.size(), frame.size());
    EXPECT_EQ(md5(content), frame.substr(0, 32));
    EXPECT_EQ(content, frame.substr(64));

    store.writeInterpreterScript("print 1");
    std::string script;
    store.exportInterpreterScript(script);
    store.writeInterpreterScriptAS("print 2");
    std::string scriptAS;
    store.exportInterpreterScriptAS(scriptAS);
    // One marker for the workspace, one shared by the scripts.
    EXPECT_EQ(script.substr(32, 32), scriptAS.substr(32, 32));
    EXPECT_NE(frame.substr(32, 32), script.substr(32, 32));
}

TEST_F(HttpdInfoStoreTest, ExportThenImportRoundTrip)
{
    // The quotes and the slash must survive both the JSON escaping of the body and its parsing.
    const std::string workspace = "<xml id=\"w\">\"quoted\" / slash</xml>";
    const std::string scriptAS = "if temp > 30: fan on\n";
    store.writeBlocklyWorkSpace(workspace);
    store.writeInterpreterScriptAS(scriptAS);
    std::string workspaceFrame;
    std::string scriptFrame;
    store.exportBlocklyWorkSpace(workspaceFrame);
    store.exportInterpreterScriptAS(scriptFrame);

    // From here on files go to an empty root, so the contents read back can only come from the
    // imports.
    TestRoot fresh;
    FakeManagerClient client;
    HttpdInfoStore& other = *client.getHttpdInfoStore();
    EXPECT_TRUE(other.importBlocklyWorkSpace(importBody(workspaceFrame, 1)));
    EXPECT_TRUE(other.importInterpreterScriptAS(importBody(scriptFrame, 1)));
    // The script exports share one marker, so a frame exported from AS is accepted for ML as well.
    // The len of 7 is far from the frame's size, so it is not held against it.
    EXPECT_TRUE(other.importInterpreterScriptML(importBody(scriptFrame, 7)));
    EXPECT_EQ(workspace, fresh.readFile("/opt/vesk/config/blocklyWorkSpace"));
    EXPECT_EQ(scriptAS, fresh.readFile("/opt/vesk/config/interpreterScriptAS"));
    EXPECT_EQ(scriptAS, fresh.readFile("/opt/vesk/config/interpreterScriptML"));
    EXPECT_EQ((std::vector<int> { 15, 17 }), client.signals);
}

TEST_F(HttpdInfoStoreTest, ForgedOrTruncatedFramesAreRefused)
{
    const std::string content = "<xml>blocks</xml>";
    store.writeBlocklyWorkSpace(content);
    std::string frame;
    store.exportBlocklyWorkSpace(frame);
    store.writeInterpreterScript("print 1");
    std::string scriptFrame;
    store.exportInterpreterScript(scriptFrame);

    // Only the last content character changes, so the digest in front no longer matches.
    std::string changed = frame;
    changed.back() = 'X';
    std::string upperDigest = frame;
    for (size_t i = 0; i < 32; ++i)
        upperDigest[i] = static_cast<char>(toupper(upperDigest[i]));
    const std::string header = frame.substr(0, 64);
    // The digest is the right one for empty content, so this frame can be refused only for having
    // no content. The header-only case carries the digest of the full content instead.
    const std::string emptyFrame = md5("") + frame.substr(32, 32);

    struct Case {
        const char* name;
        std::string body;
    };
    // The script frame has a valid digest and fails on its marker alone. The fractional and
    // missing len bodies are assembled by hand, because importBody takes an int and writes both
    // fields.
    const Case cases[] = {
        { "changed content", importBody(changed, 1) },
        { "upper-case digest", importBody(upperDigest, 1) },
        { "header only", importBody(header, 1) },
        { "empty content", importBody(emptyFrame, 1) },
        { "truncated", importBody(frame.substr(0, 40), 1) },
        { "script marker", importBody(scriptFrame, 1) },
        { "zero len", importBody(frame, 0) },
        { "fractional len", "{ \"data\": \"" + frame + "\", \"len\": 1.5 }" },
        { "missing len", "{ \"data\": \"" + frame + "\" }" },
        { "not json", frame },
        { "empty", "" },
    };
    // Replaces the content the frame was made from. A refused import that wrote anyway would put
    // the old blocks back in place of "kept".
    store.writeBlocklyWorkSpace("kept");
    fake.signals.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store.importBlocklyWorkSpace(c.body));
    }
    // The marker check works in the other direction too: a workspace frame is no script.
    EXPECT_FALSE(store.importInterpreterScriptAS(importBody(frame, 1)));
    EXPECT_FALSE(store.importInterpreterScriptML(importBody(frame, 1)));
    EXPECT_EQ("kept", root.readFile("/opt/vesk/config/blocklyWorkSpace"));
    EXPECT_FALSE(root.readFile("/opt/vesk/config/interpreterScriptML").size() > 0);
    EXPECT_TRUE(fake.signals.empty());
}

TEST_F(HttpdInfoStoreTest, ImportThatCannotBeWrittenIsReportedAndLeavesNoTemporaryFile)
{
    store.writeBlocklyWorkSpace("<xml/>");
    std::string frame;
    store.exportBlocklyWorkSpace(frame);

    TestRoot broken;
    // A plain file occupies the folder's path, so the target cannot be created below it. The frame
    // itself is valid, which leaves the failed write as the reason for false.
    broken.writeFile("/opt/vesk/config", "a file where the folder should be");
    EXPECT_FALSE(store.importBlocklyWorkSpace(importBody(frame, 1)));

    TestRoot good;
    EXPECT_TRUE(store.importBlocklyWorkSpace(importBody(frame, 1)));
    std::vector<std::string> names;
    // Lists the folder after a successful import: anything left over from writing would appear
    // beside blocklyWorkSpace.
    FileUtils::listDirectory(good.path("/opt/vesk/config").c_str(), names);
    EXPECT_EQ(std::vector<std::string> { "blocklyWorkSpace" }, names);
    EXPECT_EQ("<xml/>", good.readFile("/opt/vesk/config/blocklyWorkSpace"));
}

} // namespace
