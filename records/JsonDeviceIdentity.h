/*
 * Describes nine text members that identify the hub, with accessors bound to them by position in
 * the constructor's table.
 */
#pragma once

#include "records/JsonRecord.h"

// Identity of the hub.
class JsonDeviceIdentity : public JsonRecord {
public:
    // These keys begin with a capital, unlike those of the registration record, which has
    // "factoryDeviceID" and "manufacturerID" for the same names.
    JsonDeviceIdentity()
        : JsonRecord(Strict,
            { JsonField::textField("FactoryDeviceID"), JsonField::textField("TransportType"),
                JsonField::textField("Language"), JsonField::textField("Url"),
                JsonField::textField("Country"), JsonField::textField("DeviceType"),
                JsonField::textField("TelegramUrl"), JsonField::textField("TimeZone"),
                JsonField::textField("ManufacturerID") })
    {
    }

    VESK_JSON_TEXT(FactoryDeviceID, 0)
    VESK_JSON_TEXT(TransportType, 1)
    VESK_JSON_TEXT(Language, 2)
    VESK_JSON_TEXT(Url, 3)
    VESK_JSON_TEXT(Country, 4)
    VESK_JSON_TEXT(DeviceType, 5)
    VESK_JSON_TEXT(TelegramUrl, 6)
    VESK_JSON_TEXT(TimeZone, 7)
    VESK_JSON_TEXT(ManufacturerID, 8)
};
