#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace JsonTelegram {

// One Telegram user of the hub.
class JsonTelegramToken {
public:
    virtual ~JsonTelegramToken() = default;

    std::string userId;
    std::string name;
    std::string role;
};

void to_json(nlohmann::json& j, const JsonTelegramToken& token);
void from_json(const nlohmann::json& j, JsonTelegramToken& token);

} // namespace JsonTelegram
