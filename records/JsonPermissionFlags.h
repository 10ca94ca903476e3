/*
 * Holds two switches under underscored keys, reached through accessors without the underscore; a
 * strict parse needs both.
 */
#pragma once

#include "records/JsonRecord.h"

// Energy and sensor data collection switches.
class JsonPermissionFlags : public JsonRecord {
public:
    JsonPermissionFlags()
        : JsonRecord(Strict, { JsonField::boolField("Enable_Energy"), JsonField::boolField("Enable_Sensor") })
    {
    }

    VESK_JSON_BOOL(EnableEnergy, 0)
    VESK_JSON_BOOL(EnableSensor, 1)
};
