/*
 * Checks the time helpers and the text-to-number helpers, mostly through tables of input and
 * expected result. The time tests change process-wide environment variables, TZ and the time
 * scale, and put them back or remove them before they end, since later tests in the same process
 * would see them. The conversion tests also pin what happens to bad input: some helpers return 0,
 * others return false and leave the output alone.
 */
#include "common/ConvertUtils.h"
#include "common/TimeUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

TEST(TimeUtils, DateTexts)
{
    EXPECT_TRUE(
        std::regex_match(TimeUtils::currentDateTime(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(TimeUtils::currentDateUtc(), std::regex(R"(\d{4}-\d\d-\d\d)")));
    int seconds = TimeUtils::secondsSinceMidnight();
    EXPECT_GE(seconds, 0);
    EXPECT_LT(seconds, 86400);
    // The two clocks are read one after the other, so a second may tick over in between; 2 allows
    // for that.
    EXPECT_NEAR(TimeUtils::now(), static_cast<int>(time(nullptr)), 2);
}

TEST(TimeUtils, LocalTimeFollowsTheZone)
{
    const char* old = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid once setenv changes TZ.
    std::string saved = old ? old : "";
    // POSIX zone texts count hours west of Greenwich, so the minus sign means two hours ahead of
    // UTC. Time 0 is then 02:00 on 1 January 1970, and tm_year counts from 1900, hence 70.
    setenv("TZ", "UTC-2", 1);
    tzset();
    struct tm t = TimeUtils::localTime(0);
    EXPECT_EQ(t.tm_hour, 2);
    EXPECT_EQ(t.tm_year, 70);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read TZ again, so the restored zone is in force for the tests that
    // follow.
    tzset();
}

TEST(TimeUtils, TimeOfDayTexts)
{
    // A leading date is ignored and seconds may be left out: 12:30:15 is 12 * 3600 + 30 * 60 + 15
    // = 45015, and 07:05 is 25200 + 300 = 25500. Text without a time gives 0, the same as
    // midnight.
    struct {
        const char* text;
        int seconds;
    } cases[] = {
        { "12:30:15", 45015 },
        { "2026/01/02 12:30:15", 45015 },
        { "00:00:00", 0 },
        { "23:59:59", 86399 },
        { "", 0 },
        { "garbage", 0 },
        { "07:05", 25500 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeUtils::timeOfDayToSeconds(c.text), c.seconds) << c.text;

    // Hours do not wrap at a day: 90000 is 25 * 3600.
    EXPECT_EQ(TimeUtils::secondsToTimeOfDay(90000), "25:00:00");
    EXPECT_EQ(TimeUtils::secondsToTimeOfDay(45015), "12:30:15");
    EXPECT_EQ(TimeUtils::secondsToTimeOfDay(0), "00:00:00");
}

TEST(TimeUtils, AddSecondsWrapped)
{
    // The sum wraps into one day, but a full day stays 86400 and does not become 0; only 86401
    // turns into 1. A negative sum gains a day: -3600 + 1800 = -1800, which becomes 84600.
    struct {
        int offset, seconds, expected;
    } cases[] = {
        { 3600, 86400, 3600 },
        { -3600, 1800, 86400 - 1800 },
        { 0, 86400, 86400 },
        { 0, 86401, 1 },
        { -3600, 7200, 3600 },
        { 7200, 100, 7300 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeUtils::addSecondsWrapped(c.offset, c.seconds), c.expected)
            << c.offset << " " << c.seconds;
    int utc = TimeUtils::utcSecondsWithOffset(0);
    EXPECT_GE(utc, 0);
    // Inclusive, unlike the check on secondsSinceMidnight, because 86400 is a valid wrapped value.
    EXPECT_LE(utc, 86400);
}

TEST(TimeUtils, SleepsAreScaled)
{
    // At this scale the calls below ask for 5, 100, 0 and 15 ms, about 120 ms in all, which lies
    // between the two bounds at the end. Unscaled they would take 12 seconds.
    setenv("VESK_TIME_SCALE", "0.01", 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TimeUtils::sleepMilliseconds(500), 1);
    EXPECT_EQ(TimeUtils::sleepSeconds(10), 0);
    EXPECT_EQ(TimeUtils::sleepMilliseconds(0), 1);
    EXPECT_EQ(TimeUtils::sleepMilliseconds(1500), 1); // beyond the usual range, no failure
    auto elapsed = std::chrono::steady_clock::now() - start;
    unsetenv("VESK_TIME_SCALE");
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
}

TEST(ConvertUtils, HexStringToInt)
{
    // The results fit a reader that skips everything but 0-9 and upper-case A-F: "1f" gives 1, the
    // blank in "12 34" drops out, and "ab0x10" leaves 010, which is 16.
    struct {
        const char* text;
        int expected;
    } cases[] = {
        { "0x1F", 31 },
        { "1f", 1 },
        { "12 34", 0x1234 },
        { "", 0 },
        { "ab0x10", 16 },
        { "FFFF", 65535 },
    };
    for (const auto& c : cases) {
        // Starts at -1 so that the empty text proves the function writes a 0.
        int out = -1;
        EXPECT_EQ(ConvertUtils::hexStringToInt(c.text, out), 1);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(ConvertUtils, DigitsAndBytes)
{
    int value = 99;
    EXPECT_TRUE(ConvertUtils::hexDigitValue('B', value));
    EXPECT_EQ(value, 11);
    // Only upper-case letters count here, and a refused digit leaves value at 11. hexDigitToBinary
    // below does take lower case; it replaces the old text on success and keeps it on failure.
    EXPECT_FALSE(ConvertUtils::hexDigitValue('b', value));
    EXPECT_EQ(value, 11);

    std::string bits = "keep";
    EXPECT_TRUE(ConvertUtils::hexDigitToBinary('a', bits));
    EXPECT_EQ(bits, "1010");
    EXPECT_FALSE(ConvertUtils::hexDigitToBinary('g', bits));
    EXPECT_EQ(bits, "1010");

    EXPECT_EQ(ConvertUtils::binaryTextToByte("10000001"), 0x81);
    // The first character is the top bit, so short text is filled with zeros on the right. A ninth
    // character is ignored, and a character other than 0 or 1 still takes up its place: "x1" is
    // 01000000, or 0x40.
    EXPECT_EQ(ConvertUtils::binaryTextToByte("1"), 0x80);
    EXPECT_EQ(ConvertUtils::binaryTextToByte("000000011"), 0x01);
    EXPECT_EQ(ConvertUtils::binaryTextToByte("x1"), 0x40);

    EXPECT_EQ(ConvertUtils::hexPairToByte("a5"), 0xa5);
    EXPECT_EQ(ConvertUtils::hexPairToByte("F"), 0);
    EXPECT_EQ(ConvertUtils::hexPairToByte(""), 0);

    unsigned char buffer[4];
    // The buffer starts uninitialised, so the 0 found in buffer[3] was written by the call. One
    // byte is kept for it, which is why five bytes of input fill only three of the four places.
    EXPECT_EQ(ConvertUtils::hexStringToBytes("0aFF10", buffer, sizeof buffer), 3u);
    EXPECT_EQ(buffer[0], 0x0a);
    EXPECT_EQ(buffer[1], 0xff);
    EXPECT_EQ(buffer[2], 0x10);
    EXPECT_EQ(buffer[3], 0);
    // Never beyond the buffer.
    EXPECT_EQ(ConvertUtils::hexStringToBytes("0102030405", buffer, sizeof buffer), 3u);
    EXPECT_EQ(buffer[3], 0);

    const unsigned char data[] = { 0xff, 0x02, 0x10 };
    // 0xff + 0x02 + 0x10 is 0x111, of which the low byte remains.
    EXPECT_EQ(ConvertUtils::checksum8(data, 3), 0x11);
    EXPECT_EQ(ConvertUtils::checksum8(data, 0), 0);
}

TEST(ConvertUtils, ParseNumber)
{
    // The whole text has to be a number, decimal or 0x hex; one stray character, blank or sign
    // makes the result 0, so a caller cannot tell bad text from a real 0.
    struct {
        const char* text;
        unsigned long expected;
    } cases[] = {
        { "42", 42 },
        { "0x1f", 31 },
        { "0xZZ", 0 },
        { "0x1-", 0 },
        { "4 2", 0 },
        { "-1", 0 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertUtils::parseNumber(c.text), c.expected) << c.text;
}

TEST(ConvertUtils, RoundAndBinary)
{
    // Halves round away from zero on both sides, and a value too large for an int stops at the
    // limit.
    EXPECT_EQ(ConvertUtils::roundToInt(2.5f), 3);
    EXPECT_EQ(ConvertUtils::roundToInt(-2.5f), -3);
    EXPECT_EQ(ConvertUtils::roundToInt(2.49f), 2);
    EXPECT_EQ(ConvertUtils::roundToInt(1e20f), INT32_MAX);
    // The text has a fixed width of 64 digits after the prefix, with leading zeros kept.
    EXPECT_EQ(ConvertUtils::toBinaryString(5), "0b" + std::string(61, '0') + "101");
    EXPECT_EQ(ConvertUtils::toBinaryString(UINT64_MAX), "0b" + std::string(64, '1'));
}
