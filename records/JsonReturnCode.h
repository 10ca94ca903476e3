#pragma once

#include "records/JsonRecord.h"

// Common reply of the cloud services and the web server.
class JsonReturnCode : public JsonRecord {
public:
    JsonReturnCode()
        : JsonRecord(
            Strict, { JsonField::intField("returnCode", -1), JsonField::textField("returnCodeName") })
    {
    }

    VESK_JSON_INT(ReturnCode, 0)
    VESK_JSON_TEXT(ReturnCodeName, 1)
};
