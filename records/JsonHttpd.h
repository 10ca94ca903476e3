/*
 * Holds a button entry as plain data and declares its JSON conversions in the same namespace,
 * where nlohmann::json looks for them when an entry is assigned or read.
 */
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace JsonHttpd {

// One entry of the physical-button list.
class JsonHttpdButton {
public:
    virtual ~JsonHttpdButton() = default;

    std::string type;
    std::string text;
    int64_t group = 0;
    int64_t id = 0;
    std::vector<std::string> value;
};

void to_json(nlohmann::json& j, const JsonHttpdButton& button);
void from_json(const nlohmann::json& j, JsonHttpdButton& button);

} // namespace JsonHttpd
