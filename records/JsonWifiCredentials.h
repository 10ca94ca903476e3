#pragma once

#include "records/JsonRecord.h"

// Credentials of the Wi-Fi network to join.
class JsonWifiCredentials : public JsonRecord {
public:
    JsonWifiCredentials()
        : JsonRecord(Lenient, { JsonField::textField("Wifipass"), JsonField::textField("WifiSsid") })
    {
    }

    VESK_JSON_TEXT(Wifipass, 0)
    VESK_JSON_TEXT(WifiSsid, 1)
};
