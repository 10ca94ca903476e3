/*
 * Ties the members of the cloud's settings JSON to typed accessors by their position in a field
 * table. The constructor hands the table to JsonRecord, and the accessor macros below name a slot
 * by its index, so the two lists have to be changed together.
 */
#pragma once

#include "records/JsonRecord.h"

// Device settings sent by the cloud.
class JsonCloudDeviceSettings : public JsonRecord {
public:
    // Slots count from 0 in the order listed: devicePollingNodePeriod stands third, so its
    // accessor uses 2. A field inserted before the end shifts the slots after it, and their
    // accessors need new numbers.
    JsonCloudDeviceSettings()
        : JsonRecord(Strict,
            { JsonField::textField("timeZoneID"), JsonField::textField("cityCode"),
                JsonField::intField("devicePollingNodePeriod", -1), JsonField::textField("language"),
                JsonField::textField("countryCode"), JsonField::textField("zpcRestfulEndpointUserStatus2"),
                JsonField::textField("zpcRestfulEndpoint2"), JsonField::textField("zpcRestfulEndpoint1"),
                JsonField::intField("deviceHotspotModeAfterPowerUpTime", -1),
                JsonField::textField("returnCodeName"), JsonField::intField("deviceHeartbeatPeriod", -1),
                JsonField::textField("regionCode"), JsonField::textField("zpcRestfulEndpointUserStatus1"),
                JsonField::intField("returnCode", -1), JsonField::textField("zpcWSEndpoint1"),
                JsonField::intField("alwaysConnect", -1), JsonField::intField("utcTimeZoneOffset", -1),
                JsonField::textField("deviceToTelegramBotEndpoint1"),
                JsonField::textField("deviceToTelegramBotEndpoint2"), JsonField::textField("deviceIPAddress"),
                JsonField::textField("zpcWSEndpoint2") })
    {
    }

    // The number, not the name, links an accessor to its key. The macro kind has to fit the field
    // too: slots 2, 8, 10, 13, 15 and 16 are integers, the rest text.
    VESK_JSON_TEXT(TimeZoneID, 0)
    VESK_JSON_TEXT(CityCode, 1)
    VESK_JSON_INT(DevicePollingNodePeriod, 2)
    VESK_JSON_TEXT(Language, 3)
    VESK_JSON_TEXT(CountryCode, 4)
    VESK_JSON_TEXT(ZpcRestfulEndpointUserStatus2, 5)
    VESK_JSON_TEXT(ZpcRestfulEndpoint2, 6)
    VESK_JSON_TEXT(ZpcRestfulEndpoint1, 7)
    VESK_JSON_INT(DeviceHotspotModeAfterPowerUpTime, 8)
    VESK_JSON_TEXT(ReturnCodeName, 9)
    VESK_JSON_INT(DeviceHeartbeatPeriod, 10)
    VESK_JSON_TEXT(RegionCode, 11)
    VESK_JSON_TEXT(ZpcRestfulEndpointUserStatus1, 12)
    VESK_JSON_INT(ReturnCode, 13)
    VESK_JSON_TEXT(ZpcWSEndpoint1, 14)
    VESK_JSON_INT(AlwaysConnect, 15)
    VESK_JSON_INT(UtcTimeZoneOffset, 16)
    VESK_JSON_TEXT(DeviceToTelegramBotEndpoint1, 17)
    VESK_JSON_TEXT(DeviceToTelegramBotEndpoint2, 18)
    VESK_JSON_TEXT(DeviceIPAddress, 19)
    VESK_JSON_TEXT(ZpcWSEndpoint2, 20)
};
