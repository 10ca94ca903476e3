/*
 * Binds two switches to accessors by table position; parse answers 0 when both arrive as JSON
 * booleans.
 */
#pragma once

#include "records/JsonRecord.h"

// Notification channels that are on.
class JsonNotificationChannels : public JsonRecord {
public:
    JsonNotificationChannels()
        : JsonRecord(Strict, { JsonField::boolField("sms"), JsonField::boolField("email") })
    {
    }

    VESK_JSON_BOOL(Sms, 0)
    VESK_JSON_BOOL(Email, 1)
};
