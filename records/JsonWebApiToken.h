/*
 * Maps the access token, refresh token, expiry and return code of a token reply to accessors that
 * find their field by position.
 */
#pragma once

#include "records/JsonRecord.h"

// Web API tokens issued by the cloud.
class JsonWebApiToken : public JsonRecord {
public:
    JsonWebApiToken()
        : JsonRecord(Strict,
            { JsonField::textField("refreshWebApiToken"), JsonField::intField("webApiTokenExpireInMS", -1),
                JsonField::textField("accessWebApiToken"), JsonField::intField("returnCode", -1),
                JsonField::textField("returnCodeName") })
    {
    }

    // Inserting a field in the middle of the constructor list shifts the later indexes, so these
    // numbers must move with it.
    VESK_JSON_TEXT(RefreshWebApiToken, 0)
    VESK_JSON_INT(WebApiTokenExpireInMS, 1)
    VESK_JSON_TEXT(AccessWebApiToken, 2)
    VESK_JSON_INT(ReturnCode, 3)
    VESK_JSON_TEXT(ReturnCodeName, 4)
};
