/*
 * Moves the hotspot's name and passphrase between the network store and a JSON record. GET fills
 * the record from the store. POST parses the same record, checks both the raw body and the two
 * values, then writes the passphrase followed by the name. Apart from an empty body, the outcome
 * is told by the reply text and not by the return value.
 */
#include "httpd/info/network/NetworkHotspotHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonHotspotCredentials.h"

namespace {

const char kFailed[] = "{ \"error\": 500 }";
const char kMasked[] = "********";

} // namespace

int NetworkHotspotHandler::handleGet(std::string& reply)
{
    NetWorkInfoStore* store = _client->getNetWorkInfoStore();
    std::string passphrase;
    std::string ssid;
    store->getTetherPassword(passphrase);
    store->getTetherSsid(ssid);
    JsonHotspotCredentials credentials;
    credentials.setHotspotPassword(passphrase);
    credentials.setHotspotSSID(ssid);
    credentials.toJson(reply);
    return 0;
}

int NetworkHotspotHandler::handlePost(const std::string& body, std::string& reply)
{
    // The one case that returns -1; it leaves the reply as it was.
    if (body.empty()) {
        VESK_LOG_INFO("hotspot: empty body\n");
        return -1;
    }
    JsonHotspotCredentials credentials;
    // The result is not tested here: hasTextMembers below reads the raw body again and turns away
    // one that is not a JSON object holding both members.
    credentials.parse(body);
    const std::string passphrase = credentials.getHotspotPassword();
    const std::string ssid = credentials.getHotspotSSID();
    VESK_LOG_INFO("hotspot: HotspotSSID=[%s] HotspotPassword=[%s]\n", LogText::escape(ssid).c_str(),
        passphrase.empty() ? "" : kMasked);

    // The pair is stored whole or not at all: a refused value leaves both
    // items as they were.
    if (!hasTextMembers(body, { "HotspotPassword", "HotspotSSID" }) || !fitsCentralItem(passphrase)
        || !fitsCentralItem(ssid) || !NetWorkInfoStore::acceptsTetherPassword(passphrase)
        || !NetWorkInfoStore::acceptsTetherSsid(ssid)) {
        VESK_LOG_ERROR("hotspot: name or passphrase refused\n");
        reply = kFailed;
        return 0;
    }
    NetWorkInfoStore* store = _client->getNetWorkInfoStore();
    int passphraseResult = store->setTetherPassword(passphrase);
    // The name is tried only once the passphrase was accepted; otherwise -1 stands for it and the
    // reply becomes the error text.
    int ssidResult = passphraseResult == 0 ? store->setTetherSsid(ssid) : -1;
    reply = passphraseResult == 0 && ssidResult == 0 ? "OK" : kFailed;
    return 0;
}
