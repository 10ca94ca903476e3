#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace JsonTelegramTransport {

// One named and typed entry of the bodies exchanged with the bridge service.
class JsonTelegramTransport {
public:
    virtual ~JsonTelegramTransport() = default;

    std::string name;
    std::string desc;
    std::string type;
    std::string value;
};

void to_json(nlohmann::json& j, const JsonTelegramTransport& entry);
// Needs an object with the four keys, each a string; throws the library's
// errors otherwise.
void from_json(const nlohmann::json& j, JsonTelegramTransport& entry);

// Compact JSON array of the entries; throws on text that is not UTF-8.
std::string toJsonText(const std::vector<JsonTelegramTransport>& list);
// Reads a JSON array of entries; list is replaced only when every element
// was read, otherwise the library's error is thrown and list stays.
void parseList(const std::string& text, std::vector<JsonTelegramTransport>& list);

} // namespace JsonTelegramTransport
