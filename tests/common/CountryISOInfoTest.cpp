/*
 * Checks a fixed table that ties countries and their codes to time zones and UTC offset labels,
 * and the calls that read or change the zone of the system. Lookups are pinned on single rows and
 * at both ends of the table; a walk over the rows then recomputes their labels from the machine's
 * own zone database, so /usr/share/zoneinfo has to be installed. The zone setters and the link
 * reader work on paths below a TestRoot, whose journal records the commands they issue.
 */
#include "common/CountryISOInfo.h"

#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include "support/ScopedTz.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

namespace {

// Formats an offset in seconds east of UTC the way the table does. The digits come from the
// absolute value and the sign is added by hand, as a negative offset would otherwise print
// negative hours and minutes: -12600 gives 210 minutes and so "UTC -03:30".
std::string labelOf(long seconds)
{
    if (seconds == 0)
        return "UTC";
    char label[48];
    long minutes = std::labs(seconds) / 60;
    std::snprintf(
        label, sizeof(label), "UTC %c%02ld:%02ld", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return label;
}

} // namespace

TEST(CountryISOInfoTest, LookUps)
{
    EXPECT_EQ(419, CountryISOInfo::indexOfCode("VN"));
    EXPECT_EQ(-1, CountryISOInfo::indexOfCode("vn"));
    EXPECT_EQ(-1, CountryISOInfo::indexOfCode(""));
    EXPECT_EQ(419, CountryISOInfo::indexOfZone("Asia/Ho_Chi_Minh"));
    // This is the older tzdata alias of Asia/Ho_Chi_Minh; the table lists a zone under one name
    // and does not resolve aliases.
    EXPECT_EQ(-1, CountryISOInfo::indexOfZone("Asia/Saigon"));
    EXPECT_EQ(382, CountryISOInfo::indexOfCode("US"));
    EXPECT_STREQ("America/Adak", CountryISOInfo::zoneAt(382));
    EXPECT_EQ(382, CountryISOInfo::indexOfCountry("United States"));
    EXPECT_EQ(CountryISOInfo::indexOfCode("BL"), CountryISOInfo::indexOfCountry("Saint Barth\xc3\xa9lemy"));

    EXPECT_STREQ("AF", CountryISOInfo::codeAt(0));
    EXPECT_STREQ("UTC +04:30", CountryISOInfo::offsetAt(0));
    EXPECT_STREQ("Zimbabwe", CountryISOInfo::countryAt(424));
    EXPECT_STREQ("UTC", CountryISOInfo::offsetAt(CountryISOInfo::indexOfZone("Africa/Abidjan")));
    EXPECT_STREQ("UTC +05:45", CountryISOInfo::offsetAt(CountryISOInfo::indexOfZone("Asia/Kathmandu")));
    // Row 424 is the last, so 425 and -1 lie just outside the table and give a null pointer.
    EXPECT_EQ(nullptr, CountryISOInfo::zoneAt(425));
    EXPECT_EQ(nullptr, CountryISOInfo::codeAt(-1));
}

TEST(CountryISOInfoTest, TableAgreesWithTzdata)
{
    int us = 0;
    std::set<std::string> zones;
    for (int row = 0; row < CountryISOInfo::ROW_COUNT; ++row) {
        std::string zone = CountryISOInfo::zoneAt(row);
        EXPECT_TRUE(zones.insert(zone).second) << "duplicate " << zone;
        if (row > 0) {
            std::string prev = CountryISOInfo::countryAt(row - 1), country = CountryISOInfo::countryAt(row);
            // Rows are ordered by country name and, within a country, by zone, both compared
            // bytewise.
            EXPECT_TRUE(prev < country || (prev == country && CountryISOInfo::zoneAt(row - 1) < zone)) << row;
        }
        us += std::string(CountryISOInfo::codeAt(row)) == "US";

        struct stat info;
        // With an unknown TZ name the C library falls back to UTC without an error, so a missing
        // zone would look like a wrong label further down.
        ASSERT_EQ(0, ::stat(("/usr/share/zoneinfo/" + zone).c_str(), &info)) << zone << " not in tzdata";

        std::string expected;
        if (zone == "Antarctica/Vostok")
            expected = "UTC +06:00";
        else if (zone == "Antarctica/Macquarie")
            expected = "UTC +11:00";
        else {
            ScopedTz tz(":" + zone);
            // The labels hold the offset in force in July, which includes northern summer time:
            // New York has -14400 seconds then, so "UTC -04:00".
            std::time_t midsummer = 1593604800; // 2020-07-01 12:00 UTC
            std::tm local {};
            localtime_r(&midsummer, &local);
            expected = labelOf(local.tm_gmtoff);
        }
        EXPECT_EQ(expected, CountryISOInfo::offsetAt(row)) << zone;
    }
    EXPECT_EQ(29, us);
}

TEST(CountryISOInfoTest, UtcOffsetHoursCutsTheFraction)
{
    // POSIX TZ strings count hours west of Greenwich, so their sign is the reverse of the offset.
    // The cut goes toward zero: 9:30 west is -9.5 and becomes -9, not -10.
    struct Case {
        const char* zone;
        float hours;
    } cases[] = { { "UTC0", 0 }, { "<+0545>-5:45", 5 }, { "<-0930>9:30", -9 }, { "<+07>-7", 7 } };
    for (const Case& c : cases) {
        ScopedTz tz(c.zone);
        float hours = 99;
        EXPECT_EQ(1, CountryISOInfo::utcOffsetHours(hours));
        EXPECT_EQ(c.hours, hours) << c.zone;
    }
}

TEST(CountryISOInfoTest, CurrentZoneIsTheLinkTarget)
{
    TestRoot root;
    std::string zone = "stale";
    EXPECT_EQ(0, CountryISOInfo::getCurrentZone(zone));
    EXPECT_EQ("", zone);

    std::filesystem::create_directories(root.path("/etc"));
    std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Ho_Chi_Minh", root.path("/etc/localtime"));
    EXPECT_EQ(1, CountryISOInfo::getCurrentZone(zone));
    EXPECT_EQ("/usr/share/zoneinfo/Asia/Ho_Chi_Minh", zone);

    std::filesystem::remove(root.path("/etc/localtime"));
    // The target has 101 characters, of which the first 80 are returned, still with a result of 1.
    std::string longTarget = "/" + std::string(100, 'z');
    std::filesystem::create_symlink(longTarget, root.path("/etc/localtime"));
    EXPECT_EQ(1, CountryISOInfo::getCurrentZone(zone));
    EXPECT_EQ(longTarget.substr(0, 80), zone);
}

TEST(CountryISOInfoTest, ZoneSettersOnlyTakeZonesOfTheTable)
{
    TestRoot root;
    EXPECT_TRUE(CountryISOInfo::setZone("Asia/Ho_Chi_Minh"));
    EXPECT_FALSE(CountryISOInfo::setZone("Asia/Saigon"));
    EXPECT_FALSE(CountryISOInfo::setZone("Asia/Tokyo; reboot"));
    EXPECT_FALSE(CountryISOInfo::setZone(""));

    // Without "/etc/localtime" the link is left alone.
    EXPECT_FALSE(CountryISOInfo::setZoneByLink(419));
    root.writeFile("/etc/localtime", "TZif");
    EXPECT_TRUE(CountryISOInfo::setZoneByLink(419));
    EXPECT_FALSE(CountryISOInfo::setZoneByLink(425));
    EXPECT_FALSE(CountryISOInfo::setZoneByLink(-1));

    // Refused calls leave no line in the journal. The ln command is recorded but not run, which is
    // why the file still holds its old content afterwards.
    EXPECT_EQ("timedatectl set-timezone Asia/Ho_Chi_Minh\n"
              "ln -sf /usr/share/zoneinfo/Asia/Ho_Chi_Minh "
            + root.path("/etc/localtime") + "\n",
        root.journal());
    EXPECT_EQ("TZif", root.readFile("/etc/localtime"));
}
