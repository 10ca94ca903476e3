#pragma once

#include "records/JsonRecord.h"

// A question about one sensor value of a device.
class JsonSensorQuery : public JsonRecord {
public:
    JsonSensorQuery()
        : JsonRecord(Strict,
            { JsonField::textField("sensorType"), JsonField::textField("date"),
                JsonField::textField("deviceId") })
    {
    }

    VESK_JSON_TEXT(SensorType, 0)
    VESK_JSON_TEXT(Date, 1)
    VESK_JSON_TEXT(DeviceId, 2)
};
