/*
 * Parses a catalogue with json-c and stores its texts as wide strings, converting from UTF-8 on
 * the way.
 */
#include "records/JsonLanguage.h"

#include "common/GeneralUtils.h"

#include <json-c/json.h>
#include <memory>
#include <stdexcept>

int JsonLanguage::parse(const char* json, std::map<std::string, std::wstring>& texts)
{
    texts.clear();
    // A null pointer is handled like unparsable text: -1, with the map already emptied.
    json_object* root = json ? json_tokener_parse(json) : nullptr;
    if (!root)
        return -1;
    // Released however the loop ends.
    std::unique_ptr<json_object, int (*)(json_object*)> owner(root, json_object_put);
    if (json_object_is_type(root, json_type_object)) {
        json_object_object_foreach(root, key, value)
        {
            // Members of another type are skipped without changing the result, and a root that is
            // not an object gives 0 with an empty map.
            if (!json_object_is_type(value, json_type_string))
                continue;
            try {
                texts.emplace(key, GeneralUtils::utf8ToWstring(json_object_get_string(value)));
            } catch (const std::range_error&) {
                // A catalogue with invalid UTF-8 is refused; what was read stays.
                return -1;
            }
        }
    }
    return 0;
}
