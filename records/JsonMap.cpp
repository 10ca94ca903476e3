/*
 * Collects values in one map per type and writes them out as a single JSON object. Parsing goes
 * the other way into the string map alone, turning booleans and numbers into text. A parsed number
 * is therefore written by toJson as a JSON string.
 */
#include "records/JsonMap.h"

#include "common/GeneralUtils.h"
#include "records/JsonReaders.h"

#include <json-c/json.h>

JsonMap::~JsonMap()
{
    _lastInput.clear();
    _strings.clear();
    _ints.clear();
    _bools.clear();
    _doubles.clear();
}

void JsonMap::putString(const std::string& key, const std::string& value)
{
    _strings.emplace(key, value);
}

void JsonMap::putInt(const std::string& key, int value)
{
    _ints.emplace(key, value);
}

void JsonMap::putBool(const std::string& key, bool value)
{
    _bools.emplace(key, value);
}

void JsonMap::putDouble(const std::string& key, double value)
{
    _doubles.emplace(key, value);
}

// Replaces the whole string map, including what parse put there; the other three maps stay as they
// are.
void JsonMap::assignStrings(const std::map<std::string, std::string>& strings)
{
    _strings = strings;
}

int JsonMap::parse(const std::string& json)
{
    _lastInput = json;
    if (_lastInput.empty())
        return -1;
    json_object* root = json_tokener_parse(_lastInput.c_str());
    if (!root)
        return -1;
    if (json_object_is_type(root, json_type_object)) {
        json_object_object_foreach(root, key, value)
        {
            std::string text;
            switch (json_object_get_type(value)) {
            case json_type_boolean: {
                bool b = false;
                // The key is passed as both key and name, so the reader's equality test holds and
                // the value is copied.
                readJsonBool(value, key, key, b);
                text = b ? "true" : "false";
                break;
            }
            case json_type_double: {
                double d = 0;
                readJsonDouble(value, key, key, d);
                GeneralUtils::doubleToString(2, d, text);
                break;
            }
            case json_type_int: {
                int i = 0;
                readJsonInt(value, key, key, i);
                GeneralUtils::intToString(i, text);
                break;
            }
            case json_type_string:
                readJsonString(value, key, key, text);
                break;
            default:
                // Null, arrays and objects have no text here; this moves on to the next member,
                // skipping the emplace below.
                continue;
            }
            // A key already held from a put or an earlier parse keeps its old text.
            _strings.emplace(key, text);
        }
    }
    json_object_put(root);
    return 0;
}

int JsonMap::toJson(std::string& out) const
{
    out.clear();
    json_object* root = json_object_new_object();
    for (const auto& [key, value] : _strings)
        json_object_object_add(root, key.c_str(), json_object_new_string_len(value.c_str(), value.size()));
    // Adding a key again replaces its value, so later maps win: "a" put as the string "x" and as
    // the int 1 is written as {"a":1}.
    for (const auto& [key, value] : _ints)
        json_object_object_add(root, key.c_str(), json_object_new_int(value));
    for (const auto& [key, value] : _bools)
        json_object_object_add(root, key.c_str(), json_object_new_boolean(value));
    for (const auto& [key, value] : _doubles)
        json_object_object_add(root, key.c_str(), json_object_new_double(value));
    // The rendered text belongs to root, so it is copied before root is released.
    out = json_object_to_json_string(root);
    json_object_put(root);
    return 0;
}
