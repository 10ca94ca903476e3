/*
 * Turns lists of entries into JSON text and back; the two list functions rely on nlohmann finding
 * to_json and from_json by argument type for each element.
 */
#include "socialmedia/JsonTelegramTransport.h"

namespace JsonTelegramTransport {

void to_json(nlohmann::json& j, const JsonTelegramTransport& entry)
{
    j = nlohmann::json { { "name", entry.name }, { "desc", entry.desc }, { "type", entry.type },
        { "value", entry.value } };
}

void from_json(const nlohmann::json& j, JsonTelegramTransport& entry)
{
    entry.name = j.at("name").get<std::string>();
    entry.desc = j.at("desc").get<std::string>();
    entry.type = j.at("type").get<std::string>();
    entry.value = j.at("value").get<std::string>();
}

std::string toJsonText(const std::vector<JsonTelegramTransport>& list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : list)
        array.push_back(entry);
    return array.dump();
}

void parseList(const std::string& text, std::vector<JsonTelegramTransport>& list)
{
    // Whatever can throw works on this local vector: a bad third element of five unwinds before
    // the swap touches the caller's list.
    std::vector<JsonTelegramTransport> read
        = nlohmann::json::parse(text).get<std::vector<JsonTelegramTransport>>();
    list.swap(read);
}

} // namespace JsonTelegramTransport
