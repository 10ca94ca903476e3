/*
 * Formats dates, converts between clock texts and seconds of the day, and sleeps. The current time
 * comes from std::time and is broken down with localtime_r or gmtime_r, which fill the caller's
 * own struct instead of a shared one. Both sleeps take a negative length as zero and end the
 * process on an error other than an interrupting signal.
 */
#include "common/TimeUtils.h"

#include "common/VeskEnvironment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TimeUtils {

int now()
{
    return static_cast<int>(std::time(nullptr));
}

std::string currentDateTime()
{
    time_t t = std::time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&t, &local);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::string currentDateUtc()
{
    time_t t = std::time(nullptr);
    struct tm utc;
    if (t == static_cast<time_t>(-1) || !gmtime_r(&t, &utc))
        return std::string();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return buffer;
}

struct tm localTime(time_t when)
{
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&when, &local);
    return local;
}

struct tm localTimeNow()
{
    return localTime(std::time(nullptr));
}

int secondsSinceMidnight()
{
    struct tm local = localTimeNow();
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

int timeOfDayToSeconds(const std::string& text)
{
    // Keeping the tail lets a full date text through: "2024/01/02 01:02:03" is cut to "01:02:03",
    // which gives 3600 + 120 + 3 = 3723.
    std::string part = text.size() > 8 ? text.substr(text.size() - 8) : text;
    struct tm parsed;
    // Fields that strptime does not reach stay 0 and add nothing to the sum.
    std::memset(&parsed, 0, sizeof parsed);
    strptime(part.c_str(), "%H:%M:%S", &parsed);
    return parsed.tm_hour * 3600 + parsed.tm_min * 60 + parsed.tm_sec;
}

std::string secondsToTimeOfDay(int seconds)
{
    char buffer[64];
    // A count beyond one day runs on in the hours: 90061 gives "25:01:01".
    std::snprintf(
        buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return buffer;
}

int addSecondsWrapped(int offset, int seconds)
{
    // An offset of -7200 at 3600 gives -3600, moved up to 82800; 7200 at 82800 gives 90000,
    // brought down to 3600. At most one day is added, so offset must not be below -86400.
    int sum = offset + seconds;
    if (offset < 0) {
        if (sum < 0)
            sum += 86400;
    } else if (sum > 86400) {
        sum %= 86400;
    }
    return sum;
}

int utcSecondsWithOffset(int offset)
{
    time_t t = std::time(nullptr);
    struct tm utc;
    if (t == static_cast<time_t>(-1) || !gmtime_r(&t, &utc))
        return -1;
    return addSecondsWrapped(offset, utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec);
}

int sleepMilliseconds(int milliseconds)
{
    long micros = VeskEnvironment::scaledMicros(milliseconds > 0 ? milliseconds * 1000L : 0);
    struct timespec request;
    request.tv_sec = micros / 1000000;
    request.tv_nsec = (micros % 1000000) * 1000;
    if (nanosleep(&request, nullptr) == 0)
        return 1;
    if (errno == EINTR)
        return -1;
    std::exit(1);
}

int sleepSeconds(int seconds)
{
    long millis = VeskEnvironment::scaledMillis(seconds > 0 ? seconds * 1000L : 0);
    struct timespec deadline;
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0)
        std::exit(1);
    deadline.tv_sec += millis / 1000;
    deadline.tv_nsec += (millis % 1000) * 1000000;
    // tv_nsec must stay below one second, so the excess is carried: .8 s plus .5 s becomes one
    // more second and .3 s.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    // This call returns the error number itself instead of setting errno, so result is what gets
    // tested.
    int result = clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr);
    if (result == 0)
        return 0;
    if (result == EINTR) {
        std::printf("Interrupted by signal handler\n");
        std::fflush(stdout);
        return -1;
    }
    std::exit(1);
}

} // namespace TimeUtils
