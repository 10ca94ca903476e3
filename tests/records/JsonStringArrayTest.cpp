/*
 * Reads a list of strings from JSON, writes it back and edits it; parse and toJson both drop empty
 * strings, so a list holding one comes back shorter.
 */
#include "records/JsonStringArray.h"

#include <gtest/gtest.h>

using Texts = std::vector<std::string>;

TEST(JsonStringArray, ParseAppendsNonEmptyStrings)
{
    JsonStringArray list;
    const char* text = R"(["a", "", 5, null, "b", {"c":1}, ["d"]])";
    EXPECT_EQ(list.parse(text), 0);
    EXPECT_EQ(list.strings, (Texts { "a", "b" }));
    // parse appends to what is already held, so the same text read twice gives four entries.
    list.parse(text);
    EXPECT_EQ(list.strings, (Texts { "a", "b", "a", "b" }));

    // Text that is not an array or is cut short still returns 0 and leaves the four entries alone.
    for (const char* other : { R"({"a":"b"})", "\"a\"", "", "not json", "[\"a\"" }) {
        EXPECT_EQ(list.parse(other), 0) << other;
        EXPECT_EQ(list.strings.size(), 4u) << other;
    }
}

TEST(JsonStringArray, ToJsonLeavesOutEmptyEntries)
{
    JsonStringArray list;
    EXPECT_EQ(list.toJson(), "[ ]");
    list.strings = { "a/b", "", "\xc3\xa9" };
    EXPECT_EQ(list.toJson(), "[ \"a\\/b\", \"\xc3\xa9\" ]");

    JsonStringArray back;
    back.parse(list.toJson());
    EXPECT_EQ(back.strings, (Texts { "a/b", "\xc3\xa9" }));
}

TEST(JsonStringArray, AddUniqueAndRemove)
{
    JsonStringArray list;
    list.addUnique("a");
    list.addUnique("b");
    list.addUnique("a");
    list.addUnique("A");
    EXPECT_EQ(list.strings, (Texts { "a", "b", "A" }));

    list.strings = { "x", "y", "x" };
    // Only the first match goes: x, y, x becomes y, x.
    list.remove("x");
    EXPECT_EQ(list.strings, (Texts { "y", "x" }));
    list.remove("z");
    EXPECT_EQ(list.strings, (Texts { "y", "x" }));
}
