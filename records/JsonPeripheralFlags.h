/*
 * Groups five switches in one strict record, so input with four of them gives -2 but still changes
 * those four.
 */
#pragma once

#include "records/JsonRecord.h"

// Script, visual-programming, touch-button, display and sensor switches.
class JsonPeripheralFlags : public JsonRecord {
public:
    JsonPeripheralFlags()
        : JsonRecord(Strict,
            { JsonField::boolField("Enable_AI"), JsonField::boolField("Enable_VisualProgramming"),
                JsonField::boolField("Enable_TouchButton"), JsonField::boolField("Enable_Oled"),
                JsonField::boolField("Enable_Sensor") })
    {
    }

    // The index, not the name, ties EnableAI to the key "Enable_AI".
    VESK_JSON_BOOL(EnableAI, 0)
    VESK_JSON_BOOL(EnableVisualProgramming, 1)
    VESK_JSON_BOOL(EnableTouchButton, 2)
    VESK_JSON_BOOL(EnableOled, 3)
    VESK_JSON_BOOL(EnableSensor, 4)
};
