/*
 * Copies json-c values into C++ variables for the record classes, and fetches a single member
 * straight from JSON text. The four readers leave the out-variable alone when key and name differ,
 * and return 0 either way.
 */
#include "records/JsonReaders.h"

#include <cstring>
#include <json-c/json.h>

int readJsonString(json_object* value, const std::string& key, const std::string& name, std::string& out)
{
    if (key == name) {
        const char* text = json_object_get_string(value);
        // The text is measured with strlen, so it ends at the first zero byte.
        out.assign(text ? text : "", text ? strlen(text) : 0);
    }
    return 0;
}

int readJsonInt(json_object* value, const std::string& key, const std::string& name, int& out)
{
    if (key == name)
        out = json_object_get_int(value);
    return 0;
}

int readJsonDouble(json_object* value, const std::string& key, const std::string& name, double& out)
{
    if (key == name)
        out = json_object_get_double(value);
    return 0;
}

int readJsonBool(json_object* value, const std::string& key, const std::string& name, bool& out)
{
    if (key == name)
        out = json_object_get_boolean(value) != 0;
    return 0;
}

std::string getJsonStringMember(const std::string& json, const std::string& name)
{
    json_object* root = json_tokener_parse(json.c_str());
    if (!root)
        return "";
    std::string result;
    if (json_object_is_type(root, json_type_object)) {
        // The member is borrowed from root; releasing root below releases it too.
        json_object* member = json_object_object_get(root, name.c_str());
        if (member) {
            // Other types are rendered as JSON text: asking {"a":7} for "a" gives "7".
            const char* text = json_object_get_string(member);
            if (text)
                result = text;
        }
    }
    json_object_put(root);
    return result;
}
