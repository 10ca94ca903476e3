/*
 * Binds eleven display switches to JSON keys. They start as false, and parse answers 0 when the
 * input holds all eleven as booleans.
 */
#pragma once

#include "records/JsonRecord.h"

// Items shown on the display.
class JsonOledConfig : public JsonRecord {
public:
    JsonOledConfig()
        : JsonRecord(Strict,
            { JsonField::boolField("Temperature"), JsonField::boolField("Brightness"),
                JsonField::boolField("HotspotName"), JsonField::boolField("Humidity"),
                JsonField::boolField("LocalIP"), JsonField::boolField("Pressure"),
                JsonField::boolField("WifiName"), JsonField::boolField("PH"),
                JsonField::boolField("TimeDate"), JsonField::boolField("IAQ"),
                JsonField::boolField("NetworkStatus") })
    {
    }

    // The number is the position in the constructor's list: WifiName uses 6, the seventh entry.
    // Inserting a key in the middle shifts those after it.
    VESK_JSON_BOOL(Temperature, 0)
    VESK_JSON_BOOL(Brightness, 1)
    VESK_JSON_BOOL(HotspotName, 2)
    VESK_JSON_BOOL(Humidity, 3)
    VESK_JSON_BOOL(LocalIP, 4)
    VESK_JSON_BOOL(Pressure, 5)
    VESK_JSON_BOOL(WifiName, 6)
    VESK_JSON_BOOL(PH, 7)
    VESK_JSON_BOOL(TimeDate, 8)
    VESK_JSON_BOOL(IAQ, 9)
    VESK_JSON_BOOL(NetworkStatus, 10)
};
