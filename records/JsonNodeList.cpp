/*
 * Reads the cloud's node list reply into a map from node ID to name plus the return code and its
 * name. A member counts when both its key and its JSON type fit.
 */
#include "records/JsonNodeList.h"

#include "records/JsonReaders.h"

#include <json-c/json.h>

namespace {

std::string memberText(json_object* object, const char* name)
{
    // The member is borrowed from the object and is not released here. A missing or null one gives
    // "", a number its digits.
    json_object* member = json_object_object_get(object, name);
    const char* text = member ? json_object_get_string(member) : nullptr;
    return text ? text : "";
}

} // namespace

int JsonNodeList::parse(const std::string& json)
{
    if (json.empty())
        return -1;
    // Empty input returns before this and keeps the old nodes. The return code and its name are
    // not reset.
    _nodes.clear();
    json_object* root = json_tokener_parse(json.c_str());
    if (!root)
        return -1;
    if (!json_object_is_type(root, json_type_object) || json_object_object_length(root) == 0) {
        json_object_put(root);
        return -1;
    }
    int count = 0;
    json_object_object_foreach(root, name, value)
    {
        json_type type = json_object_get_type(value);
        std::string key = name;
        if (key == "nodesList" && type == json_type_array) {
            count++;
            size_t length = json_object_array_length(value);
            for (size_t i = 0; i < length; i++) {
                json_object* node = json_object_array_get_idx(value, i);
                // The first node with a given ID wins; later duplicates are dropped.
                if (json_object_is_type(node, json_type_object))
                    _nodes.emplace(memberText(node, "nodeID"), memberText(node, "nodeName"));
            }
        } else if (key == "returnCodeName" && type == json_type_string) {
            count++;
            readJsonString(value, key, name, _returnCodeName);
        } else if (key == "returnCode" && type == json_type_int) {
            count++;
            readJsonInt(value, key, name, _returnCode);
        }
    }
    json_object_put(root);
    // A reply without returnCodeName reaches 2 and gives -1, though its nodes are already stored.
    return count == 3 ? 0 : -1;
}
