#include "httpd/info/user/BodyFields.h"

#include "common/Logger.h"

#include <json-c/json.h>

std::map<std::string, std::string> readBodyFields(
    const std::string& body, const std::vector<std::string>& names)
{
    std::map<std::string, std::string> fields;
    json_tokener* tokener = json_tokener_new();
    json_object* object = tokener == nullptr
        ? nullptr
        : json_tokener_parse_ex(tokener, body.c_str(), static_cast<int>(body.size()));
    if (tokener != nullptr && json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(object);
        object = nullptr;
    }
    json_tokener_free(tokener);
    for (const std::string& name : names) {
        std::string& value = fields[name];
        json_object* member = nullptr;
        if (!json_object_is_type(object, json_type_object)
            || !json_object_object_get_ex(object, name.c_str(), &member) || member == nullptr) {
            VESK_LOG_INFO("[%s] field is NULL\n", name.c_str());
            continue;
        }
        const char* text = json_object_get_string(member);
        if (text == nullptr || *text == '\0') {
            VESK_LOG_INFO("[%s] field is empty\n", name.c_str());
            continue;
        }
        value = text;
    }
    json_object_put(object);
    return fields;
}
