#pragma once

#include "records/JsonRecord.h"

// Time zone and whether the cloud may set it.
class JsonTimezoneSetting : public JsonRecord {
public:
    JsonTimezoneSetting()
        : JsonRecord(Lenient, { JsonField::textField("timezone"), JsonField::boolField("enableRemote") })
    {
    }

    VESK_JSON_TEXT(Timezone, 0)
    VESK_JSON_BOOL(EnableRemote, 1)
};
