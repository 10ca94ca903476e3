/*
 * Reads and writes JSON for the records from their field tables. parse hands the root object to
 * matchMembers, which fills the fields and counts them. toJson runs the other way: tableOrder
 * gives the sequence, buildObject creates the json-c object, and finish renders and releases it.
 */
#include "records/JsonRecord.h"

#include "records/JsonReaders.h"

#include <json-c/json.h>

// A count of -1 marks a lenient record; parse tests for it.
JsonRecord::JsonRecord(Mode mode, std::vector<JsonField> fields)
    : _fields(std::move(fields))
    , _fieldCount(mode == Strict ? static_cast<int>(_fields.size()) : -1)
{
}

int JsonRecord::matchMembers(json_object* object)
{
    int count = 0;
    json_object_object_foreach(object, name, value)
    {
        json_type type = json_object_get_type(value);
        // The loop does not stop at a match, so two fields sharing a key are both filled and
        // counted.
        for (JsonField& f : _fields) {
            if (f.key != name)
                continue;
            // Types must fit exactly: the string "5" for an Int field is neither stored nor
            // counted.
            if (f.type == JsonField::Text && type == json_type_string) {
                readJsonString(value, f.key, name, f.text);
                count++;
            } else if (f.type == JsonField::Text && type == json_type_null) {
                // A null text counts as present but leaves the former text in place.
                count++;
            } else if (f.type == JsonField::Int && type == json_type_int) {
                readJsonInt(value, f.key, name, f.number);
                count++;
            } else if (f.type == JsonField::Bool && type == json_type_boolean) {
                readJsonBool(value, f.key, name, f.flag);
                count++;
            }
        }
    }
    return count;
}

int JsonRecord::parse(const std::string& json)
{
    _lastInput = json;
    json_object* root = _lastInput.empty() ? nullptr : json_tokener_parse(_lastInput.c_str());
    // No field has been touched at this point, so a lenient record answers 0 with its former
    // values.
    if (!root)
        return _fieldCount < 0 ? 0 : -1;
    int count = 0;
    if (json_object_is_type(root, json_type_object))
        count = matchMembers(root);
    json_object_put(root);
    if (_fieldCount < 0)
        return 0;
    // With two fields and one match, count is 1 and the answer is -2, yet the matched field keeps
    // its new value. Unknown members do not matter.
    return count == _fieldCount ? 0 : -2;
}

json_object* JsonRecord::buildObject(const std::vector<size_t>& order) const
{
    json_object* object = json_object_new_object();
    for (size_t index : order) {
        const JsonField& f = _fields[index];
        json_object* value = nullptr;
        switch (f.type) {
        case JsonField::Text:
            value = json_object_new_string_len(f.text.c_str(), static_cast<int>(f.text.size()));
            break;
        case JsonField::Int:
            value = json_object_new_int(f.number);
            break;
        case JsonField::Bool:
            value = json_object_new_boolean(f.flag);
            break;
        }
        // The object takes ownership of the value. If two fields share a key, the later one
        // replaces the earlier.
        json_object_object_add(object, f.key.c_str(), value);
    }
    return object;
}

std::vector<size_t> JsonRecord::tableOrder() const
{
    std::vector<size_t> order(_fields.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    return order;
}

int JsonRecord::finish(json_object* object, std::string& out)
{
    // The text lives inside the object, so it is copied before the release below; the caller must
    // not use the object afterwards.
    _lastOutput = json_object_to_json_string(object);
    out = _lastOutput;
    json_object_put(object);
    return 0;
}

int JsonRecord::toJson(std::string& out)
{
    return finish(buildObject(tableOrder()), out);
}
