/*
 * Carries five texts, all needed by a strict parse; a null member counts as present and an empty
 * string is fine.
 */
#pragma once

#include "records/JsonRecord.h"

// Result of the first set-up.
class JsonSetupResult : public JsonRecord {
public:
    JsonSetupResult()
        : JsonRecord(Strict,
            { JsonField::textField("Wifipass"), JsonField::textField("Url"), JsonField::textField("WifiSsid"),
                JsonField::textField("Email"), JsonField::textField("Error") })
    {
    }

    // Positions must match the constructor's list, where "Wifipass" precedes "WifiSsid".
    VESK_JSON_TEXT(Wifipass, 0)
    VESK_JSON_TEXT(Url, 1)
    VESK_JSON_TEXT(WifiSsid, 2)
    VESK_JSON_TEXT(Email, 3)
    VESK_JSON_TEXT(Error, 4)
};
