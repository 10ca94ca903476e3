/*
 * Reads and writes network settings as numbered items behind the client, and keeps the scanned
 * networks as one JSON text. Most single reads pass through getValue. Several getters fill an item
 * found empty with a default and store it, so a getter can write. They do so only after a read
 * that returned 0, which also proves that the client is not null.
 */
#include "central/NetWorkInfoStore.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "platform/hubbus/ManagerLimits.h"
#include "records/JsonMap.h"

namespace {
const int kItemInterface = 400;
const int kItemBaseName = 401;
const int kItemPrivateIp4 = 402;
const int kItemPublicIp4 = 403;
const int kItemSsid = 405;
const int kItemTetherPassword = 406;
const int kItemNetworkMode = 407;
const int kItemWifiCredentials = 409;
const int kItemTetherSsid = 410;
const int kItem411 = 411;
// Factory hotspot passphrase used while item 406 is empty.
const int kItemTetherDefaultPassword = 412;
const int kItemMulticast = 825;
const int kTextSsidList = 1;

const char* const kLocalDomain = "vesk.hub";
const char* const kFactoryTetherPassword = "73915046";
const size_t kMinTetherPassword = 8;
}

NetWorkInfoStore::NetWorkInfoStore(DbusManagerClient* client)
    : _client(client)
{
}

NetWorkInfoStore::~NetWorkInfoStore() = default;

// The item's key lands in the member _key, which the next read overwrites; callers here need the
// value alone.
int NetWorkInfoStore::getValue(int id, std::string& out)
{
    if (!_client)
        return -1;
    return _client->getItem(id, _key, out);
}

int NetWorkInfoStore::getInterfaceName(std::string& out)
{
    int rc = getValue(kItemInterface, out);
    // Only an item that was read and found blank gets the default. After a failed read a name may
    // still be stored, so nothing is written.
    if (rc == 0 && out.empty()) {
        out = "wlan0";
        _client->setItem(kItemInterface, "wlan", out);
    }
    return rc;
}

int NetWorkInfoStore::getItem401(std::string& out)
{
    return getValue(kItemBaseName, out);
}

int NetWorkInfoStore::setPrivateIp4(const std::string& ip)
{
    return _client ? _client->setItem(kItemPrivateIp4, "privateIp4", ip) : -1;
}

int NetWorkInfoStore::getPrivateIp4(std::string& out)
{
    return getValue(kItemPrivateIp4, out);
}

int NetWorkInfoStore::setPublicIp4(const std::string& ip)
{
    return _client ? _client->setItem(kItemPublicIp4, "publicIp4", ip) : -1;
}

int NetWorkInfoStore::getPublicIp4(std::string& out)
{
    return getValue(kItemPublicIp4, out);
}

int NetWorkInfoStore::setSsid(const std::string& ssid)
{
    return _client ? _client->setItem(kItemSsid, "ssid", ssid) : -1;
}

int NetWorkInfoStore::getSsid(std::string& out)
{
    return getValue(kItemSsid, out);
}

// Counts bytes, not characters: 7 are refused and 8 accepted, up to what one item may hold.
bool NetWorkInfoStore::acceptsTetherPassword(const std::string& passphrase)
{
    return passphrase.size() >= kMinTetherPassword && passphrase.size() <= ManagerLimits::maxItemLength;
}

bool NetWorkInfoStore::acceptsTetherSsid(const std::string& ssid)
{
    return !ssid.empty() && ssid.size() <= ManagerLimits::maxItemLength;
}

int NetWorkInfoStore::setTetherPassword(const std::string& passphrase)
{
    if (passphrase.size() < kMinTetherPassword)
        return -2;
    return _client ? _client->setItem(kItemTetherPassword, "TetherModePassword", passphrase) : -1;
}

int NetWorkInfoStore::getTetherDefaultPassword(std::string& out)
{
    int rc = getValue(kItemTetherDefaultPassword, out);
    if (rc == 0 && out.empty()) {
        out = kFactoryTetherPassword;
        _client->setItem(kItemTetherDefaultPassword, "tetherDefaultPasswd", out);
    }
    return rc;
}

// Falls back in steps: item 406, then the default from item 412, then the built-in constant. The
// outcome is stored in item 406, so from then on a change to item 412 no longer shows here.
int NetWorkInfoStore::getTetherPassword(std::string& out)
{
    int rc = getValue(kItemTetherPassword, out);
    if (rc == 0 && out.empty()) {
        if (getTetherDefaultPassword(out) != 0 || out.empty())
            out = kFactoryTetherPassword;
        _client->setItem(kItemTetherPassword, "tetherPasswd", out);
    }
    return rc;
}

int NetWorkInfoStore::setNetworkMode(int mode)
{
    return _client ? _client->setInt(kItemNetworkMode, "NetworkMode", mode) : -1;
}

// Sets out to 0 before the read, so a failed read leaves mode 0 and not the caller's old value. An
// empty item is stored as 0 for later reads.
int NetWorkInfoStore::getNetworkMode(int& out)
{
    std::string value;
    out = 0;
    int rc = getValue(kItemNetworkMode, value);
    if (rc != 0)
        return rc;
    if (value.empty())
        _client->setInt(kItemNetworkMode, "NetworkMode", 0);
    else
        GeneralUtils::stringToInt(value, out);
    return rc;
}

// The network name takes the item's key and the passphrase its value, so the pair changes together
// in one write.
int NetWorkInfoStore::setWifiCredentials(const std::string& ssid, const std::string& passphrase)
{
    return _client ? _client->setItem(kItemWifiCredentials, ssid, passphrase) : -1;
}

int NetWorkInfoStore::getWifiCredentials(std::string& ssid, std::string& passphrase)
{
    return _client ? _client->getItem(kItemWifiCredentials, ssid, passphrase) : -1;
}

int NetWorkInfoStore::setTetherSsid(const std::string& ssid)
{
    if (ssid.empty())
        return -2;
    return _client ? _client->setItem(kItemTetherSsid, "tetherSSID", ssid) : -1;
}

// Builds the name on first use from item 401, an underscore and the device type: "hub" and "T1"
// give "hub_T1", and a type that cannot be read gives "hub_". The result is stored, so later
// changes to either part do not alter it.
int NetWorkInfoStore::getTetherSsid(std::string& out)
{
    int rc = getValue(kItemTetherSsid, out);
    if (rc != 0 || !out.empty())
        return rc;
    std::string baseName;
    getItem401(baseName);
    std::string typeName;
    SystemInfoStore* system = _client->getSystemInfoStore();
    if (system && system->getDeviceTypeName(typeName) != 0)
        typeName.clear();
    out = baseName + "_" + typeName;
    _client->setItem(kItemTetherSsid, "tetherSSID", out);
    return rc;
}

int NetWorkInfoStore::setItem411(const std::string& key, const std::string& value)
{
    return _client ? _client->setItem(kItem411, key, value) : -1;
}

int NetWorkInfoStore::getItem411(std::string& key, std::string& value)
{
    return _client ? _client->getItem(kItem411, key, value) : -1;
}

int NetWorkInfoStore::setMulticastEnabled(bool enabled)
{
    return _client ? _client->setBool(kItemMulticast, "MulticastEnabled", enabled) : -1;
}

int NetWorkInfoStore::getMulticastEnabled(bool& out)
{
    return _client ? _client->getBool(kItemMulticast, "MulticastEnabled", out, true) : -1;
}

// Replaces the whole list with one JSON text. An empty scan is refused with -1, so the list stored
// before stays in place.
int NetWorkInfoStore::setSsidList(const std::map<std::string, std::string>& ssids)
{
    if (ssids.empty()) {
        VESK_LOG_INFO("BAD No ssids found.\n");
        return -1;
    }
    if (!_client)
        return -1;
    JsonMap map;
    map.assignStrings(ssids);
    std::string text;
    map.toJson(text);
    _client->setText(kTextSsidList, text, static_cast<int>(text.size()));
    VESK_LOG_INFO("iText=[%s]\n", LogText::escape(text).c_str());
    return 0;
}

// Without a client the text stays empty, yet the code is still 0, so callers have to look at out
// itself.
int NetWorkInfoStore::getSsidList(std::map<std::string, std::string>& out)
{
    std::string text;
    int length = 0;
    if (_client)
        _client->getText(kTextSsidList, text, length);
    VESK_LOG_INFO("oText=[%s]\n", LogText::escape(text).c_str());
    JsonMap map;
    map.parse(text);
    out = map.getStrings();
    return 0;
}

// Digests the public address, network name and passphrase, joined in that order, so a change in
// one of them shows as a different value. An unknown public address gives an empty string; that
// check also stops a call without a client before it reaches getWifi.
std::string NetWorkInfoStore::getNetworkFingerprint()
{
    std::string publicIp;
    if (getPublicIp4(publicIp) != 0 || publicIp.empty())
        return "";
    std::string ssid;
    std::string passphrase;
    _client->getWifi(ssid, passphrase);
    std::string digest;
    veskEncry::md5Hex(publicIp + ssid + passphrase, digest);
    return digest;
}

void NetWorkInfoStore::getLocalDomain(std::string& out)
{
    out = kLocalDomain;
}
