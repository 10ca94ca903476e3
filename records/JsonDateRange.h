#pragma once

#include "records/JsonRecord.h"

// Period of a collected-data or energy-data request.
class JsonDateRange : public JsonRecord {
public:
    JsonDateRange()
        : JsonRecord(Lenient, { JsonField::textField("to"), JsonField::textField("from") })
    {
    }

    VESK_JSON_TEXT(To, 0)
    VESK_JSON_TEXT(From, 1)
};
