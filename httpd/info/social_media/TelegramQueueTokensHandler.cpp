/*
 * Fetches the pending users from the social media store and leaves the JSON text to
 * telegramTokenListReply.
 */
#include "httpd/info/social_media/TelegramQueueTokensHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "httpd/info/social_media/TelegramTokenListReply.h"

int TelegramQueueTokensHandler::handleGet(std::string& reply)
{
    std::vector<JsonTelegram::JsonTelegramToken> list;
    // After a failed read the list is emptied, so the reply is "[]" and not a partly filled list.
    if (_client->getSocialMediaInfoStore()->getTelegramPendingUserTokenList(list) != 0)
        list.clear();
    reply = telegramTokenListReply(list);
    return 0;
}
