#pragma once

#include "records/JsonRecord.h"

// First set-up of the hub: Wi-Fi, cloud address and owner account.
class JsonSetupRequest : public JsonRecord {
public:
    JsonSetupRequest()
        : JsonRecord(Strict,
            { JsonField::textField("Wifipass"), JsonField::textField("Url"), JsonField::textField("WifiSsid"),
                JsonField::textField("Email"), JsonField::textField("Pass") })
    {
    }

    VESK_JSON_TEXT(Wifipass, 0)
    VESK_JSON_TEXT(Url, 1)
    VESK_JSON_TEXT(WifiSsid, 2)
    VESK_JSON_TEXT(Email, 3)
    VESK_JSON_TEXT(Pass, 4)
};
