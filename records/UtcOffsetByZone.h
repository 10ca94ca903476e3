/*
 * Builds two lookup maps from one table of zones, one giving a display label and the other an
 * offset in seconds. Because both are filled from the same rows in the same order, a zone has
 * matching entries in each. Offsets are fixed numbers, so daylight saving time is not taken into
 * account. The maps are const, so look up with find, or with at, which throws for an unknown zone.
 */
#ifndef VESK_RECORDS_UTCOFFSETBYZONE_H
#define VESK_RECORDS_UTCOFFSETBYZONE_H

#include <string>
#include <unordered_map>

namespace utc_zone_detail {

struct ZoneRow {
    const char* zone;
    const char* label;
    // Signed and positive east of UTC; it must agree with the label in the same row. "UTC +05:30"
    // is 5 * 3600 + 30 * 60 = 19800, and "UTC -09:30" is -34200.
    int seconds;
};

// One zone per offset. Asia/Tbilisi appears twice: the first row wins, so
// no zone carries "UTC +05:00".
inline constexpr ZoneRow kZoneRows[] = {
    { "Pacific/Pago_Pago", "UTC -11:00", -39600 },
    { "Pacific/Tahiti", "UTC -10:00", -36000 },
    { "Pacific/Marquesas", "UTC -09:30", -34200 },
    { "Pacific/Pitcairn", "UTC -08:00", -28800 },
    { "America/Los_Angeles", "UTC -07:00", -25200 },
    { "America/Boise", "UTC -06:00", -21600 },
    { "America/Chicago", "UTC -05:00", -18000 },
    { "America/New_York", "UTC -04:00", -14400 },
    { "Antarctica/Rothera", "UTC -03:00", -10800 },
    { "America/Noronha", "UTC -02:00", -7200 },
    { "Atlantic/Cape_Verde", "UTC -01:00", -3600 },
    { "Africa/Banjul", "UTC", 0 },
    { "Europe/Guernsey", "UTC +01:00", 3600 },
    { "Europe/Zagreb", "UTC +02:00", 7200 },
    { "Europe/Athens", "UTC +03:00", 10800 },
    { "Asia/Tbilisi", "UTC +04:00", 14400 },
    { "Asia/Tbilisi", "UTC +05:00", 18000 },
    { "Asia/Colombo", "UTC +05:30", 19800 },
    { "Asia/Dhaka", "UTC +06:00", 21600 },
    { "Indian/Cocos", "UTC +06:30", 23400 },
    { "Asia/Ho_Chi_Minh", "UTC +07:00", 25200 },
    { "Asia/Singapore", "UTC +08:00", 28800 },
    { "Australia/Eucla", "UTC +08:45", 31500 },
    { "Asia/Tokyo", "UTC +09:00", 32400 },
    { "Australia/Darwin", "UTC +09:30", 34200 },
    { "Australia/Sydney", "UTC +10:00", 36000 },
    { "Australia/Melbourne", "UTC +10:30", 37800 },
    { "Asia/Magadan", "UTC +11:00", 39600 },
    { "Pacific/Fiji", "UTC +12:00", 43200 },
};

} // namespace utc_zone_detail

// IANA zone name -> display label ("UTC +07:00", "UTC" for offset zero).
inline const std::unordered_map<std::string, std::string> UtcOffsetByZone = [] {
    std::unordered_map<std::string, std::string> map;
    // emplace leaves an existing key alone, which is what makes the first row win; assigning
    // through operator[] would let the last one win.
    for (const auto& row : utc_zone_detail::kZoneRows)
        map.emplace(row.zone, row.label);
    return map;
}();

// IANA zone name -> UTC offset in seconds.
inline const std::unordered_map<std::string, int> UtcSecondsByZone = [] {
    std::unordered_map<std::string, int> map;
    for (const auto& row : utc_zone_detail::kZoneRows)
        map.emplace(row.zone, row.seconds);
    return map;
}();

#endif
