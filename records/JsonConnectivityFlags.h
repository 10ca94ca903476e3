/*
 * Maps four boolean JSON members to accessors by their position in the constructor's field table.
 */
#pragma once

#include "records/JsonRecord.h"

// Portal, LAN discovery, cloud and Wi-Fi switches.
class JsonConnectivityFlags : public JsonRecord {
public:
    JsonConnectivityFlags()
        : JsonRecord(Strict,
            { JsonField::boolField("enableWebPortal"), JsonField::boolField("enableLocalCentral"),
                JsonField::boolField("enableOnline"), JsonField::boolField("enabledWifi") })
    {
    }

    // The key of slot 3 is "enabledWifi", spelt with a d unlike the other three.
    VESK_JSON_BOOL(EnableWebPortal, 0)
    VESK_JSON_BOOL(EnableLocalCentral, 1)
    VESK_JSON_BOOL(EnableOnline, 2)
    VESK_JSON_BOOL(EnabledWifi, 3)
};
