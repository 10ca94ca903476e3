/*
 * Holds one notification and declares its JSON conversions, which nlohmann::json finds by
 * argument-dependent lookup; they must therefore stay in the same namespace as the element type.
 */
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace JsonVeskNotification {

// One notification of the history.
class JsonVeskNotificationElement {
public:
    virtual ~JsonVeskNotificationElement() = default;

    std::string messageId;
    std::string message;
    int64_t timeOut = 0;
    bool autoCancel = false;
    int64_t epochTime = 0;
};

void to_json(nlohmann::json& j, const JsonVeskNotificationElement& element);
void from_json(const nlohmann::json& j, JsonVeskNotificationElement& element);

} // namespace JsonVeskNotification
