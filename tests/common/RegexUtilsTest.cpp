/*
 * Checks the text helpers, the stopwatch and the status code lookup, mainly at the edges of their
 * input. Matching and replacing run through tables of cases, while the removal and extraction
 * tests reuse one variable, so their steps depend on order. The stopwatch test sleeps and
 * therefore relies on real time.
 */
#include "common/RegexUtils.h"
#include "common/Stopwatch.h"
#include "common/iMapStatusCode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(RegexUtilsTest, IsMatch)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        { "123", "^[0-9]+$", true },
        { "12a", "^[0-9]+$", false },
        { "", "^[0-9]+$", false },
        { "x12y", "[0-9]{2}", true },
        { "ab", "a|b", true },
        { "123", "^[0-9+$", false },
        { "123", "(", false },
    };
    // A pattern without anchors may match anywhere, so [0-9]{2} finds 12 inside x12y. One that
    // does not compile, such as a lone bracket, counts as no match.
    for (const Case& c : cases)
        EXPECT_EQ(c.match, RegexUtils::isMatch(c.text, c.pattern)) << c.text << " ~ " << c.pattern;
}

TEST(RegexUtilsTest, TextHelpers)
{
    EXPECT_TRUE(RegexUtils::equalsIgnoreCase("TRUE", "true"));
    EXPECT_FALSE(RegexUtils::equalsIgnoreCase("true", "true "));
    EXPECT_EQ(3, RegexUtils::countChar("a.b.c.", '.'));
    EXPECT_TRUE(RegexUtils::isAlphanumeric("abc123"));
    EXPECT_FALSE(RegexUtils::isAlphanumeric(""));
    EXPECT_FALSE(RegexUtils::isAlphanumeric("ab c"));
    // The two UTF-8 bytes of an accented letter are not accepted as alphanumeric.
    EXPECT_FALSE(RegexUtils::isAlphanumeric("\xc3\xa9"));
    EXPECT_EQ("def", RegexUtils::lastChars("abcdef", 3));
    // A count beyond the length returns the whole text, and a negative one returns nothing.
    EXPECT_EQ("ab", RegexUtils::lastChars("ab", 5));
    EXPECT_EQ("", RegexUtils::lastChars("ab", -1));
}

TEST(RegexUtilsTest, RemoveLast)
{
    std::string text = "ab";
    EXPECT_TRUE(RegexUtils::removeLast(text, 3));
    EXPECT_EQ("", text);
    // Removing too many characters succeeded above and emptied the text, but a text that is
    // already empty is refused.
    EXPECT_FALSE(RegexUtils::removeLast(text, 1));
    text = "abcd";
    EXPECT_FALSE(RegexUtils::removeLast(text, -1));
    EXPECT_EQ("abcd", text);
    EXPECT_TRUE(RegexUtils::removeLast(text, 1));
    EXPECT_EQ("abc", text);
    EXPECT_TRUE(RegexUtils::removeLast(text, 0));
    EXPECT_EQ("abc", text);
}

TEST(RegexUtilsTest, ReplaceAll)
{
    struct Case {
        const char *text, *from, *to, *result;
    } cases[] = {
        { "a.b.c", ".", "\\.", "a\\.b\\.c" },
        { "aaa", "a", "aa", "aaaaaa" },
        { "abab", "ab", "", "" },
        { "abc", "", "x", "abc" },
        { "xyz", "q", "r", "xyz" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Inserted text is not searched again, so replacing a with aa turns aaa into six letters
        // and stops. An empty search text changes nothing.
        RegexUtils::replaceAll(text, c.from, c.to);
        EXPECT_EQ(c.result, text) << c.text;
    }
}

TEST(RegexUtilsTest, ExtractDelimited)
{
    std::vector<std::string> list { "stale" };
    // The old list content is dropped and the empty pair of quotes is kept as an empty field. The
    // result is true even when no field is found, as the last call shows.
    EXPECT_TRUE(RegexUtils::extractDelimited(R"(connect "a" "" "b c")", '"', list));
    EXPECT_EQ((std::vector<std::string> { "a", "", "b c" }), list);

    EXPECT_TRUE(RegexUtils::extractDelimited(R"(x "one" "unclosed)", '"', list));
    EXPECT_EQ((std::vector<std::string> { "one" }), list);

    EXPECT_TRUE(RegexUtils::extractDelimited("no fields", '"', list));
    EXPECT_TRUE(list.empty());
}

TEST(StopwatchTest, MeasuresAndRestartsFromTheLastReading)
{
    Stopwatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double first = watch.elapsedSeconds();
    // sleep_for waits at least the time asked for, so this bound is firm, while the upper one
    // leaves room for a busy machine.
    EXPECT_GE(first, 0.02);
    EXPECT_LT(first, 5.0);

    testing::internal::CaptureStdout();
    watch.printAndRestart();
    std::string printed = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a prefix test.
    EXPECT_EQ(0u, printed.rfind("\nElapsed time: ", 0));
    EXPECT_EQ('\n', printed.back());
    // The first reading includes the 20 ms sleep, so a smaller one now shows that the watch was
    // restarted.
    EXPECT_LT(watch.elapsedSeconds(), first);
}

TEST(iMapStatusCodeTest, EveryCodeIsUnknown)
{
    iMapStatusCode codes;
    for (int code : { 0, 200, -1 })
        EXPECT_EQ("unknow", codes.getText(code));
}
