/*
 * Fetches the registered users from the social media store and leaves the JSON text to
 * telegramTokenListReply.
 */
#include "httpd/info/social_media/TelegramTotalTokensHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "httpd/info/social_media/TelegramTokenListReply.h"

int TelegramTotalTokensHandler::handleGet(std::string& reply)
{
    std::vector<JsonTelegram::JsonTelegramToken> list;
    // A failed read is answered like an empty list, so the client gets "[]" and no partial data.
    if (_client->getSocialMediaInfoStore()->getTelegramUserTokenList(list) != 0)
        list.clear();
    reply = telegramTokenListReply(list);
    return 0;
}
