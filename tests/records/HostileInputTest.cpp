/*
 * Feeds damaged, oversized and wrongly typed JSON to the record parsers and checks the failure
 * results they report. A table pairs a text with the codes expected from the strict record and the
 * map, while the lenient reply, node list, string array and function message share one expectation
 * for the whole table. The nlohmann reader is judged by its exceptions, as it has no return code.
 */
#include "records/JsonFunctionMessage.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/JsonMap.h"
#include "records/JsonNodeList.h"
#include "records/JsonReaders.h"
#include "records/JsonReturnCode.h"
#include "records/JsonStringArray.h"
#include "records/JsonUserInfoReply.h"

#include <gtest/gtest.h>

namespace {

std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Keeps returnCodeName valid, so a failure can come just from the nested value.
std::string nestedIn(const char* key, size_t depth)
{
    return std::string("{\"") + key + "\":" + nested(depth) + ",\"returnCodeName\":\"x\"}";
}

} // namespace

// Every parser answers bad text with its error result, never a crash.
TEST(HostileInput, ParsersGiveTheirErrorResults)
{
    // In strict, -1 means no JSON and -2 means JSON with a missing or unfitting member. The last
    // field is the code left in the record, where -1 is its default.
    struct Case {
        std::string text;
        int strict; // JsonReturnCode
        int map; // JsonMap
        int returnCode;
    };
    // Whole numbers outside 32 bits are clamped, but 1e999 and NaN are no integers and leave -1.
    const Case cases[] = {
        { nested(100000), -1, -1, -1 },
        { std::string(100000, '['), -1, -1, -1 },
        { nestedIn("returnCode", 20), -2, 0, -1 },
        { R"({"returnCode":123456789012345678901234567890,"returnCodeName":"x"})", 0, 0, 2147483647 },
        { R"({"returnCode":-123456789012345678901234567890,"returnCodeName":"x"})", 0, 0, -2147483648 },
        { R"({"returnCode":1e999,"returnCodeName":"x"})", -2, 0, -1 },
        { R"({"returnCode":NaN,"returnCodeName":"x"})", -2, 0, -1 },
        { "{\"returnCode\":1,\"returnCodeName\":\"\xff\xfe\xc3\"}", 0, 0, 1 },
        { R"({"returnCode":1,"returnCodeName":"\ud800"})", 0, 0, 1 },
        { R"({"returnCode":1,"returnCodeName":"O)", -1, -1, -1 },
        { R"({"returnCode":[1],"returnCodeName":{"a":1}})", -2, 0, -1 },
        { std::string("{\"returnCode\":1,\0\"returnCodeName\":\"x\"}", 36), -1, -1, -1 },
        { "\xef\xbb\xbf{}", -1, -1, -1 },
    };
    for (const auto& c : cases) {
        // Some texts are 200000 characters long, so the trace is cut.
        SCOPED_TRACE(c.text.substr(0, 80));
        JsonReturnCode record;
        EXPECT_EQ(record.parse(c.text), c.strict);
        EXPECT_EQ(record.getReturnCode(), c.returnCode);

        JsonMap map;
        EXPECT_EQ(map.parse(c.text), c.map);

        JsonUserInfoReply lenient;
        EXPECT_EQ(lenient.parse(c.text), 0);
        JsonNodeList nodes;
        // No row supplies a nodesList, so well-formed rows fail too.
        EXPECT_EQ(nodes.parse(c.text), -1);
        JsonStringArray list;
        EXPECT_EQ(list.parse(c.text), 0);
        EXPECT_TRUE(list.strings.empty());
        JsonFunctionMessage message;
        EXPECT_LT(message.parse(c.text), 0);
        if (c.strict == -1) {
            EXPECT_EQ(getJsonStringMember(c.text, "returnCode"), "");
        }

        std::string error;
        try {
            // Either the parse or the conversion may throw; the shared base class catches both.
            nlohmann::json::parse(c.text).get<JsonHttpdDeviceInfo::JsonHttpdDeviceInfo>();
        } catch (const nlohmann::json::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error, "");
    }
}

TEST(HostileInput, InvalidUtf8IsRefusedByTheNlohmannReaders)
{
    // The byte 0xff cannot occur in UTF-8.
    const char* text = "[{\"userId\":\"\xff\",\"name\":\"n\",\"role\":\"r\"}]";
    nlohmann::json parsed;
    EXPECT_THROW(parsed = nlohmann::json::parse(text), nlohmann::json::parse_error);
}
