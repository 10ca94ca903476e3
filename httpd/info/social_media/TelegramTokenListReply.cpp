/*
 * Converts the list through nlohmann::json. Its dump throws on text that is not valid UTF-8, and
 * that becomes a logged error and an empty array.
 */
#include "httpd/info/social_media/TelegramTokenListReply.h"

#include "common/Logger.h"

#include <nlohmann/json.hpp>

std::string telegramTokenListReply(const std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    try {
        return nlohmann::json(list).dump();
    } catch (const nlohmann::json::exception& e) {
        VESK_LOG_ERROR("telegramTokenListReply: try catch %s\n", e.what());
        return "[]";
    }
}
