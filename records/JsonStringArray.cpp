/*
 * Moves a list of texts between a public vector and a JSON array. parse adds to what the vector
 * already holds, so a caller wanting a fresh list clears it first.
 */
#include "records/JsonStringArray.h"

#include <algorithm>
#include <json-c/json.h>

int JsonStringArray::parse(const std::string& json)
{
    json_object* root = json_tokener_parse(json.c_str());
    if (!root)
        return 0;
    // Any other root is ignored, leaving the list unchanged.
    if (json_object_is_type(root, json_type_array)) {
        size_t length = json_object_array_length(root);
        for (size_t i = 0; i < length; i++) {
            json_object* element = json_object_array_get_idx(root, i);
            if (!json_object_is_type(element, json_type_string))
                continue;
            std::string text = json_object_get_string(element);
            if (!text.empty())
                strings.push_back(text);
        }
    }
    json_object_put(root);
    return 0;
}

std::string JsonStringArray::toJson() const
{
    json_object* array = json_object_new_array();
    for (const std::string& text : strings) {
        // Needed because addUnique and direct access to the vector can store an empty text.
        if (!text.empty())
            json_object_array_add(
                array, json_object_new_string_len(text.c_str(), static_cast<int>(text.size())));
    }
    std::string result = json_object_to_json_string(array);
    json_object_put(array);
    return result;
}

void JsonStringArray::addUnique(const std::string& text)
{
    // Compares with the whole list, but duplicates that parse appended stay.
    if (std::find(strings.begin(), strings.end(), text) == strings.end())
        strings.push_back(text);
}

void JsonStringArray::remove(const std::string& text)
{
    auto it = std::find(strings.begin(), strings.end(), text);
    // Erases the first match alone: removing "a" from a, b, a leaves b, a.
    if (it != strings.end())
        strings.erase(it);
}
