/*
 * Maps text, integer and boolean settings to accessors of the same kind, which are tied to their
 * JSON keys by position in the constructor list.
 */
#pragma once

#include "records/JsonRecord.h"

// Settings of mixed types.
class JsonTypedSettings : public JsonRecord {
public:
    JsonTypedSettings()
        : JsonRecord(Strict,
            { JsonField::boolField("type-bool"), JsonField::textField("type_string"),
                JsonField::intField("Wifipass", -1), JsonField::textField("utcTimeZoneOffset"),
                JsonField::intField("type-int", -1), JsonField::textField("Url"),
                JsonField::intField("deviceHotspotModeAfterPowerUpTime", -1), JsonField::boolField("Pass"),
                JsonField::textField("WifiSsid"), JsonField::textField("Email") })
    {
    }

    // The macro kind must follow the declared field: index 2 is an intField, so it takes
    // VESK_JSON_INT, although JsonWifiCredentials declares the same key as text.
    VESK_JSON_BOOL(Typebool, 0)
    VESK_JSON_TEXT(Typestring, 1)
    VESK_JSON_INT(Wifipass, 2)
    VESK_JSON_TEXT(UtcTimeZoneOffset, 3)
    VESK_JSON_INT(Typeint, 4)
    VESK_JSON_TEXT(Url, 5)
    VESK_JSON_INT(DeviceHotspotModeAfterPowerUpTime, 6)
    VESK_JSON_BOOL(Pass, 7)
    VESK_JSON_TEXT(WifiSsid, 8)
    VESK_JSON_TEXT(Email, 9)
};
