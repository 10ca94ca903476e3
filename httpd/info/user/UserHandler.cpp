/*
 * Serves the portal's user page. GET gathers values from several stores into one flat JSON object
 * in which every value is a string, with the email partly hidden and the passphrase replaced by a
 * mask. POST takes a setup request, checks all its values first and then writes up to three
 * groups: Wi-Fi pair, server address and account. A group with a missing value is skipped, and a
 * refused request returns -2.
 */
#include "httpd/info/user/UserHandler.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonMap.h"
#include "records/JsonSetupRequest.h"

#include <vector>

namespace {

const char kPassphraseMask[] = "****";

// The text split into UTF-8 characters (a stray byte counts as one).
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> list;
    // Each round takes at least one byte, so the loop ends even on malformed text.
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        // Bytes of the form 10xxxxxx continue a character: for the two bytes C3 A9 the second
        // matches, so both form one entry.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        list.push_back(text.substr(i, length));
        i += length;
    }
    return list;
}

// Values longer than 7 characters keep their first character; the next
// `hidden` characters become `stars`.
std::string mask(const std::string& text, size_t hidden, const std::string& stars)
{
    std::vector<std::string> list = characters(text);
    // Short values are returned unmasked; this also covers an empty text, for which list[0] below
    // would not exist.
    if (list.size() <= 7)
        return text;
    std::string masked = list[0] + stars;
    for (size_t i = 1 + hidden; i < list.size(); ++i)
        masked += list[i];
    return masked;
}

// A count of 3 with a limit of 10 gives "3/10".
std::string usage(int count, int limit)
{
    return std::to_string(count) + "/" + std::to_string(limit);
}

// Returns a text ID and not a word, so the portal chooses the wording.
const char* enabledTextId(bool enabled)
{
    return enabled ? "Text_id_user_025" : "Text_id_user_026";
}

} // namespace

UserHandler::UserHandler(DbusManagerClient* client)
    : _client(client)
{
}

int UserHandler::handleGet(std::string& reply)
{
    SocialMediaInfoStore* social = _client->getSocialMediaInfoStore();
    RestfulInfoStore* restful = _client->getRestfulInfoStore();
    JsonMap summary;

    bool remoteM2m = false;
    _client->getGpioInfoStore()->getRemoteM2m(remoteM2m);
    summary.putString("D2D", enabledTextId(remoteM2m));

    std::string email;
    // Fetched only because getUser returns both values; it is not put into the summary.
    std::string password;
    _client->getUserInfoStore()->getUser(email, password);
    summary.putString("Email", mask(email, 5, "******"));

    std::string text;
    restful->getQuorEndpointUrl01(text);
    summary.putString("Url", text);
    // The variable is reused, so it is cleared first; otherwise a getter that writes nothing would
    // show the previous member's value under this name.
    text.clear();
    social->getTelegramCurUrl(text);
    summary.putString("UrlBot", text);

    std::string ssid;
    std::string passphrase;
    _client->getWifi(ssid, passphrase);
    summary.putString("WifiSsid", ssid);
    // No character of the passphrase, not even its length: the portal only
    // learns whether one is stored.
    summary.putString("Wifipass", passphrase.empty() ? "" : kPassphraseMask);

    text.clear();
    restful->getDate712(text);
    summary.putString("deviceRegisteredDay", text);

    int status = 0;
    _client->getSystemInfoStore()->getDeviceStatus(status);
    summary.putString("deviceStatus", std::to_string(status));

    int count = 0;
    int limit = 0;
    social->getEmailCount(count);
    social->getMaxEmail(limit);
    summary.putString("totalEmail", usage(count, limit));
    social->getSMSCount(count);
    social->getMaxSMS(limit);
    summary.putString("totalSMS", usage(count, limit));
    social->getTelegramCount(count);
    social->getMaxTelegram(limit);
    summary.putString("totalTelegram", usage(count, limit));
    social->getWeatherCount(count);
    social->getMaxWeather(limit);
    summary.putString("totalWeather", usage(count, limit));

    text.clear();
    _client->getUserInfoStore()->getDisplayName(text);
    summary.putString("userName", text);
    int subscription = 0;
    _client->getUserInfoStore()->getSubType(subscription);
    summary.putString("userSubscriptionType", std::to_string(subscription));

    // Starts as 1, so a mode that is not written gives the second text ID, as does each value from
    // 1 up.
    int mode = 1;
    social->getVisualProgrammingMode(mode);
    summary.putString("visualPrograming", mode < 1 ? "Text_id_user_014" : "Text_id_user_015");
    bool webhook = false;
    social->getWebhook(webhook);
    summary.putString("webHook", enabledTextId(webhook));

    summary.toJson(reply);
    return 0;
}

int UserHandler::handlePost(const std::string& body, std::string& reply)
{
    // An empty body returns 0 with no reply and no change.
    if (body.empty())
        return 0;
    reply = makeReturnCodeResponse(kReturnCodeOk, "OK");
    JsonSetupRequest request;
    if (request.parse(body) != 0)
        return -2;
    const std::string ssid = request.getWifiSsid();
    const std::string passphrase = request.getWifipass();
    const std::string url = request.getUrl();
    const std::string email = request.getEmail();
    const std::string password = request.getPass();
    // All or nothing: a value the central service would refuse stops the
    // whole request before anything is written.
    for (const std::string* value : { &ssid, &passphrase, &url, &email })
        if (!fitsCentralItem(*value))
            return -2;
    // The password is measured against the limit for texts, not the one for items used above.
    if (!fitsCentralText(password))
        return -2;

    // Both halves are needed: a name without a passphrase, or the reverse, leaves the stored
    // network alone.
    if (!ssid.empty() && !passphrase.empty()) {
        _client->setWifi(ssid, passphrase);
        // Keeps the copy that WiFiAddSsidHandler reads, so the two writes belong together.
        _client->getNetWorkInfoStore()->setItem411(ssid, passphrase);
    }
    if (!url.empty()) {
        // The address is written as the default and as the current endpoint; GET shows the second
        // of them.
        _client->getRestfulInfoStore()->setQuorDefaultUrl(url);
        _client->getRestfulInfoStore()->setQuorEndpointUrl01(url);
    }
    if (!email.empty() && !password.empty()) {
        _client->getUserInfoStore()->setUser(email, password);
        // Read after the account is stored. Mode 1 is what WiFiStatusHandler reports as online; in
        // any other mode, or if none is written, the user change is signalled.
        int networkMode = 0;
        _client->getNetWorkInfoStore()->getNetworkMode(networkMode);
        if (networkMode != 1)
            _client->signalWebServerUserChanged();
    }
    return 0;
}
