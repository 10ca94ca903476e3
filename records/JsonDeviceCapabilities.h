/*
 * Describes a request body of five text members, reached by accessors through their position in
 * the constructor's table.
 */
#pragma once

#include "records/JsonRecord.h"

// Request body carrying the device capabilities.
class JsonDeviceCapabilities : public JsonRecord {
public:
    JsonDeviceCapabilities()
        : JsonRecord(Lenient,
            { JsonField::textField("emailID"), JsonField::textField("encryptionPass"),
                JsonField::textField("deviceCapabilitiesB64"), JsonField::textField("nodeAuthPass"),
                JsonField::textField("deviceID") })
    {
    }

    // Slots follow the table, not the accessor names: deviceID is listed last and so is slot 4.
    VESK_JSON_TEXT(EmailID, 0)
    VESK_JSON_TEXT(EncryptionPass, 1)
    VESK_JSON_TEXT(DeviceCapabilitiesB64, 2)
    VESK_JSON_TEXT(NodeAuthPass, 3)
    VESK_JSON_TEXT(DeviceID, 4)
};
