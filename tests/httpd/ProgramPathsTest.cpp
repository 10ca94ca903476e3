// Block capabilities, workspace and script saves, notification channels,
// framed downloads and uploads.
#include "ApiPathTable.h"
#include "ManagerProbe.h"

#include "common/veskEncry.h"
#include "httpd/info/UploadBlocklyHandler.h"
#include "records/JsonVeskNotification.h"
#include "support/FakeManagerClient.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace {

const char kCapabilities[] = "/api/v1/info/blockly/deviceCapabilities";
const char kWorkspace[] = "/api/v1/info/blockly/domToWorkspace";
const char kToCode[] = "/api/v1/info/blockly/workspaceToCode";
const char kChannels[] = "/api/v1/info/blockly/supportNotification";
const char kDownloadWorkspace[] = "/api/v1/update/downloadBlocklyWorkspace.vpl";
// The ending selects the file: .vpl serves the saved workspace, while .ai under the same base name
// serves the main script, kScriptFile. Both replies are frames, not the bare file.
const char kDownloadScript[] = "/api/v1/update/downloadBlocklyWorkspace.ai";
const char kDownloadAS[] = "/api/v1/update/scriptIA.ai";
const char kUploadWorkspace[] = "/api/v1/update/uploadBlocklyWorkspace";
const char kUploadAS[] = "/api/v1/update/uploadAIScript";

const char kCapabilitiesFile[] = "/opt/vesk/config/blocklyCapabilities";
const char kWorkspaceFile[] = "/opt/vesk/config/blocklyWorkSpace";
const char kScriptFile[] = "/opt/vesk/config/interpreterScript";
const char kScriptASFile[] = "/opt/vesk/config/interpreterScriptAS";

// Replies are compared as whole strings, so the blanks inside the braces matter as much as the
// codes. Code 255 answers a body that could not be used, code 2 a good body whose file could not
// be written.
const char kOk[] = R"({ "returnCodeName": "OK", "returnCode": 1 })";
const char kJsonFormat[] = R"({ "returnCodeName": "json format", "returnCode": 255 })";
const char kNotSaved[] = R"({ "returnCodeName": "Text_id_httpd_002", "returnCode": 2 })";

// Bytes a frame must carry unchanged: quotes, slashes, a line break,
// UTF-8 and a tab.
const std::string kWorkspaceXml = "<xml id=\"w\">\n  <block type=\"a/b\">\xc3\xa9\t\\</block>\n</xml>";
// Differs from the workspace text, so a download or upload that mixed up the two files would show.
const std::string kScriptAS = "(if (> (temp) 30)\n  (relay 1 \"on\"))\n";

// Yields the 32 lower-case hex characters that open a frame. The case matters: the round trip
// shows that the same digest in upper case is refused.
std::string md5(const std::string& text)
{
    std::string digest;
    veskEncry::md5Hex(text, digest);
    return digest;
}

// dump() escapes quotes, line breaks and backslashes, so the frame is intact again after parsing.
// len is passed in rather than taken from data, because the cases need values that disagree with
// the real size, such as 0, -5 or 99999. dump() throws on invalid UTF-8, so a case that cuts or
// alters a frame must not split a multi-byte character.
std::string uploadBody(const std::string& data, int len)
{
    return nlohmann::json { { "data", data }, { "len", len } }.dump();
}

// The messages of the pending notifications, oldest first.
std::vector<std::string> notifications(ApiPathTest& t)
{
    std::vector<std::string> messages;
    // Item 852 holds the pending notifications as a JSON array. An item that was never written
    // reads as an empty text, which parse() would answer with an exception, hence the early
    // return.
    const std::string list = t.itemValue(852);
    if (list.empty())
        return messages;
    for (const auto& element : nlohmann::json::parse(list))
        messages.push_back(element.at("message").get<std::string>());
    return messages;
}

// Expects exactly one message, in the Base64 form in which the daemon stores it.
std::vector<std::string> notified(const std::string& text)
{
    return { veskEncry::base64Encode(text) };
}

// Each file gets its own content, so a handler that wrote to the wrong one would be noticed. Text
// 300 is filled because saving a script clears it; starting from an empty text would hide that.
void storeFiles(ApiPathTest& t)
{
    t.root->writeFile(kWorkspaceFile, "<xml>kept</xml>");
    t.root->writeFile(kScriptFile, "(kept)");
    t.root->writeFile(kScriptASFile, "(kept as)");
    CentralState::setText(*t.bus, 300, "m2m list");
}

// Files, the M2M list and the signals are as storeFiles left them.
void filesUnchanged(ApiPathTest& t)
{
    EXPECT_EQ(t.root->readFile(kWorkspaceFile), "<xml>kept</xml>");
    EXPECT_EQ(t.root->readFile(kScriptFile), "(kept)");
    EXPECT_EQ(t.root->readFile(kScriptASFile), "(kept as)");
    EXPECT_EQ(CentralState::text(*t.bus, 300), "m2m list");
    // The comparison is with an empty list, so a signal of whatever number fails the case.
    EXPECT_EQ(handlerSignals(*t.bus), std::vector<std::string> {});
}

// An upload that must be refused: nothing changes but the failure notice.
PathCase refusedUpload(const std::string& name, const char* path, const std::string& body)
{
    // Turning one side into a std::string makes this a comparison of characters; two const char
    // pointers would be compared by address. The notices are matched byte for byte, so a change of
    // wording in the handler has to be repeated here. The escapes e2 80 99 are one UTF-8
    // apostrophe, and the last of them ends before the t because t is no hex digit.
    const std::string notice = path == std::string(kUploadAS)
        ? "Couldn not update the artificial intelligence file"
        : "Couldn\xe2\x80\x99t not update the visual programing file";
    // The expected reply is empty although the upload fails: the caller learns the outcome from
    // the notification alone. The lambda captures notice by value, since the row lives on long
    // after this function has returned.
    return { name, "POST", path, body, "", storeFiles, [notice](ApiPathTest& t) {
                filesUnchanged(t);
                EXPECT_EQ(notifications(t), notified(notice));
            } };
}

// A frame of the stored workspace, made the way the download makes it.
std::string workspaceFrame(const std::string& marker)
{
    // A frame is 32 digest characters, 32 marker characters, then the content. Here the 14 bytes
    // of content give a frame of 78. The digest is right for the content, so with a made-up marker
    // the marker is the one thing left to refuse.
    return md5("<xml>new</xml>") + marker + "<xml>new</xml>";
}

// A row gives name, method, path, body and expected reply, then optionally a step that prepares
// the hub and a step that checks it afterwards; nullptr skips the preparation. The table is filled
// during static initialization and copies kWorkspaceXml into a body, so that constant has to stay
// above it in the same source file. Bad JSON, a missing member and a member of the wrong type
// share one reply, while an empty body gets an empty one; in all these cases the check step proves
// that nothing was written.
const ApiPathRows rows {
    // Capabilities
    { "capabilities_get_without_file", "GET", kCapabilities, "", R"({ "capabilities": "" })" },
    { "capabilities_get_file", "GET", kCapabilities, "",
        R"({ "capabilities": "{\"relay\":[1,2],\"x\":\"a\/b\"}" })",
        [](ApiPathTest& t) { t.root->writeFile(kCapabilitiesFile, R"({"relay":[1,2],"x":"a/b"})"); } },
    { "capabilities_post_does_nothing", "POST", kCapabilities, R"({"capabilities":"x"})", "", nullptr,
        [](ApiPathTest& t) { EXPECT_FALSE(std::filesystem::exists(t.root->path(kCapabilitiesFile))); } },

    // Workspace
    { "workspace_get_without_file", "GET", kWorkspace, "", R"({ "workspace": "" })" },
    { "workspace_get_file", "GET", kWorkspace, "", R"({ "workspace": "<xml>kept<\/xml>" })", storeFiles },
    { "workspace_post_saves", "POST", kWorkspace, nlohmann::json { { "workspace", kWorkspaceXml } }.dump(),
        kOk, storeFiles,
        [](ApiPathTest& t) {
            // The file must hold the decoded member, not its JSON spelling: the escaped quotes,
            // line breaks and tab of the body have to be turned back.
            EXPECT_EQ(t.root->readFile(kWorkspaceFile), kWorkspaceXml);
            // Saving a workspace raises no signal, in contrast to saving a script, which raises
            // signal 14.
            EXPECT_EQ(handlerSignals(*t.bus), std::vector<std::string> {});
        } },
    { "workspace_post_null_empties", "POST", kWorkspace, R"({"workspace":null})", kOk, storeFiles,
        [](ApiPathTest& t) { EXPECT_EQ(t.root->readFile(kWorkspaceFile), ""); } },
    { "workspace_post_not_json", "POST", kWorkspace, "<xml>new</xml>", kJsonFormat, storeFiles,
        filesUnchanged },
    { "workspace_post_missing_member", "POST", kWorkspace, R"({"work":"<xml/>"})", kJsonFormat, storeFiles,
        filesUnchanged },
    { "workspace_post_not_text", "POST", kWorkspace, R"({"workspace":["<xml/>"]})", kJsonFormat, storeFiles,
        filesUnchanged },
    { "workspace_post_empty_body", "POST", kWorkspace, "", "", storeFiles, filesUnchanged },
    { "workspace_post_write_fails", "POST", kWorkspace, R"({"workspace":"<xml/>"})", kNotSaved,
        [](ApiPathTest& t) { std::filesystem::create_directories(t.root->path(kWorkspaceFile)); },
        [](ApiPathTest& t) { EXPECT_TRUE(std::filesystem::is_directory(t.root->path(kWorkspaceFile))); } },

    // Script
    { "to_code_post_saves_and_signals", "POST", kToCode, R"({"veskScript":"KHJlbGF5IDEp"})", kOk, storeFiles,
        [](ApiPathTest& t) {
            // The script is stored exactly as it was sent; the handler does no decoding of its
            // own.
            EXPECT_EQ(t.root->readFile(kScriptFile), "KHJlbGF5IDEp");
            // A saved script also empties the M2M list that storeFiles had filled.
            EXPECT_EQ(CentralState::text(*t.bus, 300), "");
            EXPECT_EQ(handlerSignals(*t.bus), std::vector<std::string> { "signal 14" });
        } },
    { "to_code_post_empty_script", "POST", kToCode, R"({"veskScript":""})", kOk, storeFiles,
        [](ApiPathTest& t) {
            // An empty script is a valid save and not a missing member: the file is emptied, the
            // list cleared and the signal raised as for other scripts.
            EXPECT_EQ(t.root->readFile(kScriptFile), "");
            EXPECT_EQ(CentralState::text(*t.bus, 300), "");
            EXPECT_EQ(handlerSignals(*t.bus), std::vector<std::string> { "signal 14" });
        } },
    { "to_code_post_missing_member", "POST", kToCode, R"({"workspace":"x"})", kJsonFormat, storeFiles,
        filesUnchanged },
    { "to_code_post_not_json", "POST", kToCode, "(relay 1)", kJsonFormat, storeFiles, filesUnchanged },
    { "to_code_post_empty_body", "POST", kToCode, "", "", storeFiles, filesUnchanged },
    { "to_code_post_write_fails", "POST", kToCode, R"({"veskScript":"x"})", kNotSaved,
        [](ApiPathTest& t) {
            // A directory in the place of the file makes the write fail without depending on file
            // permissions.
            std::filesystem::create_directories(t.root->path(kScriptFile));
            CentralState::setText(*t.bus, 300, "m2m list");
        },
        [](ApiPathTest& t) {
            // List and signal belong to a successful write. If the handler cleared the list or
            // signalled before it knew the result, these two checks would fail.
            EXPECT_EQ(CentralState::text(*t.bus, 300), "m2m list");
            EXPECT_EQ(handlerSignals(*t.bus), std::vector<std::string> {});
        } },
    { "to_code_get_does_nothing", "GET", kToCode, "", "", storeFiles, filesUnchanged },

    // Notification channels
    { "channels_get_fresh_hub", "GET", kChannels, "", R"({ "sms": false, "email": false })", nullptr,
        [](ApiPathTest& t) {
            // Reading has a side effect on a fresh hub: the GET stores the default "false" in both
            // items. The POST row below relies on the difference, since there item 851 must still
            // read as empty.
            EXPECT_EQ(t.itemValue(850), "false");
            EXPECT_EQ(t.itemValue(851), "false");
        } },
    { "channels_get_email_on", "GET", kChannels, "", R"({ "sms": false, "email": true })",
        [](ApiPathTest& t) { t.setItem(850, "EMailEnabled", "true"); } },
    { "channels_post_does_nothing", "POST", kChannels, R"({"sms":true,"email":true})", "", nullptr,
        [](ApiPathTest& t) { EXPECT_EQ(t.itemValue(851), ""); } },

    // Downloads
    { "download_workspace_empty_file", "GET", kDownloadWorkspace, "", "",
        [](ApiPathTest& t) { t.root->writeFile(kWorkspaceFile, ""); } },
    { "download_script_without_file", "GET", kDownloadScript, "", "" },
    { "download_as_empty_file", "GET", kDownloadAS, "", "",
        [](ApiPathTest& t) { t.root->writeFile(kScriptASFile, ""); } },
    { "download_workspace_post_does_nothing", "POST", kDownloadWorkspace, "", "", storeFiles,
        filesUnchanged },
    { "download_script_post_does_nothing", "POST", kDownloadScript, "", "", storeFiles, filesUnchanged },
    { "download_as_post_does_nothing", "POST", kDownloadAS, "", "", storeFiles, filesUnchanged },

    // Uploads that are refused; the accepted ones are in the round trip below.
    refusedUpload("upload_workspace_not_json", kUploadWorkspace, "<xml>new</xml>"),
    refusedUpload("upload_workspace_empty_body", kUploadWorkspace, ""),
    refusedUpload("upload_workspace_made_up_marker", kUploadWorkspace,
        uploadBody(workspaceFrame("00000000000000000000000000000000"), 10)),
    refusedUpload("upload_as_not_json", kUploadAS, "(relay 1)"),
    refusedUpload("upload_as_len_not_a_number", kUploadAS, R"({"data":"x","len":"1"})"),
    { "upload_workspace_get_does_nothing", "GET", kUploadWorkspace, "", "", storeFiles,
        [](ApiPathTest& t) {
            // Beyond the untouched files, a GET leaves no notice either; a refused POST on the
            // same path would have left one.
            filesUnchanged(t);
            EXPECT_EQ(notifications(t), std::vector<std::string> {});
        } },
    { "upload_as_get_does_nothing", "GET", kUploadAS, "", "", storeFiles,
        [](ApiPathTest& t) {
            filesUnchanged(t);
            EXPECT_EQ(notifications(t), std::vector<std::string> {});
        } },
};

class ProgramPaths : public VeskHttpdFixture {
protected:
    // Does the work of notifications() for the fixture, but without the check for an empty item,
    // so it may be called only once at least one notification is pending; otherwise parse()
    // throws.
    std::vector<std::string> pending()
    {
        std::vector<std::string> messages;
        for (const auto& element : nlohmann::json::parse(itemValue(852)))
            messages.push_back(element.at("message").get<std::string>());
        return messages;
    }
};

} // namespace

// A download uploaded again restores the file byte for byte; forged,
// damaged, truncated or misdirected frames are refused and change nothing.
TEST_F(ProgramPaths, DownloadThenUploadRoundTripsAndForgedFramesAreRefused)
{
    // Both files exist before the daemon starts, so the downloads below have something to frame.
    root->writeFile(kWorkspaceFile, kWorkspaceXml);
    root->writeFile(kScriptASFile, kScriptAS);
    startDaemon();
    const std::string workspace = get(kDownloadWorkspace).body;
    const std::string scriptAS = get(kDownloadAS).body;
    // The sizes are asserted and not just expected: on a shorter body the substr() calls that
    // follow could throw std::out_of_range and hide the real failure.
    ASSERT_EQ(workspace.size(), 64 + kWorkspaceXml.size());
    // The digest covers the content alone, without the marker.
    EXPECT_EQ(workspace.substr(0, 32), md5(kWorkspaceXml));
    EXPECT_EQ(workspace.substr(64), kWorkspaceXml);
    ASSERT_EQ(scriptAS.size(), 64 + kScriptAS.size());
    EXPECT_EQ(scriptAS.substr(0, 32), md5(kScriptAS));
    EXPECT_NE(workspace.substr(32, 32), scriptAS.substr(32, 32)) << "one marker for both kinds";
    root->writeFile(kScriptFile, "(main)");
    // The main script and the AS script share one marker. It tells workspaces from scripts, but
    // not one script from the other.
    EXPECT_EQ(get(kDownloadScript).body.substr(32, 32), scriptAS.substr(32, 32));

    const std::string workspaceOk
        = veskEncry::base64Encode("Updated the visual programing file successfully");
    const std::string workspaceFailed
        = veskEncry::base64Encode("Couldn\xe2\x80\x99t not update the visual programing file");
    const std::string asOk = veskEncry::base64Encode("Updated the artificial intelligence file successfully");
    const std::string asFailed
        = veskEncry::base64Encode("Couldn not update the artificial intelligence file");

    // Accepted: any positive len, the files come back unchanged.
    root->writeFile(kWorkspaceFile, "<xml>other</xml>");
    // Both files are overwritten first; otherwise an upload that did nothing would look like a
    // perfect restore.
    root->writeFile(kScriptASFile, "(other)");
    CentralState::setText(*bus, 300, "m2m list");
    // The values 1 and 99999 both differ from the real length of the frame, and both are accepted.
    EXPECT_EQ(post(kUploadWorkspace, uploadBody(workspace, 1)).body, "");
    EXPECT_EQ(post(kUploadAS, uploadBody(scriptAS, 99999)).body, "");
    EXPECT_EQ(root->readFile(kWorkspaceFile), kWorkspaceXml);
    EXPECT_EQ(root->readFile(kScriptASFile), kScriptAS);
    // The two uploads together leave the M2M list empty and exactly one signal 15.
    EXPECT_EQ(CentralState::text(*bus, 300), "");
    EXPECT_EQ(handlerSignals(*bus), std::vector<std::string> { "signal 15" });
    EXPECT_EQ(pending(), (std::vector<std::string> { workspaceOk, asOk }));

    // Refused: the files keep what the round trip restored.
    std::string changed = workspace;
    // The last character, '>', is replaced, so length and marker stay right and the digest is what
    // gives the change away.
    changed.back() = 'X';
    std::string upperDigest = workspace;
    // Just the 32 digest characters are changed, as the marker must stay valid for this case to
    // test the digest. The cast to unsigned char is needed because toupper() is undefined for
    // negative values.
    for (size_t i = 0; i < 32; ++i)
        upperDigest[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upperDigest[i])));
    // Digest and marker are both right here, so the empty content itself is the reason for the
    // refusal. The "header only" case differs: it keeps the digest of the full text.
    const std::string emptyContent = md5("") + workspace.substr(32, 32);
    struct Refused {
        const char* name;
        const char* path;
        std::string body;
    };
    // Apart from "missing len", these are well-formed bodies with both members, so the refusals
    // come from checking the values and not from parsing. The two swapped frames are intact
    // downloads sent to the wrong path.
    const Refused refused[] = {
        { "len 0", kUploadWorkspace, uploadBody(workspace, 0) },
        { "negative len", kUploadWorkspace, uploadBody(workspace, -5) },
        { "content changed", kUploadWorkspace, uploadBody(changed, 1) },
        { "upper-case digest", kUploadWorkspace, uploadBody(upperDigest, 1) },
        { "truncated", kUploadWorkspace, uploadBody(workspace.substr(0, workspace.size() - 3), 1) },
        { "header only", kUploadWorkspace, uploadBody(workspace.substr(0, 64), 1) },
        { "empty content", kUploadWorkspace, uploadBody(emptyContent, 1) },
        { "script frame as workspace", kUploadWorkspace, uploadBody(scriptAS, 1) },
        { "workspace frame as script", kUploadAS, uploadBody(workspace, 1) },
        { "missing len", kUploadAS, nlohmann::json { { "data", scriptAS } }.dump() },
    };
    // Starts with the two success messages. The ten refusals bring the list to twelve entries,
    // which still fits in a history of twenty, so nothing may be missing from it at the end.
    std::vector<std::string> expected = pending();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(post(r.path, r.body).body, "");
        expected.push_back(r.path == std::string(kUploadAS) ? asFailed : workspaceFailed);
    }
    EXPECT_EQ(root->readFile(kWorkspaceFile), kWorkspaceXml);
    EXPECT_EQ(root->readFile(kScriptASFile), kScriptAS);
    // Still the single signal of the accepted upload: a refused one must not add another.
    EXPECT_EQ(handlerSignals(*bus), std::vector<std::string> { "signal 15" });
    // The pending list keeps the newest entries its item can hold; the
    // history keeps the last twenty.
    std::vector<std::string> history;
    // The comparison uses the history file, because the pending item may already have dropped its
    // oldest entries by now.
    for (const auto& element : nlohmann::json::parse(root->readFile("/opt/vesk/config/HistoricalData")))
        history.push_back(element.at("message").get<std::string>());
    EXPECT_EQ(history, expected);
}

// The capabilities are read until the file holds something, then kept.
TEST_F(ProgramPaths, CapabilitiesAreReadOnceTheyExist)
{
    startDaemon();
    // The empty result must not be kept; if it were, the file written next would stay unseen.
    EXPECT_EQ(get(kCapabilities).body, R"({ "capabilities": "" })");
    root->writeFile(kCapabilitiesFile, "blocks-1");
    EXPECT_EQ(get(kCapabilities).body, R"({ "capabilities": "blocks-1" })");
    root->writeFile(kCapabilitiesFile, "blocks-2");
    // The file has changed, yet the first content found is still served while the daemon runs.
    EXPECT_EQ(get(kCapabilities).body, R"({ "capabilities": "blocks-1" })");
}

// Without a text from the service the fallback text is pushed, as UTF-8.
TEST(UploadNotice, FallsBackToThePlainTextWhenTheServiceHasNone)
{
    // No daemon runs here: the handler is called directly with a fake client. Locals are destroyed
    // in reverse order, so the client outlives the handler that holds a pointer to it, and the
    // root outlives both.
    TestRoot root;
    FakeManagerClient client(6);
    UploadBlocklyHandler handler(&client);
    std::string reply;
    handler.handlePost("not a frame", reply);
    EXPECT_EQ(reply, "");
    std::vector<JsonVeskNotification::JsonVeskNotificationElement> list
        = nlohmann::json::parse(client.itemValue(852));
    ASSERT_EQ(list.size(), 1u);
    // The fallback is stored as plain UTF-8, whereas a text from the catalogue is stored in
    // Base64, as the second half shows. Whoever reads the list meets both forms.
    EXPECT_EQ(list[0].message, "Couldn\xe2\x80\x99t not update the visual programing file");
    EXPECT_EQ(list[0].timeOut, 10000);
    EXPECT_TRUE(list[0].autoCancel);
    EXPECT_FALSE(list[0].messageId.empty());

    // The same handler is used again, so the text has to be looked up anew for this failure; a
    // remembered fallback would fail the test. The new message goes to the end of the list.
    client.catalogue["TextId_notify_101"] = "Nicht aktualisiert";
    handler.handlePost("not a frame", reply);
    list = nlohmann::json::parse(client.itemValue(852));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].message, veskEncry::base64Encode("Nicht aktualisiert"));
}
