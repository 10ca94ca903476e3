/*
 * Describes the seven text members of a registration, with accessors bound to them by position in
 * the constructor's table.
 */
#pragma once

#include "records/JsonRecord.h"

// Registration of the device with the cloud.
class JsonDeviceRegistration : public JsonRecord {
public:
    JsonDeviceRegistration()
        : JsonRecord(Lenient,
            { JsonField::textField("emailID"), JsonField::textField("factoryDeviceID"),
                JsonField::textField("userPassword"), JsonField::textField("nodeID"),
                JsonField::textField("customDeviceName"), JsonField::textField("deviceCapabilitiesB64"),
                JsonField::textField("manufacturerID") })
    {
    }

    // Reordering the table without these numbers still compiles, but an accessor would then reach
    // another member, such as NodeID the password.
    VESK_JSON_TEXT(EmailID, 0)
    VESK_JSON_TEXT(FactoryDeviceID, 1)
    VESK_JSON_TEXT(UserPassword, 2)
    VESK_JSON_TEXT(NodeID, 3)
    VESK_JSON_TEXT(CustomDeviceName, 4)
    VESK_JSON_TEXT(DeviceCapabilitiesB64, 5)
    VESK_JSON_TEXT(ManufacturerID, 6)
};
