#pragma once

#include "records/JsonRecord.h"

// A body of one text member; the key is chosen by the caller.
class JsonString : public JsonRecord {
public:
    JsonString()
        : JsonRecord(Strict, { JsonField::textField("String") })
    {
    }

    VESK_JSON_TEXT(String, 0)
};
