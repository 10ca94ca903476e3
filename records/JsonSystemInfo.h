/*
 * Describes the hub in nine fields, mixing integers and texts. The integers start at -1 and the
 * texts empty, and a strict parse needs all nine.
 */
#pragma once

#include "records/JsonRecord.h"

// Hardware information and system figures of the hub.
class JsonSystemInfo : public JsonRecord {
public:
    JsonSystemInfo()
        : JsonRecord(Strict,
            { JsonField::intField("Uptime", -1), JsonField::textField("SerialNumber"),
                JsonField::textField("FactoryId"), JsonField::intField("RAM", -1),
                JsonField::textField("ManufactureDate"), JsonField::textField("FirmwareVersion"),
                JsonField::intField("DiskUsage", -1), JsonField::textField("ManuId"),
                JsonField::intField("CPUTemperature", -1) })
    {
    }

    // The macro must suit the field's type as well as its position: 3 is RAM, an integer, while 4
    // is ManufactureDate, a text.
    VESK_JSON_INT(Uptime, 0)
    VESK_JSON_TEXT(SerialNumber, 1)
    VESK_JSON_TEXT(FactoryId, 2)
    VESK_JSON_INT(RAM, 3)
    VESK_JSON_TEXT(ManufactureDate, 4)
    VESK_JSON_TEXT(FirmwareVersion, 5)
    VESK_JSON_INT(DiskUsage, 6)
    VESK_JSON_TEXT(ManuId, 7)
    VESK_JSON_INT(CPUTemperature, 8)
};
