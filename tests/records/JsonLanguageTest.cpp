/*
 * Checks how a JSON object of texts becomes a map of wide strings: string members are stored and
 * other kinds skipped. Old entries are dropped even when the text cannot be parsed, while a badly
 * encoded member ends the load with an error.
 */
#include "records/JsonLanguage.h"

#include <gtest/gtest.h>

using Texts = std::map<std::string, std::wstring>;

TEST(JsonLanguage, LoadsStringMembers)
{
    Texts texts { { "old", L"x" } };
    EXPECT_EQ(JsonLanguage::parse(R"({"b":"Gr\u00fc\u00dfe","a":"Hi","n":5,"o":{},"z":null})", texts), 0);
    EXPECT_EQ(texts, (Texts { { "a", L"Hi" }, { "b", L"Gr\u00fc\u00dfe" } }));

    for (const char* other : { "[\"a\"]", "5" }) {
        texts = { { "old", L"x" } };
        EXPECT_EQ(JsonLanguage::parse(other, texts), 0) << other;
        EXPECT_TRUE(texts.empty()) << other;
    }
    for (const char* bad : { "", "not json", "{\"a\":" }) {
        texts = { { "old", L"x" } };
        EXPECT_EQ(JsonLanguage::parse(bad, texts), -1) << bad;
        EXPECT_TRUE(texts.empty()) << bad;
    }
    EXPECT_EQ(JsonLanguage::parse(nullptr, texts), -1);
}

TEST(JsonLanguage, InvalidUtf8IsRefusedAfterEarlierMembers)
{
    Texts texts;
    // Members load in text order: "a" is stored, the bad byte in "b" stops the load, and "c" is
    // not reached.
    EXPECT_EQ(JsonLanguage::parse("{\"a\":\"ok\",\"b\":\"\xff\",\"c\":\"late\"}", texts), -1);
    EXPECT_EQ(texts, (Texts { { "a", L"ok" } }));
}
