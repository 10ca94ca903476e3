/*
 * Converts a button entry to and from JSON; nlohmann::json finds both functions by
 * argument-dependent lookup, so they have to stay in the button's namespace.
 */
#include "records/JsonHttpd.h"

#include "records/JsonNumbers.h"

namespace JsonHttpd {

void to_json(nlohmann::json& j, const JsonHttpdButton& button)
{
    j = nlohmann::json { { "type", button.type }, { "text", button.text }, { "group", button.group },
        { "id", button.id }, { "value", button.value } };
}

// A missing member makes at() throw, with the members read before it already assigned.
void from_json(const nlohmann::json& j, JsonHttpdButton& button)
{
    j.at("type").get_to(button.type);
    j.at("text").get_to(button.text);
    readInt64(j.at("group"), button.group);
    readInt64(j.at("id"), button.id);
    j.at("value").get_to(button.value);
}

} // namespace JsonHttpd
