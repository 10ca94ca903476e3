#pragma once

#include "records/JsonRecord.h"

// Framed import content and its length.
class JsonSizedData : public JsonRecord {
public:
    JsonSizedData()
        : JsonRecord(Strict, { JsonField::textField("data"), JsonField::intField("len", -1) })
    {
    }

    VESK_JSON_TEXT(Data, 0)
    VESK_JSON_INT(Len, 1)
};
