/*
 * Holds two switches that start as false; a strict parse that finds just one gives -2 but stores
 * that one.
 */
#pragma once

#include "records/JsonRecord.h"

// Login page and HTTPS portal switches.
class JsonSecuritySettings : public JsonRecord {
public:
    JsonSecuritySettings()
        : JsonRecord(
            Strict, { JsonField::boolField("LoginPageEnable"), JsonField::boolField("PortalHttpsEnabled") })
    {
    }

    VESK_JSON_BOOL(LoginPageEnable, 0)
    VESK_JSON_BOOL(PortalHttpsEnabled, 1)
};
