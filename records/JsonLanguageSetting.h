#pragma once

#include "records/JsonRecord.h"

// Current language and whether the cloud may set it.
class JsonLanguageSetting : public JsonRecord {
public:
    JsonLanguageSetting()
        : JsonRecord(Lenient, { JsonField::boolField("enableRemote"), JsonField::textField("Language") })
    {
    }

    VESK_JSON_BOOL(EnableRemote, 0)
    VESK_JSON_TEXT(Language, 1)
};
