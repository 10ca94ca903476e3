/*
 * Binds three text fields of a Telegram registration to named accessors; each accessor's index
 * must match its field's position in the constructor list.
 */
#pragma once

#include "records/JsonRecord.h"

// Association of a Telegram user with the device.
class JsonTelegramRegistration : public JsonRecord {
public:
    JsonTelegramRegistration()
        : JsonRecord(Strict,
            { JsonField::textField("userId"), JsonField::textField("telegramToken"),
                JsonField::textField("email") })
    {
    }

    VESK_JSON_TEXT(UserId, 0)
    VESK_JSON_TEXT(TelegramToken, 1)
    VESK_JSON_TEXT(Email, 2)
};
