/*
 * Converts a "configs" reply into Config entries and looks up the return code among them.
 */
#include "restful/JsonRestfulRegister.h"

#include "common/GeneralUtils.h"
#include "restful/VeskHttpBase.h"

#include <nlohmann/json.hpp>

namespace JsonRestfulRegister {

// nlohmann finds this function by argument-dependent lookup, so it must stay in the namespace of
// Config.
void from_json(const nlohmann::json& node, Config& config)
{
    node.at("name").get_to(config.name);
    node.at("desc").get_to(config.desc);
    node.at("type").get_to(config.type);
    node.at("value").get_to(config.value);
}

void JsonRegisterResp::parse(const std::string& text)
{
    nlohmann::json tree = nlohmann::json::parse(text);
    const nlohmann::json& list = tree.at("configs");
    if (!list.is_array())
        throw std::runtime_error("configs is not an array");
    // Assigned only after the whole list has converted, so a throw leaves configs as it was.
    configs = list.get<std::vector<Config>>();
}

// The first match decides and later duplicates are ignored; code is left untouched on false.
bool findReturnCode(const std::vector<Config>& configs, int& code)
{
    for (const auto& config : configs) {
        if (GeneralUtils::equalsIgnoreCase(config.name, "returnCode")) {
            code = RestfulReply::toInt(config.value, -1);
            return true;
        }
    }
    return false;
}

} // namespace JsonRestfulRegister
