#pragma once

#include "records/JsonRecord.h"

// One argument of a transport message. Written in the order id, name,
// encode type, encryption type, value.
class JsonFunctionArgument : public JsonRecord {
public:
    JsonFunctionArgument();

    int toJson(std::string& out);

    VESK_JSON_TEXT(ArgumentName, 0)
    VESK_JSON_TEXT(ArgumentEncryptionType, 1)
    VESK_JSON_TEXT(ArgumentID, 2)
    VESK_JSON_TEXT(ArgumentEncodeType, 3)
    VESK_JSON_TEXT(ArgumentValue, 4)

private:
    friend class JsonFunctionMessage;
    json_object* buildWritten() const;
};
