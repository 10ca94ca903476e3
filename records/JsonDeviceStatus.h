/*
 * Describes a reply of three integer members, each declared with -1 and reached by its position in
 * the constructor's table.
 */
#pragma once

#include "records/JsonRecord.h"

// Reply to the capabilities update.
class JsonDeviceStatus : public JsonRecord {
public:
    JsonDeviceStatus()
        : JsonRecord(Strict,
            { JsonField::intField("deviceStatus", -1), JsonField::intField("returnCode", -1),
                JsonField::intField("userStatus", -1) })
    {
    }

    VESK_JSON_INT(DeviceStatus, 0)
    VESK_JSON_INT(ReturnCode, 1)
    VESK_JSON_INT(UserStatus, 2)
};
