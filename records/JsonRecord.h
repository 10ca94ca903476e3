/*
 * Provides the base class and macros from which the record headers are built. A derived class
 * passes its table of fields to the constructor and then declares one accessor macro per field,
 * giving the field's position in that table. parse and toJson work on the table alone, so a record
 * needs no parsing code of its own. Values and keys live in the table, and the accessors read and
 * change them there.
 */
#pragma once

#include <string>
#include <vector>

// Declared here so that users of the records do not need the json-c header.
struct json_object;

// One named field of a json-c record: a text, a 32-bit integer or a boolean.
struct JsonField {
    // Selects which of text, number and flag carries the value; reading and writing use that one
    // and ignore the other two.
    enum Type { Text, Int, Bool };

    Type type;
    // The key is looked up at each parse and toJson, so changing it through a set...Key accessor
    // affects both directions from then on.
    std::string key;
    std::string text;
    int number = 0;
    bool flag = false;

    static JsonField textField(const char* key) { return { Text, key, "", 0, false }; }
    // The start value remains until a parse or a setter replaces it. With -1, for example, a
    // caller can tell a member that was not read from one that was read as 0.
    static JsonField intField(const char* key, int value) { return { Int, key, "", value, false }; }
    static JsonField boolField(const char* key) { return { Bool, key, "", 0, false }; }
};

// Common shape of the json-c records: a fixed list of fields read and
// written in table order. Strict records count the fields they find and
// answer 0, -1 (no JSON) or -2 (incomplete); lenient ones always answer 0.
class JsonRecord {
public:
    // Fields are not reset first: a member that is missing or of the wrong type leaves the value
    // from an earlier parse or setter.
    int parse(const std::string& json);
    // Not const, because the rendered text is also kept in _lastOutput.
    int toJson(std::string& out);

protected:
    enum Mode { Lenient, Strict };
    JsonRecord(Mode mode, std::vector<JsonField> fields);
    // Protected and not virtual: a record is destroyed as its derived type, not through a
    // JsonRecord pointer.
    ~JsonRecord() = default;

    // The index is not range-checked, so it must be below the length of the constructor's list.
    JsonField& field(size_t index) { return _fields[index]; }
    const JsonField& field(size_t index) const { return _fields[index]; }

    // Copies the members of a parsed object into the matching fields and
    // returns how many fields counted as present.
    int matchMembers(json_object* object);
    // A new json-c object with the fields in the given order.
    json_object* buildObject(const std::vector<size_t>& order) const;
    // The positions 0, 1, 2 and so on, one per field; with three fields the result is {0, 1, 2}.
    std::vector<size_t> tableOrder() const;
    // Renders and releases the object, keeping the text as the last output.
    int finish(json_object* object, std::string& out);

    std::string _lastInput;
    std::string _lastOutput;
    // Must stay declared before _fieldCount: members are initialised in declaration order, and the
    // count is taken from this vector after the list has been moved in.
    std::vector<JsonField> _fields;
    // The number of fields a strict parse must find, or -1 for a lenient record.
    int _fieldCount;
};

// Accessors of one field, named after its default key.
#define VESK_JSON_KEY_ACCESSORS(Name, index)                                                                 \
    void set##Name##Key(const std::string& key)                                                              \
    {                                                                                                        \
        field(index).key = key;                                                                              \
    }                                                                                                        \
    std::string get##Name##Key() const                                                                       \
    {                                                                                                        \
        return field(index).key;                                                                             \
    }

// VESK_JSON_TEXT(Url, 1) creates setUrl, getUrl, setUrlKey and getUrlKey, working on the second
// field of the table.
#define VESK_JSON_TEXT(Name, index)                                                                          \
    VESK_JSON_KEY_ACCESSORS(Name, index)                                                                     \
    void set##Name(const std::string& value)                                                                 \
    {                                                                                                        \
        field(index).text = value;                                                                           \
    }                                                                                                        \
    std::string get##Name() const                                                                            \
    {                                                                                                        \
        return field(index).text;                                                                            \
    }

// The macro must fit the field's type. On a Text field this would still compile, but setters would
// change number while toJson writes text.
#define VESK_JSON_INT(Name, index)                                                                           \
    VESK_JSON_KEY_ACCESSORS(Name, index)                                                                     \
    void set##Name(int value)                                                                                \
    {                                                                                                        \
        field(index).number = value;                                                                         \
    }                                                                                                        \
    int get##Name() const                                                                                    \
    {                                                                                                        \
        return field(index).number;                                                                          \
    }

// The getter answers false both for a switch that was read as false and for one that was not read
// yet.
#define VESK_JSON_BOOL(Name, index)                                                                          \
    VESK_JSON_KEY_ACCESSORS(Name, index)                                                                     \
    void set##Name(bool value)                                                                               \
    {                                                                                                        \
        field(index).flag = value;                                                                           \
    }                                                                                                        \
    bool get##Name() const                                                                                   \
    {                                                                                                        \
        return field(index).flag;                                                                            \
    }
