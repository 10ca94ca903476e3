/*
 * Holds the answer to a registration in a lenient record: parse answers 0 whatever the input, so a
 * missing member shows up just as an unchanged value.
 */
#pragma once

#include "records/JsonRecord.h"

// Reply to a registration.
class JsonRegisterReply : public JsonRecord {
public:
    JsonRegisterReply()
        : JsonRecord(Lenient,
            { JsonField::textField("emailID"), JsonField::textField("username"),
                JsonField::intField("returnCode", 0), JsonField::textField("zpcRestfulEndpoint2"),
                JsonField::textField("zpcRestfulEndpoint1"), JsonField::textField("nodeID"),
                JsonField::textField("registeredDay") })
    {
    }

    // Indexes follow the constructor's list, where zpcRestfulEndpoint2 (3) comes before
    // zpcRestfulEndpoint1 (4).
    VESK_JSON_TEXT(EmailID, 0)
    VESK_JSON_TEXT(Username, 1)
    VESK_JSON_INT(ReturnCode, 2)
    VESK_JSON_TEXT(ZpcRestfulEndpoint2, 3)
    VESK_JSON_TEXT(ZpcRestfulEndpoint1, 4)
    VESK_JSON_TEXT(NodeID, 5)
    VESK_JSON_TEXT(RegisteredDay, 6)
};
