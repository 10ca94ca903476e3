/*
 * Checks a map that keeps parsed scalars as text and also accepts typed values through its put
 * methods. Parsing adds to what is there and does not replace a key, and a parse error leaves the
 * content as it was. Rendering merges the typed values into one object, so these tests also fix
 * the order and number format of the output.
 */
#include "records/JsonMap.h"

#include <gtest/gtest.h>

using Strings = std::map<std::string, std::string>;

TEST(JsonMap, ParseErrorsLeaveMapUnchanged)
{
    // The bare text "null" counts as a parse error, unlike the other non-object values in the next
    // test, which give 0 and store nothing.
    for (const char* text : { "", "not json", "null", "{\"a\":", "{\"a\":1" }) {
        JsonMap map;
        map.putString("keep", "1");
        EXPECT_EQ(map.parse(text), -1) << text;
        EXPECT_EQ(map.getStrings(), (Strings { { "keep", "1" } })) << text;
    }
}

TEST(JsonMap, ParseNonObjectStoresNothing)
{
    for (const char* text : { "[1,2]", "\"s\"", "5", "true", "{}" }) {
        JsonMap map;
        EXPECT_EQ(map.parse(text), 0) << text;
        EXPECT_TRUE(map.getStrings().empty()) << text;
    }
}

TEST(JsonMap, ParseKeepsScalarsAsText)
{
    struct Case {
        const char* json;
        Strings expected;
    };
    // Parsed fractions get two decimals, so 21.0 becomes "21.00" while 21 stays "21". Integers are
    // clamped to 32 bits, and null, objects and arrays are dropped.
    const Case cases[] = {
        { "{\"a\":true,\"b\":5,\"c\":2.5,\"d\":\"x\",\"e\":null,\"f\":{\"g\":1},\"h\":[1]}",
            { { "a", "true" }, { "b", "5" }, { "c", "2.50" }, { "d", "x" } } },
        { "{\"t\":21.0}", { { "t", "21.00" } } },
        { "{\"t\":21}", { { "t", "21" } } },
        { "{\"big\":3000000000,\"small\":-3000000000}",
            { { "big", "2147483647" }, { "small", "-2147483648" } } },
        { "{\"v\":-0.004}", { { "v", "-0.00" } } },
        { "{\"f\":false}", { { "f", "false" } } },
        { "{\"k\":\"first\",\"k\":\"second\"}", { { "k", "second" } } },
    };
    for (const auto& c : cases) {
        JsonMap map;
        EXPECT_EQ(map.parse(c.json), 0) << c.json;
        EXPECT_EQ(map.getStrings(), c.expected) << c.json;
        std::string out;
        map.toJson(out);
        // The rendered values are now JSON strings, so "2.50" is read back unchanged.
        JsonMap check;
        check.parse(out);
        EXPECT_EQ(check.getStrings(), c.expected) << out;
    }
}

TEST(JsonMap, FirstValueWins)
{
    JsonMap map;
    map.putString("a", "old");
    // A key already in the map beats the parsed one, whereas among duplicates within one text the
    // last wins.
    EXPECT_EQ(map.parse("{\"a\":\"new\",\"b\":\"added\"}"), 0);
    EXPECT_EQ(map.getStrings(), (Strings { { "a", "old" }, { "b", "added" } }));

    JsonMap ints;
    ints.putInt("k", 1);
    ints.putInt("k", 2);
    std::string out;
    ints.toJson(out);
    EXPECT_EQ(out, "{ \"k\": 1 }");
}

TEST(JsonMap, ToJsonGroupsByTypeInKeyOrder)
{
    JsonMap empty;
    std::string out = "stale";
    EXPECT_EQ(empty.toJson(out), 0);
    EXPECT_EQ(out, "{ }");

    JsonMap map;
    map.putString("b", "2");
    map.putString("a", "1/2");
    map.putInt("c", 3);
    map.putBool("d", true);
    map.putDouble("e", 2.5);
    map.putDouble("f", 21.0);
    map.toJson(out);
    // The groups are strings, integers, booleans, doubles. A stored double keeps its short form,
    // 2.5, unlike a parsed one.
    EXPECT_EQ(out, "{ \"a\": \"1\\/2\", \"b\": \"2\", \"c\": 3, \"d\": true, \"e\": 2.5, \"f\": 21.0 }");

    JsonMap both;
    both.putString("k", "s");
    both.putString("z", "s");
    both.putInt("k", 7);
    both.toJson(out);
    // When a key exists as string and integer, the integer value takes the string's place in the
    // order.
    EXPECT_EQ(out, "{ \"k\": 7, \"z\": \"s\" }");
}

TEST(JsonMap, KeysInByteOrder)
{
    JsonMap map;
    map.assignStrings({ { "ab", "1" }, { "\xc3\xa9", "2" }, { "a", "3" }, { "B", "4" } });
    std::string out;
    map.toJson(out);
    EXPECT_EQ(out, "{ \"B\": \"4\", \"a\": \"3\", \"ab\": \"1\", \"\xc3\xa9\": \"2\" }");
}
