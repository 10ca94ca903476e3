/*
 * Takes the user ID from the body, stores it as a removal request and then signals the bridge.
 * Every path returns 0 and leaves the reply alone, so a failure shows only in the log.
 */
#include "httpd/info/social_media/TelegramUnregisterHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonString.h"

int TelegramUnregisterHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    if (body.empty())
        return 0;
    JsonString request;
    // The key has to be set before parse, as it names the member that getString later returns.
    request.setStringKey("userId");
    if (request.parse(body) != 0) {
        VESK_LOG_ERROR("Can't parse token\n");
        return 0;
    }
    const std::string userId = request.getString();
    // An empty ID stops here, so no removal is stored and the bridge is not woken.
    if (userId.empty()) {
        VESK_LOG_INFO("No tokenptr\n");
        return 0;
    }
    VESK_LOG_INFO("userID=[%s]\n", LogText::escape(userId).c_str());
    // The bridge is woken only for a request that was stored.
    if (_client->getSocialMediaInfoStore()->setTelegramTokenUnregister(userId) != 0) {
        VESK_LOG_ERROR("telegramUnregister: the request could not be stored\n");
        return 0;
    }
    _client->signalRequestTelegramUnregister();
    return 0;
}
