/*
 * Describes two text members, the passphrase in slot 0 and the network name in slot 1.
 */
#pragma once

#include "records/JsonRecord.h"

// Hotspot passphrase and network name.
class JsonHotspotCredentials : public JsonRecord {
public:
    JsonHotspotCredentials()
        : JsonRecord(
            Lenient, { JsonField::textField("HotspotPassword"), JsonField::textField("HotspotSSID") })
    {
    }

    VESK_JSON_TEXT(HotspotPassword, 0)
    VESK_JSON_TEXT(HotspotSSID, 1)
};
