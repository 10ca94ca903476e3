/*
 * Maps the account, endpoint and return-code fields of a user-information reply to accessors that
 * find their field by position in the constructor list.
 */
#pragma once

#include "records/JsonRecord.h"

// Reply to the user-information query.
class JsonUserInfoReply : public JsonRecord {
public:
    // The second argument for returnCode is 0 here but -1 in JsonWebApiToken, so the field lines
    // are not interchangeable.
    JsonUserInfoReply()
        : JsonRecord(Lenient,
            { JsonField::textField("emailID"), JsonField::textField("username"),
                JsonField::intField("returnCode", 0), JsonField::textField("zpcRestfulEndpoint2"),
                JsonField::textField("userTypeID"), JsonField::textField("deviceSoftwareUpdateAddress"),
                JsonField::textField("zpcRestfulEndpoint1"), JsonField::textField("nodeID"),
                JsonField::textField("registeredDay"), JsonField::textField("zpcWSEndpoint2"),
                JsonField::textField("zpcWSEndpoint1") })
    {
    }

    // Indexes follow the list, not the endpoint numbers: ZpcRestfulEndpoint2 is 3 while
    // ZpcRestfulEndpoint1 is 6.
    VESK_JSON_TEXT(EmailID, 0)
    VESK_JSON_TEXT(Username, 1)
    VESK_JSON_INT(ReturnCode, 2)
    VESK_JSON_TEXT(ZpcRestfulEndpoint2, 3)
    VESK_JSON_TEXT(UserTypeID, 4)
    VESK_JSON_TEXT(DeviceSoftwareUpdateAddress, 5)
    VESK_JSON_TEXT(ZpcRestfulEndpoint1, 6)
    VESK_JSON_TEXT(NodeID, 7)
    VESK_JSON_TEXT(RegisteredDay, 8)
    VESK_JSON_TEXT(ZpcWSEndpoint2, 9)
    VESK_JSON_TEXT(ZpcWSEndpoint1, 10)
};
