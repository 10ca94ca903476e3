/*
 * Builds and searches lists of name, desc, type and value objects, the form in which the tests
 * both script the service's replies and look into recorded requests.
 */
#ifndef VESK_TESTS_SOCIALMEDIA_BRIDGEENTRIES_H
#define VESK_TESTS_SOCIALMEDIA_BRIDGEENTRIES_H

#include "TelegramMock.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Entries of the bridge's bodies as the Telegram mock recorded them.
namespace BridgeEntries {

inline nlohmann::json entry(const std::string& name, const std::string& type, const std::string& value)
{
    return { { "name", name }, { "desc", "" }, { "type", type }, { "value", value } };
}

// The entries of a recorded request body.
inline nlohmann::json entries(const nlohmann::json& record)
{
    // With exceptions off, an empty or broken body parses to a discarded value, which is no array,
    // so callers get an empty list.
    nlohmann::json list = nlohmann::json::parse(record.value("body", ""), nullptr, false);
    return list.is_array() ? list : nlohmann::json::array();
}

// The pointer leads into the list passed in, so it must not outlive that list.
inline const nlohmann::json* findEntry(const nlohmann::json& list, const std::string& name)
{
    for (const nlohmann::json& e : list)
        if (e.value("name", "") == name)
            return &e;
    return nullptr;
}

inline bool noProblems(const std::vector<nlohmann::json>& records)
{
    for (const nlohmann::json& record : records)
        if (!record["problems"].empty())
            return false;
    return true;
}

} // namespace BridgeEntries

#endif
