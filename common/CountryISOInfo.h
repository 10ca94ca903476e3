#ifndef VESK_COMMON_COUNTRYISOINFO_H
#define VESK_COMMON_COUNTRYISOINFO_H

#include <string>

// Countries with their ISO 3166 codes, IANA time zones and UTC offsets, one
// row per zone, ordered by country name and then zone; and the board's time
// zone.
class CountryISOInfo {
public:
    virtual ~CountryISOInfo() = default;

    static constexpr int ROW_COUNT = 425;
    // code, country, zone, offset ("UTC +07:00", "UTC" for zero)
    static const char* const arr[ROW_COUNT][4];

    // The column of a row; nullptr outside 0..424.
    static const char* codeAt(int row);
    static const char* countryAt(int row);
    static const char* zoneAt(int row);
    static const char* offsetAt(int row);

    // The first row whose column equals the text exactly; -1 when none.
    static int indexOfCode(const std::string& code);
    static int indexOfCountry(const std::string& country);
    static int indexOfZone(const std::string& zone);

    // Sets the system time zone to a zone of the table; false for others.
    static bool setZone(const std::string& zone);
    // Points "/etc/localtime" at the row's zone file; false for a row outside
    // the table or when "/etc/localtime" does not exist.
    static bool setZoneByLink(int row);
    // zone := the target of "/etc/localtime" (at most 80 characters).
    // 1, or 0 with zone empty when it is no readable link.
    static int getCurrentZone(std::string& zone);
    // hours := the local UTC offset in whole hours, the fraction cut off.
    static int utcOffsetHours(float& hours);
};

#endif
