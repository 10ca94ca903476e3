/*
 * Tests the text helpers: numbers to text and back, UTF-8 and wide strings, searching, replacing
 * and splitting, random values and hex output. The tests are independent of each other, but inside
 * one test a variable is often reused on purpose, so that its old value shows whether a call
 * replaces, clears or keeps its output. Much of the expected behaviour is particular to these
 * helpers and differs from the standard functions, so callers may depend on it.
 */
#include "common/GeneralUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <stdexcept>

using Texts = std::vector<std::string>;

TEST(GeneralUtils, NumbersToText)
{
    std::string out = "old";
    EXPECT_EQ(GeneralUtils::intToString(-42, out), 1);
    EXPECT_EQ(out, "-42");
    GeneralUtils::uintToString(UINT_MAX, out);
    EXPECT_EQ(out, "4294967295");
    GeneralUtils::int64ToString(INT64_MIN, out);
    EXPECT_EQ(out, "-9223372036854775808");
    GeneralUtils::uint64ToString(UINT64_MAX, out);
    EXPECT_EQ(out, "18446744073709551615");
    GeneralUtils::floatToString(1.5f, out);
    EXPECT_EQ(out, "1.500000");
    GeneralUtils::floatToString(3e38f, out);
    // 3e38 has 39 digits before the point, so a small fixed buffer would cut the text; finding the
    // six decimals at the end shows that it is whole.
    EXPECT_EQ(out.substr(out.size() - 7), ".000000");
    GeneralUtils::doubleToString(2, 3.14159, out);
    EXPECT_EQ(out, "3.14");
    GeneralUtils::doubleToString(0, 2.5, out);
    // 2.5 is an exact tie in binary and goes to the even neighbour, so the result is 2 and not 3.
    EXPECT_EQ(out, "2");
    GeneralUtils::doubleToString(3, -0.5, out);
    EXPECT_EQ(out, "-0.500");
}

TEST(GeneralUtils, IsNumber)
{
    // The check looks at characters only: one optional sign, then digits and dots in any number,
    // even none. That is why a lone sign and "1.2.3" pass while exponents, blanks and hex do not.
    for (const char* text : { "0", "+", "-", ".", "1.2.3", "-12", "+3.5" })
        EXPECT_TRUE(GeneralUtils::isNumber(text)) << text;
    for (const char* text : { "", "1e5", " 1", "1 ", "--1", "+-1", "0x10", "abc" })
        EXPECT_FALSE(GeneralUtils::isNumber(text)) << text;
}

TEST(GeneralUtils, TextToNumbers)
{
    int i = 7;
    // A lone sign passes as a number and converts to 0, so true does not prove that there were
    // digits.
    EXPECT_TRUE(GeneralUtils::stringToInt("+", i));
    EXPECT_EQ(i, 0);
    i = 7;
    // On failure stringToInt sets its output to 0, whereas stringToLong below leaves the old value
    // alone.
    EXPECT_FALSE(GeneralUtils::stringToInt("x1", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(GeneralUtils::stringToInt("-123", i));
    EXPECT_EQ(i, -123);

    long l = 9;
    EXPECT_FALSE(GeneralUtils::stringToLong("", l));
    EXPECT_EQ(l, 9);
    EXPECT_TRUE(GeneralUtils::stringToLong("12.9", l));
    // Conversion ends at the dot, so the fraction is cut and not rounded.
    EXPECT_EQ(l, 12);

    unsigned long ul = 0;
    EXPECT_TRUE(GeneralUtils::stringToUlong("-1", ul));
    // A minus sign is accepted and the value wraps around, as with strtoul.
    EXPECT_EQ(ul, ULONG_MAX);

    double d = 0;
    EXPECT_FALSE(GeneralUtils::stringToDouble(".", d));
    EXPECT_TRUE(GeneralUtils::stringToDouble("-2.25", d));
    EXPECT_DOUBLE_EQ(d, -2.25);
    float f = 0;
    EXPECT_TRUE(GeneralUtils::stringToFloat("0.5", f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_FALSE(GeneralUtils::stringToFloat("nan", f));
}

TEST(GeneralUtils, StringToInt64ReportsAZeroOverAValue)
{
    int64_t v = 5;
    // Zero is a special case: while v holds another value, the text "0" sets v to 0 but returns
    // false. Once v is 0, the same text returns true.
    EXPECT_FALSE(GeneralUtils::stringToInt64("0", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(GeneralUtils::stringToInt64("0", v));
    EXPECT_TRUE(GeneralUtils::stringToInt64("9223372036854775807", v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_FALSE(GeneralUtils::stringToInt64(static_cast<const char*>(nullptr), v));
    EXPECT_FALSE(GeneralUtils::stringToInt64("12a", v));
    EXPECT_EQ(v, INT64_MAX);
}

TEST(GeneralUtils, Utf8AndWideTexts)
{
    // The four characters take one, two, three and four bytes in UTF-8. The last one fits a single
    // wchar_t only where that type has 32 bits, as on Linux.
    const std::wstring wide = L"a\u00e9\u20ac\U0001F600";
    const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(GeneralUtils::wstringToUtf8(wide), utf8);
    EXPECT_EQ(GeneralUtils::utf8ToWstring(utf8.c_str()), wide);
    EXPECT_EQ(GeneralUtils::utf8ToWstring(nullptr), L"");
    EXPECT_EQ(GeneralUtils::utf8ToWstring(""), L"");
    EXPECT_EQ(GeneralUtils::wstringToUtf8(L""), "");

    // 0x110000 is one past the last Unicode code point, and 0xD800 is half of a surrogate pair;
    // neither has a valid UTF-8 form.
    EXPECT_THROW(
        GeneralUtils::wstringToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), std::range_error);
    EXPECT_THROW(
        GeneralUtils::wstringToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), std::range_error);
    // In order: a byte that never occurs, two sequences cut short, an overlong form, an encoded
    // surrogate, a value past the last code point, and a continuation byte without a start.
    for (const char* bad :
        { "\xff", "\xc3", "a\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80" }) {
        try {
            GeneralUtils::utf8ToWstring(bad);
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
        }
    }

    std::string narrow = "x";
    EXPECT_EQ(GeneralUtils::bytesToString(L"A\u0141", narrow), 1);
    // Only the low byte of a wide character survives: 0x141 becomes 0x41, which is "A" again.
    EXPECT_EQ(narrow, std::string("A\x41"));
}

TEST(GeneralUtils, TextHelpers)
{
    std::string out;
    const char withZero[] = { 'a', '\0', 'b' };
    GeneralUtils::bufferToString(withZero, 3, out);
    EXPECT_EQ(out, std::string(withZero, 3));

    EXPECT_EQ(GeneralUtils::removeSpaces(" a b  c "), "abc");
    EXPECT_EQ(GeneralUtils::removeChar("a:b:c", ':'), "abc");
    EXPECT_EQ(GeneralUtils::countChar("a,b,,c", ','), 3);
    EXPECT_EQ(GeneralUtils::countChar("", ','), 0);

    std::string text = "MiXed 1";
    GeneralUtils::toUpper(text);
    EXPECT_EQ(text, "MIXED 1");
    GeneralUtils::toLower(text);
    EXPECT_EQ(text, "mixed 1");

    EXPECT_TRUE(GeneralUtils::equalsIgnoreCase("TRUE", "true"));
    EXPECT_TRUE(GeneralUtils::equalsIgnoreCase(std::string("Ab"), std::string("aB")));
    EXPECT_FALSE(GeneralUtils::equalsIgnoreCase("true", "truex"));
    EXPECT_FALSE(GeneralUtils::equalsIgnoreCase(nullptr, "x"));

    EXPECT_TRUE(GeneralUtils::contains("veskGpio", "Gpio"));
    // An empty needle is not found, unlike with std::string::find, which reports it at position 0.
    EXPECT_FALSE(GeneralUtils::contains("veskGpio", ""));
    EXPECT_FALSE(GeneralUtils::contains("", "a"));
    EXPECT_FALSE(GeneralUtils::contains(nullptr, "a"));
}

TEST(GeneralUtils, GetFieldValue)
{
    const std::string status = "Name:\tveskGpio\nUmask:\t0022\nPid:\t1234\n";
    std::string out = "old";
    EXPECT_TRUE(GeneralUtils::getFieldValue(status, "Name", out));
    EXPECT_EQ(out, "veskGpio");
    EXPECT_TRUE(GeneralUtils::getFieldValue(status, "Pid", out));
    EXPECT_EQ(out, "1234");
    EXPECT_FALSE(GeneralUtils::getFieldValue(status, "PPid", out));
    // A missing field empties the output, so the 1234 of the call before does not remain.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(GeneralUtils::getFieldValue("Last:\t7", "Last", out));
    EXPECT_EQ(out, "7");
}

TEST(GeneralUtils, ReplaceAll)
{
    struct {
        std::string text, needle, replacement, expected;
    } cases[] = {
        { "a.b.c", ".", "::", "a::b::c" },
        { "aaa", "a", "aa", "aaaaaa" }, // continues after each replacement
        { "abc", "", "x", "abc" },
        { "abc", "b", "b", "abc" },
        { "", "a", "b", "" },
        { "abab", "ab", "", "" },
    };
    // The case is copied because replaceAll changes the text in place.
    for (auto c : cases) {
        GeneralUtils::replaceAll(c.text, c.needle, c.replacement);
        EXPECT_EQ(c.text, c.expected) << c.needle;
    }
    std::wstring wide = L"\u00e9-\u00e9";
    GeneralUtils::replaceAll(wide, L"\u00e9", L"e");
    EXPECT_EQ(wide, L"e-e");
}

TEST(GeneralUtils, NormalizeSpaces)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "  a \t b\n\nc  ", "a b c" },
        { "", "" },
        { " \t ", "" },
        { "abc", "abc" },
        { "a  b", "a b" },
    };
    for (const auto& c : cases) {
        // normalizeSpaces works inside the buffer it gets, so the literal is copied into writable
        // memory; the + 1 takes the terminating zero along.
        std::vector<char> buffer(c.in, c.in + std::strlen(c.in) + 1);
        EXPECT_STREQ(GeneralUtils::normalizeSpaces(buffer.data()), c.out) << c.in;
    }
    EXPECT_EQ(GeneralUtils::normalizeSpaces(nullptr), nullptr);
}

TEST(GeneralUtils, RandomValues)
{
    EXPECT_EQ(GeneralUtils::randomInRange(5, 5), 5);
    EXPECT_EQ(GeneralUtils::randomInRange(6, 5), -1);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(GeneralUtils::randomInRange(0, 2));
    // The upper bound is excluded, so 2 never appears. If both values are equally likely, the
    // chance that 200 draws miss one is about 2 in 2 to the power of 200.
    EXPECT_EQ(seen, std::set<int>({ 0, 1 }));
    // The distance between these bounds does not fit an int, so the range has to be computed in a
    // wider or unsigned type.
    int wide = GeneralUtils::randomInRange(INT_MIN, INT_MAX);
    EXPECT_LT(wide, INT_MAX);

    std::string text = GeneralUtils::randomString(300);
    ASSERT_EQ(text.size(), 300u);
    for (char c : text) {
        // The codes run from "0" to "y". The range between them includes punctuation such as ":"
        // (58), so the text is not limited to letters and digits.
        EXPECT_GE(c, 48);
        EXPECT_LE(c, 121);
    }
    EXPECT_EQ(GeneralUtils::randomString(0), "");
}

TEST(GeneralUtils, BytesToHex)
{
    const unsigned char bytes[] = { 0x00, 0x0f, 0xab, 0xff };
    EXPECT_EQ(GeneralUtils::bytesToHex(bytes, 4), "000fabff");
    EXPECT_EQ(GeneralUtils::bytesToHex(bytes, 0), "");
}

TEST(GeneralUtils, Split)
{
    struct {
        std::string text, delimiter;
        Texts expected;
    } cases[] = {
        { "a,,b,", ",", { "a", "", "b", "" } },
        { ",x", ",", { "", "x" } },
        { "", ",", { "" } },
        { "one", ",", { "one" } },
        { "a::b", "::", { "a", "b" } },
        { "a,b", "", { "a,b" } },
    };
    // The list is shared by the cases and starts with an old entry, so a split that only appended
    // would fail at once. Empty parts are kept: "a,,b," has three commas and gives four parts.
    Texts list = { "stale" };
    for (const auto& c : cases) {
        GeneralUtils::split(c.text, c.delimiter, list);
        EXPECT_EQ(list, c.expected) << c.text;
    }
    GeneralUtils::splitCString("1 2", " ", list);
    EXPECT_EQ(list, Texts({ "1", "2" }));
    GeneralUtils::splitCString(nullptr, ",", list);
    // A null text is split like an empty one and gives a single empty part.
    EXPECT_EQ(list, Texts({ "" }));
}

TEST(GeneralUtils, ExtractAfterPrefix)
{
    // The value runs from the prefix to the end character, or to the end of the text if there is
    // none, and loses its inner blanks too. A missing prefix gives an empty string.
    EXPECT_EQ(GeneralUtils::extractAfterPrefix("key = a b ;rest", "key =", ';'), "ab");
    EXPECT_EQ(GeneralUtils::extractAfterPrefix("key=abc", "key=", ';'), "abc");
    EXPECT_EQ(GeneralUtils::extractAfterPrefix("abc", "key=", ';'), "");
}
