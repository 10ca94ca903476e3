/*
 * Tests the small typed readers that copy a json-c value into a variable when two key names match,
 * and the helper that fetches one member straight from a text. A reader reports nothing, so the
 * tests preset the target and look at whether it changed.
 */
#include "records/JsonReaders.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

TEST(JsonReaders, ReadOnlyWhenNamesMatchExactly)
{
    json_object* s = json_object_new_string("v");
    std::string out = "old";
    // The names differ in the case of one letter, which is enough to leave the target alone.
    readJsonString(s, "returnCode", "returncode", out);
    EXPECT_EQ(out, "old");
    readJsonString(s, "returnCode", "returnCode", out);
    EXPECT_EQ(out, "v");
    // Objects created or parsed here belong to the test and must be released with json_object_put.
    json_object_put(s);

    json_object* big = json_tokener_parse("99999999999");
    int i = 1;
    readJsonInt(big, "n", "m", i);
    EXPECT_EQ(i, 1);
    // The value exceeds 32 bits and is clamped to the largest int, not wrapped.
    readJsonInt(big, "n", "n", i);
    EXPECT_EQ(i, 2147483647);
    json_object_put(big);

    json_object* d = json_object_new_double(2.5);
    double dv = 0;
    readJsonDouble(d, "d", "d", dv);
    EXPECT_EQ(dv, 2.5);
    json_object_put(d);

    json_object* b = json_object_new_boolean(1);
    bool bv = false;
    readJsonBool(b, "b", "b", bv);
    EXPECT_TRUE(bv);
    json_object_put(b);
}

TEST(JsonReaders, StringStopsAtEmbeddedNul)
{
    json_object* root = json_tokener_parse("{\"s\":\"ab\\u0000cd\"}");
    ASSERT_NE(root, nullptr);
    std::string out;
    // The member is borrowed from root, so releasing root is sufficient. The decoded text holds a
    // NUL after "ab", where the copy ends.
    readJsonString(json_object_object_get(root, "s"), "s", "s", out);
    EXPECT_EQ(out, "ab");
    json_object_put(root);
}

TEST(JsonReaders, GetJsonStringMember)
{
    struct Case {
        const char* json;
        const char* name;
        const char* expected;
    };
    // Scalars are returned as text; a missing member, a null and broken JSON share the empty
    // result and cannot be told apart.
    const Case cases[] = {
        { "{\"messageID\":\"m1\",\"functionID\":\"0x3FF\"}", "messageID", "m1" },
        { "{\"messageID\":\"m1\",\"functionID\":\"0x3FF\"}", "functionID", "0x3FF" },
        { "{\"priority\":1}", "priority", "1" },
        { "{\"ok\":true}", "ok", "true" },
        { "{\"a\":\"x\"}", "messageID", "" },
        { "{\"messageID\":null}", "messageID", "" },
        { "[1,2]", "messageID", "" },
        { "not json", "messageID", "" },
        { "", "messageID", "" },
        { "{\"messageID\":\"m1\"", "messageID", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(getJsonStringMember(c.json, c.name), c.expected) << c.json << " / " << c.name;
}
