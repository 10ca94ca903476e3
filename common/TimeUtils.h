#ifndef VESK_COMMON_TIMEUTILS_H
#define VESK_COMMON_TIMEUTILS_H

#include <ctime>
#include <string>

// Date texts, seconds of the day and sleeps. Sleeps are scaled by
// VESK_TIME_SCALE.
namespace TimeUtils {

// Seconds since the epoch.
int now();
// Local time as "YYYY/MM/DD hh:mm:ss".
std::string currentDateTime();
// UTC date as "YYYY-MM-DD"; empty when the clock cannot be read.
std::string currentDateUtc();
struct tm localTime(time_t when);
struct tm localTimeNow();
int secondsSinceMidnight();
// "hh:mm:ss" (only the last 8 characters of a longer text) to seconds.
int timeOfDayToSeconds(const std::string& text);
// "hh:mm:ss"; hours are not wrapped.
std::string secondsToTimeOfDay(int seconds);
// offset + seconds brought back into a day.
int addSecondsWrapped(int offset, int seconds);
// Seconds of the UTC day moved by offset; -1 when the clock cannot be read.
int utcSecondsWithOffset(int offset);
// 1 after the full sleep, -1 when a signal cut it short.
int sleepMilliseconds(int milliseconds);
// 0 after the full sleep, -1 when a signal cut it short.
int sleepSeconds(int seconds);

} // namespace TimeUtils

#endif
