/*
 * Splits one setup request into two independent halves, each acted on only if both of its values
 * are present. The Wi-Fi half goes to the client and the network store. The other half is rebuilt
 * as a Telegram registration and passed to TelegramRegistrar, the path TelegramRegisterHandler
 * also uses.
 */
#include "httpd/info/social_media/TelegramWiFiHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "httpd/info/social_media/TelegramRegistrar.h"
#include "records/JsonMap.h"
#include "records/JsonSetupRequest.h"

namespace {

const int kStationMode = 1;

} // namespace

int TelegramWiFiHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    // Only an empty body gives 1; a body that fails to parse is logged and gives 0.
    if (body.empty())
        return 1;
    JsonSetupRequest request;
    if (request.parse(body) != 0) {
        VESK_LOG_ERROR("telegramWiFi: the body is not the expected JSON\n");
        return 0;
    }
    const std::string ssid = request.getWifiSsid();
    const std::string passphrase = request.getWifipass();
    if (!ssid.empty() && !passphrase.empty()) {
        VESK_LOG_INFO("telegramWiFi: WifiSsid=[%s]\n", LogText::escape(ssid).c_str());
        _client->setWifi(ssid, passphrase);
        // This second copy is the one WiFiAddSsidHandler reads to tell whether a station network
        // was stored.
        _client->getNetWorkInfoStore()->setItem411(ssid, passphrase);
    }
    const std::string email = request.getEmail();
    const std::string token = request.getPass();
    if (!email.empty() && !token.empty()) {
        JsonMap registration;
        // The setup record has no Telegram fields of its own here: its password carries the token
        // and its email carries the user ID, so the registration's own email is left empty.
        registration.putString("telegramToken", token);
        registration.putString("userId", email);
        registration.putString("email", "");
        std::string text;
        registration.toJson(text);
        TelegramRegistrar::registerUser(_client, email, text);
        // Starts as 0, so a mode that could not be read counts as not being a station and the
        // signal is raised.
        int mode = 0;
        _client->getNetWorkInfoStore()->getNetworkMode(mode);
        if (mode != kStationMode)
            _client->signalWebServerUserChanged();
    }
    return 0;
}
