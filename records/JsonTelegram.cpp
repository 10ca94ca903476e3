/*
 * Converts a Telegram user to and from nlohmann JSON.
 */
#include "records/JsonTelegram.h"

namespace JsonTelegram {

void to_json(nlohmann::json& j, const JsonTelegramToken& token)
{
    j = nlohmann::json { { "userId", token.userId }, { "name", token.name }, { "role", token.role } };
}

void from_json(const nlohmann::json& j, JsonTelegramToken& token)
{
    // A missing member or one that is not a string throws, leaving later fields unchanged.
    j.at("userId").get_to(token.userId);
    j.at("name").get_to(token.name);
    j.at("role").get_to(token.role);
}

} // namespace JsonTelegram
