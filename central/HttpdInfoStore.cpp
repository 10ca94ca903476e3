/*
 * Keeps the portal's on/off switches as numbered items behind the client, and the editor workspace
 * and scripts as files. Switches go through getFlag and setFlag, and some setters raise a signal
 * after the write. Files go through readFile and writeFile; the save helpers add the signalling,
 * so direct writes and imports of the same script have the same after-effects. Exports put a
 * digest and a kind marker before the content, and imports store nothing until unframe has checked
 * both.
 */
#include "central/HttpdInfoStore.h"

#include <cstdio>

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "common/FileUtils.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "records/JsonSizedData.h"

namespace {
const char* const kCapabilitiesFile = "/opt/vesk/config/blocklyCapabilities";
const char* const kWorkSpaceFile = "/opt/vesk/config/blocklyWorkSpace";
const char* const kScriptFile = "/opt/vesk/config/interpreterScript";
const char* const kScriptMLFile = "/opt/vesk/config/interpreterScriptML";
const char* const kScriptASFile = "/opt/vesk/config/interpreterScriptAS";

// Export frame: MD5 hex of the content, the kind marker, the content. The
// markers must never change: exported files are imported again later.
const char* const kWorkSpaceMarker = "5b1e7c2a9d3f46e08a4c17b2f90d6e35";
const char* const kScriptMarker = "c83f0a6d2e9b41758d0e6a3c1f47b92e";
// An MD5 in hex and each marker are 32 characters long, so content starts at offset 64. A marker
// of another length would break the fixed offsets used by unframe.
const size_t kFieldLength = 32;
const size_t kHeaderLength = 2 * kFieldLength;
}

// The client is not freed here and may be null: getFlag and setFlag then give -1, while the file
// methods still work and leave out the signals.
HttpdInfoStore::HttpdInfoStore(DbusManagerClient* client)
    : _client(client)
{
}

HttpdInfoStore::~HttpdInfoStore() = default;

int HttpdInfoStore::getFlag(int id, const char* key, bool& out, bool def)
{
    return _client ? _client->getBool(id, key, out, def) : -1;
}

int HttpdInfoStore::setFlag(int id, const char* key, bool value)
{
    return _client ? _client->setBool(id, key, value) : -1;
}

void HttpdInfoStore::clearM2MSensors()
{
    if (_client && _client->getGpioInfoStore())
        _client->getGpioInfoStore()->clearM2MSensors();
}

int HttpdInfoStore::getPortalHttpsEnabled(bool& out)
{
    return getFlag(102, "PortalHttpsEnabled", out, false);
}

int HttpdInfoStore::setPortalHttpsEnabled(bool enabled)
{
    // The signal follows the write, so a listener that reads the item finds the new value. It goes
    // out even for an unchanged value, and rc reports the write alone.
    int rc = setFlag(102, "PortalHttpsEnabled", enabled);
    if (_client)
        _client->signalPortalHttpsEnabled();
    return rc;
}

int HttpdInfoStore::getLoginPageEnabled(bool& out)
{
    return getFlag(103, "LoginPageEnabled", out, false);
}
int HttpdInfoStore::setLoginPageEnabled(bool enabled)
{
    return setFlag(103, "LoginPageEnabled", enabled);
}
int HttpdInfoStore::getOnlineEnabled(bool& out)
{
    return getFlag(104, "OnlineEnabled", out, true);
}
int HttpdInfoStore::setOnlineEnabled(bool enabled)
{
    return setFlag(104, "OnlineEnabled", enabled);
}
int HttpdInfoStore::getWebEnabled(bool& out)
{
    return getFlag(105, "WebEnabled", out, true);
}
int HttpdInfoStore::setWebEnabled(bool enabled)
{
    return setFlag(105, "WebEnabled", enabled);
}
int HttpdInfoStore::getWifiEnabled(bool& out)
{
    return getFlag(408, "WifiEnabled", out, true);
}
int HttpdInfoStore::setWifiEnabled(bool enabled)
{
    return setFlag(408, "WifiEnabled", enabled);
}
int HttpdInfoStore::getBlocklyEnabled(bool& out)
{
    return getFlag(800, "BlocklyEnabled", out, false);
}

// Acts on a change only: when the stored switch already matches, it returns 0 without clearing the
// sensor list, writing or signalling. Otherwise the list is emptied before the new state is
// announced.
int HttpdInfoStore::setBlocklyEnabled(bool enabled)
{
    bool current = false;
    getBlocklyEnabled(current);
    if (current == enabled)
        return 0;
    clearM2MSensors();
    int rc = setFlag(800, "BlocklyEnabled", enabled);
    if (_client)
        _client->signalBlocklyEnabled();
    return rc;
}

int HttpdInfoStore::getASEnabled(bool& out)
{
    return getFlag(810, "ASEnabled", out, false);
}

// Clears the remote sensor list before the comparison, so a call that repeats the current state
// still empties the list but writes and signals nothing.
int HttpdInfoStore::setASEnabled(bool enabled)
{
    clearM2MSensors();
    bool current = false;
    getASEnabled(current);
    if (current == enabled)
        return 0;
    int rc = setFlag(810, "ASEnabled", enabled);
    if (_client)
        _client->signalASEnabled();
    return rc;
}

int HttpdInfoStore::getMLEnabled(bool& out)
{
    return getFlag(811, "MLEnabled", out, false);
}

int HttpdInfoStore::setMLEnabled(bool enabled)
{
    bool current = false;
    getMLEnabled(current);
    if (current == enabled)
        return 0;
    int rc = setFlag(811, "MLEnabled", enabled);
    if (_client)
        _client->signalMLEnabled();
    return rc;
}

int HttpdInfoStore::getEMailEnabled(bool& out)
{
    return getFlag(850, "EMailEnabled", out, false);
}
int HttpdInfoStore::setEMailEnabled(bool enabled)
{
    return setFlag(850, "EMailEnabled", enabled);
}
int HttpdInfoStore::getSMSEnabled(bool& out)
{
    return getFlag(851, "SMSEnabled", out, false);
}
int HttpdInfoStore::setSMSEnabled(bool enabled)
{
    return setFlag(851, "SMSEnabled", enabled);
}

// Clears out first so that text from an earlier call cannot pass for the file's content. The
// result is 0 however the read went, so callers judge by out.
int HttpdInfoStore::readFile(const char* boardPath, std::string& out)
{
    out.clear();
    FileUtils::readToString(VeskEnvironment::path(boardPath).c_str(), out);
    return 0;
}

// False when the file was not replaced; the old content then stays.
bool HttpdInfoStore::writeFile(const char* boardPath, const std::string& content)
{
    const std::string path = VeskEnvironment::path(boardPath);
    FileUtils::createDirectories(path.substr(0, path.rfind('/')).c_str());
    return FileUtils::writeStringAtomic(path, content);
}

int HttpdInfoStore::readBlocklyCapabilities(std::string& out)
{
    return readFile(kCapabilitiesFile, out);
}
int HttpdInfoStore::writeBlocklyCapabilities(const std::string& content)
{
    writeFile(kCapabilitiesFile, content);
    return 0;
}
int HttpdInfoStore::readBlocklyWorkSpace(std::string& out)
{
    return readFile(kWorkSpaceFile, out);
}
int HttpdInfoStore::writeBlocklyWorkSpace(const std::string& content)
{
    return writeFile(kWorkSpaceFile, content) ? 0 : -1;
}
int HttpdInfoStore::readInterpreterScript(std::string& out)
{
    return readFile(kScriptFile, out);
}

int HttpdInfoStore::writeInterpreterScript(const std::string& content)
{
    // Returning here keeps the sensor list in step with the script that is still on disk.
    if (!writeFile(kScriptFile, content))
        return -1;
    clearM2MSensors();
    if (_client)
        _client->signalInterpreterScriptChanged();
    return 0;
}

int HttpdInfoStore::readInterpreterScriptML(std::string& out)
{
    return readFile(kScriptMLFile, out);
}

int HttpdInfoStore::writeInterpreterScriptML(const std::string& content)
{
    saveScriptML(content);
    return 0;
}

// Raises the signal whatever the write gave. The import passes the write's result on, while
// writeInterpreterScriptML returns 0 regardless.
bool HttpdInfoStore::saveScriptML(const std::string& content)
{
    bool written = writeFile(kScriptMLFile, content);
    if (_client)
        _client->signalInterpreterScriptMLChanged();
    return written;
}

int HttpdInfoStore::readInterpreterScriptAS(std::string& out)
{
    return readFile(kScriptASFile, out);
}

int HttpdInfoStore::writeInterpreterScriptAS(const std::string& content)
{
    saveScriptAS(content);
    return 0;
}

// Runs in the order write, clear, signal, so the list no longer holds the previous script's
// sensors when listeners are told.
bool HttpdInfoStore::saveScriptAS(const std::string& content)
{
    bool written = writeFile(kScriptASFile, content);
    clearM2MSensors();
    if (_client)
        _client->signalInterpreterScriptASChanged();
    return written;
}

int HttpdInfoStore::exportFile(const char* boardPath, const char* marker, std::string& out)
{
    std::string content;
    int rc = readFile(boardPath, content);
    out.clear();
    // An empty file gives an empty export, not a bare header, which unframe would refuse anyway.
    // Ten characters of content give a frame of 74.
    if (content.empty())
        return rc;
    veskEncry::md5Hex(content, out);
    out += marker;
    out += content;
    return rc;
}

int HttpdInfoStore::exportBlocklyWorkSpace(std::string& out)
{
    return exportFile(kWorkSpaceFile, kWorkSpaceMarker, out);
}
int HttpdInfoStore::exportInterpreterScript(std::string& out)
{
    return exportFile(kScriptFile, kScriptMarker, out);
}
int HttpdInfoStore::exportInterpreterScriptAS(std::string& out)
{
    return exportFile(kScriptASFile, kScriptMarker, out);
}

// Takes the frame out of a sized JSON body and sets content only when the checks pass. In a frame
// of 70 characters, 0 to 31 are the digest, 32 to 63 the marker and 64 to 69 the content, whose
// own digest must equal the first field.
bool HttpdInfoStore::unframe(const std::string& body, const char* marker, std::string& content)
{
    JsonSizedData sized;
    if (sized.parse(body) != 0)
        return false;
    const std::string data = sized.getData();
    // The size test has to come before the substr calls below, which throw when their start lies
    // beyond the end.
    if (sized.getLen() <= 0 || data.size() <= kHeaderLength)
        return false;
    std::string digest;
    veskEncry::md5Hex(data.substr(kHeaderLength), digest);
    if (digest != data.substr(0, kFieldLength) || data.compare(kFieldLength, kFieldLength, marker) != 0)
        return false;
    content = data.substr(kHeaderLength);
    return true;
}

bool HttpdInfoStore::importBlocklyWorkSpace(const std::string& body)
{
    std::string content;
    return unframe(body, kWorkSpaceMarker, content) && writeFile(kWorkSpaceFile, content);
}

// Both script exports use this marker, so either can be loaded here, while a workspace export is
// refused. A rejected body neither touches the file nor raises the signal.
bool HttpdInfoStore::importInterpreterScriptML(const std::string& body)
{
    std::string content;
    return unframe(body, kScriptMarker, content) && saveScriptML(content);
}

bool HttpdInfoStore::importInterpreterScriptAS(const std::string& body)
{
    std::string content;
    return unframe(body, kScriptMarker, content) && saveScriptAS(content);
}

// Puts back two switches only; the other switches and the files keep their state.
void HttpdInfoStore::resetToDefault()
{
    setPortalHttpsEnabled(false);
    setWifiEnabled(true);
}
