/*
 * Converts one notification to and from a JSON object, using the same five keys in both directions
 * so that a written element can be read back.
 */
#include "records/JsonVeskNotification.h"

#include "records/JsonNumbers.h"

namespace JsonVeskNotification {

void to_json(nlohmann::json& j, const JsonVeskNotificationElement& element)
{
    j = nlohmann::json { { "messageId", element.messageId }, { "message", element.message },
        { "timeOut", element.timeOut }, { "autoCancel", element.autoCancel },
        { "epochTime", element.epochTime } };
}

// Every key is required: at() throws when one is absent, and members assigned before the throw
// keep their new values.
void from_json(const nlohmann::json& j, JsonVeskNotificationElement& element)
{
    j.at("messageId").get_to(element.messageId);
    j.at("message").get_to(element.message);
    readInt64(j.at("timeOut"), element.timeOut);
    element.autoCancel = j.at("autoCancel").get<bool>();
    readInt64(j.at("epochTime"), element.epochTime);
}

} // namespace JsonVeskNotification
