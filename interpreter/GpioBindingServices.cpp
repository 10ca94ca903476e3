// Variable, counter, stopwatch, clock, schedule, weather, message and
// network builtins.
#include "interpreter/GpioBinding.h"

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "common/TimeUtils.h"
#include "common/veskEncry.h"
#include "interpreter/ScriptConfiguration.h"
#include "records/JsonMap.h"
#include "records/JsonStringArray.h"

#include <ctime>
#include <map>
#include <stdexcept>

namespace {

// Process-wide: an unsupported capability is told once per series of refusals.
bool gM2mUnsupportedNotified = false;
bool gWebHookUnsupportedNotified = false;
// Kept apart from the webhook flag, so that the notice about one kind of request does not silence
// the notice about the other.
bool gChannelUnsupportedNotified = false;

[[noreturn]] void throwNoNtp()
{
    throw std::runtime_error("no ntp");
}

// The members of base64 of a JSON object, as texts; none when it is not one.
std::map<std::string, std::string> decodeMembers(const std::string& argument)
{
    JsonMap map;
    if (map.parse(veskEncry::base64Decode(argument)) != 0)
        return {};
    return map.getStrings();
}

// Text that is no number becomes 0. Counters and stopwatches are numbered from 1, so the getters
// treat it as out of range and yield 0.
int numberFromText(const std::string& text)
{
    int n = 0;
    if (!GeneralUtils::stringToInt(text, n))
        return 0;
    return n;
}

} // namespace

// Slots are numbered 1 to 10 and n is not checked here, so the caller must keep to that range. The
// store uses n itself as its key, the array n - 1.
double GpioBinding::writePersistent(int n, double value)
{
    const int v = toInt(value);
    // The comparison is made after truncation: writing 3.9 stores 3, and a following 3.2 causes no
    // further store call.
    if (v != _persistent[n - 1]) {
        _persistent[n - 1] = v;
        getPrivateSettingInfoStore()->setPrivateInt(n, v);
    }
    return 0;
}

// The number is truncated before the range test, so 1.9 restarts counter 1, while 0.9 becomes 0
// and is ignored like any number outside 1 to 10.
double GpioBinding::restartCounter(double n)
{
    const int i = toInt(n);
    if (i >= 1 && i <= 10)
        _counter[i - 1] = 0;
    return 0;
}

double GpioBinding::increaseCounter(double n)
{
    const int i = toInt(n);
    if (i >= 1 && i <= 10)
        _counter[i - 1] += 1;
    return 0;
}

// Takes the number as text, unlike the two methods that change a counter. An invalid number yields
// 0, the same as a counter that was just restarted.
double GpioBinding::getCounter(const std::string& text)
{
    const int i = numberFromText(text);
    return i >= 1 && i <= 10 ? _counter[i - 1] : 0;
}

// Only the start time is kept and nothing runs in between; getStopwatch works out the elapsed time
// when it is asked.
double GpioBinding::restartStopwatch(double n)
{
    const int i = toInt(n);
    if (i >= 1 && i <= 20)
        _stopwatch[i - 1] = static_cast<double>(nowEpochSeconds());
    return 0;
}

// Started at second 1000 and read at 1060, a stopwatch yields 60. One that was never started still
// holds 0 and yields the whole epoch time.
double GpioBinding::getStopwatch(const std::string& text)
{
    const int i = numberFromText(text);
    return i >= 1 && i <= 20 ? static_cast<double>(nowEpochSeconds()) - _stopwatch[i - 1] : 0;
}

// Readings 0 and 1 tell whether the clock is synchronized and so must answer without it. The
// others raise until it is, so that a script does not act on a wrong time.
double GpioBinding::clockReading(int which)
{
    const bool synchronized = getTimerInfoStore()->isNtpSynchronized();
    if (which == 0)
        return synchronized ? 1 : 0;
    if (which == 1)
        return synchronized ? 0 : 1;
    if (!synchronized)
        throwNoNtp();
    // The time is taken once, so that the broken-down fields and the epoch value used for midnight
    // belong to the same second.
    const time_t now = time(nullptr);
    const struct tm local = TimeUtils::localTime(now);
    switch (which) {
    case 2:
        // Minutes since midnight: 5400 seconds, half past one, give 90.
        return TimeUtils::secondsSinceMidnight() / 60;
    case 3:
        // tm_wday counts from Sunday as 0; scripts get Monday as 1 through Sunday as 7.
        return local.tm_wday == 0 ? 7 : local.tm_wday;
    case 4:
        VESK_LOG_INFO("day of month:%d\n", local.tm_mday);
        return local.tm_mday;
    case 5:
        VESK_LOG_INFO("tm_mon:%d\n", local.tm_mon);
        // Passed on as tm_mon counts it, from 0 for January to 11 for December.
        return local.tm_mon;
    default:
        // The epoch second at which the local day began: at 01:02:03 it takes 3723 seconds off the
        // current time.
        return static_cast<double>(now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
    }
}

// The last name is remembered, so a script that sets the same name on each pass reaches the store
// only when the name changes.
double GpioBinding::writeVegetableName(const std::string& name)
{
    if (name != _cropName) {
        _cropName = name;
        getGpioInfoStore()->setAgrName(name);
    }
    return 0;
}

// The argument is base64 of a JSON object that maps English day or month names to true. With only
// monday set to true, the result is 1 on Mondays and 0 on other days. An argument that cannot be
// decoded has no members and yields 0.
double GpioBinding::readSchedule(const std::string& argument, bool month)
{
    // Both tables are indexed directly by the tm fields, so they must start with Sunday and
    // January and keep their order.
    static const char* const days[]
        = { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };
    static const char* const months[] = { "january", "february", "march", "april", "may", "june", "july",
        "august", "september", "october", "november", "december" };
    const struct tm local = TimeUtils::localTimeNow();
    const char* today = month ? months[local.tm_mon] : days[local.tm_wday];
    for (const auto& [key, value] : decodeMembers(argument)) {
        if (RegexUtils::equalsIgnoreCase(key, today) && RegexUtils::equalsIgnoreCase(value, "true"))
            return 1;
    }
    return 0;
}

void GpioBinding::pushNotice(const char* defaultText, const char* textId)
{
    std::string text = defaultText;
    std::string localized;
    getTextIdBase64(textId, localized);
    // The default text stays in place when no localized text was delivered, so the notice is never
    // blank for that reason.
    if (!localized.empty())
        text = localized;
    getNotificationInfoStore()->pushNotification(text, true);
}

// Lets one request through per 60 seconds, and both forms, by number and by gps text, share that
// window. Calls at seconds 1000, 1030, 1040 and 1060 give a request, a notice, nothing and a
// request.
double GpioBinding::requestWeather(double value, const std::string* gps)
{
    const int64_t now = nowEpochSeconds();
    if (now - _lastWeatherTime >= 60) {
        // The window opens before the request is made, so a request that fails uses it up as well.
        _lastWeatherTime = now;
        _weatherLimitNotified = false;
        if (gps)
            getSocialMediaInfoStore()->requestWeatherForecast(*gps);
        else
            requestWeatherForcast(std::max(0, toInt(value)));
    } else if (!_weatherLimitNotified) {
        _weatherLimitNotified = true;
        pushNotice("Weather forecast is rate limiting in 60 seconds", "TextId_notify_407");
    }
    return 0;
}

// The argument names a reading and a day. The weather data is base64 of a JSON array whose
// elements are again base64 of one JSON object per day, hence the two levels of decoding. Without
// a matching day or reading the result is 0, except for a timestamp without a matching day.
double GpioBinding::readWeatherForecast(const std::string& argument)
{
    std::string type;
    std::string day;
    for (const auto& [key, value] : decodeMembers(argument)) {
        VESK_LOG_INFO("READ_WEATHER_FORECAST key=%s value=%s\n", LogText::escape(key).c_str(),
            LogText::escape(value).c_str());
        if (RegexUtils::equalsIgnoreCase(key, "weatherType"))
            type = value;
        else if (RegexUtils::equalsIgnoreCase(key, "weatherDay"))
            day = value;
    }
    std::map<std::string, std::string> forecast;
    bool found = false;
    const std::string data = ScriptConfiguration::getInstance()->getWeatherData();
    if (!data.empty()) {
        JsonStringArray days;
        days.parse(veskEncry::base64Decode(data));
        for (const std::string& element : days.strings) {
            for (const auto& [key, value] : decodeMembers(element)) {
                // The key is matched in any case, but the day itself must match exactly.
                if (RegexUtils::equalsIgnoreCase(key, "weatherDay") && value == day) {
                    forecast = decodeMembers(element);
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    double result = 0;
    const bool timestamp = RegexUtils::equalsIgnoreCase(type, "timestamp");
    if (found) {
        for (const auto& [key, value] : forecast) {
            VESK_LOG_INFO("READ_WEATHER_FORECAST key=%s value=%s\n", LogText::escape(key).c_str(),
                LogText::escape(value).c_str());
            if (!RegexUtils::equalsIgnoreCase(key, type))
                continue;
            GeneralUtils::stringToDouble(value, result);
            if (timestamp) {
                const double now = static_cast<double>(nowLocalEpochSeconds());
                VESK_LOG_INFO("READ_WEATHER_FORECAST currentEpoch=%lf result=%lf\n", now, result);
                // A timestamp is turned into its age in hours: one 7200 seconds old yields 2. One
                // that lies in the future yields 0 rather than a negative age.
                result = now > result ? (now - result) / 3600 : 0;
            }
            break;
        }
    } else if (timestamp) {
        // With no forecast for the day, the age is given as 720 hours, which is 30 days. A 0 here
        // would look like a forecast that has just arrived.
        result = 720;
    }
    return result;
}

// Raises instead of sending when the clock is not synchronized, whatever the kind. E-mail and SMS
// must also be switched on; the Telegram message and the two reports have no such test here.
double GpioBinding::sendMessage(int which, const std::string& text)
{
    // Indexed by which, so the order must stay that of MessageKind.
    static const char* const names[]
        = { "SEND_EMAIL", "SEND_SMS", "SEND_TELEGRAM", "REPORT_EMAIL", "REPORT_TELEGRAM" };
    bool allowed = getTimerInfoStore()->isNtpSynchronized();
    if (allowed && which == SEND_EMAIL) {
        bool enabled = false;
        getHttpdInfoStore()->getEMailEnabled(enabled);
        allowed = enabled;
    } else if (allowed && which == SEND_SMS) {
        bool enabled = false;
        getHttpdInfoStore()->getSMSEnabled(enabled);
        allowed = enabled;
    }
    // A disabled e-mail or SMS switch ends in the same log line and exception as an unsynchronized
    // clock.
    if (!allowed) {
        VESK_LOG_ERROR("%s::No NTP\n", names[which]);
        throwNoNtp();
    }
    switch (which) {
    case SEND_EMAIL:
        requestSendEmail(text);
        break;
    case SEND_SMS:
        requestSendSMS(text);
        break;
    case SEND_TELEGRAM:
        notifyByTelegram(text);
        break;
    case REPORT_EMAIL:
        requestReportEmail(text);
        break;
    default:
        requestReportTelegram(text);
        break;
    }
    if (which != SEND_SMS && which != REPORT_TELEGRAM)
        VESK_LOG_INFO("%s\n", names[which]);
    return 0;
}

void GpioBinding::notifyByTelegram(const std::string& text)
{
    requestNotificationByTelegram(veskEncry::base64Encode(text));
}

double GpioBinding::sendLocalNotification(const std::string& argument)
{
    const std::string body = veskEncry::base64Decode(argument);
    std::string title = "Visual programing";
    std::string localized;
    getTextIdBase64("TextId_bot_0101", localized);
    // Only the localized title arrives as base64. The default is plain text and must not go
    // through the decoder.
    if (!localized.empty())
        title = veskEncry::base64Decode(localized);
    getNotificationInfoStore()->pushNotification(title + " - " + body, true);
    return 0;
}

// Webhooks and Telegram channel messages share this code, but each has its own 30 second window
// and its own notice flags, so a busy webhook does not hold up the channel.
double GpioBinding::requestNetwork(bool webHook, const std::string& text)
{
    // These are references, so the assignments below change the members and process-wide flags of
    // the chosen kind.
    int64_t& last = webHook ? _lastWebHookTime : _lastChannelTime;
    bool& limitNotified = webHook ? _webHookLimitNotified : _channelLimitNotified;
    bool& unsupportedNotified = webHook ? gWebHookUnsupportedNotified : gChannelUnsupportedNotified;
    const int64_t now = nowEpochSeconds();
    if (now - last >= 30) {
        // The window also starts when the request turns out to be unsupported. Calls at seconds
        // 1000, 1010, 1020 and 1030 are thus let through, refused with a notice, refused silently
        // and let through.
        last = now;
        limitNotified = false;
        bool supported = false;
        // This one capability decides for both kinds, the Telegram channel included.
        getSocialMediaInfoStore()->getWebhook(supported);
        if (supported) {
            if (webHook)
                getSocialMediaInfoStore()->requestWebHook(text);
            else
                getSocialMediaInfoStore()->requestTelegramChannel(text);
            // Support has been seen again, so a later loss of it is worth a new notice.
            unsupportedNotified = false;
        } else if (!unsupportedNotified) {
            unsupportedNotified = true;
            if (webHook)
                pushNotice("Do not support webhooK", "TextId_notify_402");
            else
                pushNotice("Do not support Telegram channel", "TextId_notify_403");
        }
    } else if (!limitNotified) {
        limitNotified = true;
        if (webHook)
            pushNotice("Webhook is rate limiting", "TextId_notify_400");
        else
            pushNotice("Telegram channel is rate limiting", "TextId_notify_401");
    }
    return 0;
}

double GpioBinding::setNetworkWifi(const std::string& argument)
{
    std::string ssid;
    std::string passphrase;
    for (const auto& [key, value] : decodeMembers(argument)) {
        if (RegexUtils::equalsIgnoreCase(key, "ssid"))
            ssid = value;
        else if (RegexUtils::equalsIgnoreCase(key, "pass"))
            passphrase = value;
    }
    // Empty or missing members leave the network alone, and repeating the last pair does nothing,
    // so a looping script does not hand over the same credentials on each pass.
    if (!ssid.empty() && !passphrase.empty() && ssid != _lastSsid && passphrase != _lastPassphrase) {
        _lastSsid = ssid;
        _lastPassphrase = passphrase;
        getNetWorkInfoStore()->setWifiCredentials(ssid, passphrase);
    }
    return 0;
}

// Without machine to machine support the result is 0, which a script cannot tell from a reading of
// 0. The user gets one notice, and the next one only after support has come and gone again.
double GpioBinding::getDeviceInfo(const std::string& argument)
{
    bool supported = false;
    getGpioInfoStore()->getRemoteM2m(supported);
    if (supported) {
        gM2mUnsupportedNotified = false;
        return getGpioInfoStore()->getM2MSensor(argument);
    }
    if (!gM2mUnsupportedNotified) {
        gM2mUnsupportedNotified = true;
        pushNotice("Do not support machine to machine", "TextId_notify_110");
    }
    return 0;
}
