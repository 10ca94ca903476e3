/*
 * Makes request and reply texts fit for the log by replacing secret values with "***". reply
 * parses the text, lets maskTree walk the tree in place and dumps the result, cut to a bounded
 * length.
 */
#include "restful/SecretMask.h"

#include "common/GeneralUtils.h"
#include "common/LogText.h"

#include <nlohmann/json.hpp>

namespace {

const size_t kMaxShown = 2048;

bool isSecretName(const std::string& name)
{
    static const char* const names[] = { "accessWebApiToken", "refreshWebApiToken", "nodeAccessToken",
        "userPassword", "password", "telegramToken", "nodeAccessTokenHash", "refreshTokenHash" };
    for (const char* secret : names)
        if (GeneralUtils::equalsIgnoreCase(name, secret))
            return true;
    return false;
}

void maskTree(nlohmann::json& node)
{
    if (node.is_array()) {
        for (auto& element : node)
            maskTree(element);
        return;
    }
    if (!node.is_object())
        return;
    // Handles name/value entries: {"name": "password", "value": "abc"} gets its value masked
    // though the key "value" itself is not a secret name.
    bool namedSecret = false;
    auto name = node.find("name");
    if (name != node.end() && name->is_string())
        namedSecret = isSecretName(name->get<std::string>());
    for (auto member = node.begin(); member != node.end(); ++member) {
        if (isSecretName(member.key()) || (namedSecret && member.key() == "value")) {
            // An empty string stays visible as unset; a number, null or whole object under a
            // secret name is replaced.
            if (!(member->is_string() && member->get<std::string>().empty()))
                *member = "***";
        } else {
            maskTree(*member);
        }
    }
}

} // namespace

std::string SecretMask::text(const std::string& secret)
{
    return secret.empty() ? std::string() : std::string("***");
}

std::string SecretMask::reply(const std::string& body)
{
    nlohmann::json tree = nlohmann::json::parse(body, nullptr, false);
    if (tree.is_discarded()) {
        if (body.size() <= kMaxShown)
            return LogText::escape(body);
        return LogText::escape(body.substr(0, kMaxShown)) + "...";
    }
    maskTree(tree);
    std::string shown = tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The cut comes after masking, because a shortened text would no longer parse and its members
    // couldn't be found.
    if (shown.size() > kMaxShown)
        shown = shown.substr(0, kMaxShown) + "...";
    return shown;
}
