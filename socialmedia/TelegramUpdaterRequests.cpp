// Requests of the other daemons carried to the bridge service: e-mail, SMS,
// Telegram notifications, reports, weather, web hooks and channel posts.
#include "socialmedia/TelegramUpdater.h"

#include "central/GpioInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDataCollectSensors.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/JsonMap.h"
#include "socialmedia/JsonTelegramTransport.h"

#include <cstdio>
#include <ctime>

namespace {

// E-mails, SMS, notifications and reports share the path of the regular poll. Each goes there as a
// list with a single entry whose name tells the service what it is.
const char* const kInteractive = "/device/oauth/updateInteractive";

// The body of one base64/json entry; empty when it cannot be written.
std::string oneEntry(const std::string& name, const std::string& value)
{
    // The value is not encoded here: callers must pass text that is already base64, as the type of
    // the entry promises.
    JsonTelegramTransport::JsonTelegramTransport entry;
    entry.name = name;
    entry.type = "base64/json";
    entry.value = value;
    try {
        return JsonTelegramTransport::toJsonText({ entry });
    } catch (const std::exception&) {
        return "";
    }
}

} // namespace

// Adds a fourth outcome to those of request: 1 means there is no bearer token and nothing was
// sent. Callers therefore test for 0 to see success and for a negative value to see a failed
// exchange.
int TelegramUpdater::postEntries(const std::string& path, const std::string& body, std::string& reply)
{
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    std::string bearer;
    getSocialMediaInfoStore()->getTelegramToken(bearer);
    if (bearer.empty())
        return 1;
    // An empty body, which is what oneEntry gives for a text it cannot write, goes out as an empty
    // list, so the service still receives valid JSON. The copy is needed because request takes the
    // body by non-const reference.
    std::string sent = body.empty() ? "[]" : body;
    return request("POST", path, sent, tokenHeaders(hardwareId, bearer), reply);
}

// Returns 0 whatever happens. An e-mail that cannot go out now is dropped, not queued as Telegram
// notifications are.
int TelegramUpdater::onRequestSendEmail(std::string message)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    if (_blocked || !_restfulStarted || !_bearerTokenValid)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    int maximum = 0;
    int count = 0;
    social->getMaxEmail(maximum);
    social->getEmailCount(count);
    VESK_LOG_INFO("maxEmai=[%d] and totalEmailDay=[%d]\n", maximum, count);
    // The count is the number already sent: with a maximum of 5, the fifth e-mail passes at count
    // 4 and the sixth is refused at count 5.
    if (count >= maximum) {
        VESK_LOG_INFO("Dont't allowing sending email\n");
        return 0;
    }
    // Only status 200 uses up the allowance, so a failed attempt does not cost the owner an
    // e-mail.
    if (postOneEntry("jsonEmail", message) == 0)
        social->incrementEmailCount();
    return 0;
}

// Works like the e-mail request but with an allowance and a counter of its own, so one does not
// use up the other.
int TelegramUpdater::onRequestSendSMS(std::string message)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    if (_blocked || !_restfulStarted || !_bearerTokenValid)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    int maximum = 0;
    int count = 0;
    social->getMaxSMS(maximum);
    social->getSMSCount(count);
    VESK_LOG_INFO("maxSMS=[%d] and totalSMS Day=[%d]\n", maximum, count);
    if (count >= maximum) {
        VESK_LOG_INFO("Dont't allowing sending email\n");
        return 0;
    }
    if (postOneEntry("jsonSMS", message) == 0)
        social->incrementSMSCount();
    return 0;
}

int TelegramUpdater::postOneEntry(const char* name, const std::string& value)
{
    const std::string body = oneEntry(name, value);
    std::string reply;
    int result = postEntries(kInteractive, body, reply);
    // A positive result, meaning no bearer token, passes without a log line because nothing was
    // exchanged.
    if (result == 0) {
        VESK_LOG_INFO("updateInteractive::postData=[%s] \n", forLog(body).c_str());
        VESK_LOG_INFO("updateInteractive: resp=[%s]\n", replyForLog(reply).c_str());
    } else if (result < 0) {
        VESK_LOG_INFO("updateInteractive: Can't connect to Resource\n");
    }
    return result;
}

// A message ends in one of three ways. It is sent, it is queued while a later attempt may succeed,
// or it is dropped because the device is blocked or the daily allowance is used up. The message
// must be base64 text, since the last one of the day is decoded and extended.
int TelegramUpdater::onRequestNotificationByTelegram(std::string message)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    if (_blocked)
        return 0;
    if (!_restfulStarted || !_bearerTokenValid) {
        // The queue is a set, so the same text waiting twice is sent once, and waiting messages
        // leave in the order of their text and not of their arrival.
        _pendingNotifications.insert(message);
        return 0;
    }
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    if (social->isTelegramTooSoon(30) == 1) {
        VESK_LOG_INFO("onRequestNotificationByTelegram::hasTelegramRateLimiting\n");
        // The owner hears of the rate limit once. The flag falls when a message gets past this
        // check, so a later burst is announced again.
        if (!_rateLimitNotified) {
            _rateLimitNotified = true;
            notice("TextId_notify_404", "Telegram message is rate limiting in 30 seconds");
        }
        _pendingNotifications.insert(message);
        return 0;
    }
    _rateLimitNotified = false;
    int maximum = 0;
    int count = 0;
    social->getMaxTelegram(maximum);
    social->getTelegramCount(count);
    if (count >= maximum) {
        VESK_LOG_INFO("TelegramUpdater::maxMessagePerDay=[%d], totalMessagelDay=[%d]\n", maximum, count);
        if (!_telegramLimitNotified) {
            _telegramLimitNotified = true;
            notice("TextId_notify_107", "The maximum number of requests of per day for Telegram");
        }
        // Over the daily allowance the message is not queued, unlike in the rate limit case above.
        return 0;
    }
    _telegramLimitNotified = false;
    std::string value = message;
    // The last message that fits gets the upgrade hint: with a maximum of 10 and 9 sent, 9 + 1
    // reaches 10. The text is decoded first, because appending to the base64 form itself would
    // spoil it.
    if (count + 1 >= maximum)
        value = veskEncry::base64Encode(veskEncry::base64Decode(message)
            + "\n The device sent the max emails per day.\n"
            + "Please upgrade your account to receive notification continuously");
    std::string bearer;
    social->getTelegramToken(bearer);
    if (bearer.empty()) {
        _pendingNotifications.insert(message);
        return 0;
    }
    const std::string body = oneEntry("jsonNotifications", value);
    std::string reply;
    if (postEntries(kInteractive, body, reply) == 0) {
        social->incrementTelegramCount();
        VESK_LOG_INFO("updateInteractive::postData=[%s] \n", forLog(body).c_str());
        VESK_LOG_INFO("updateInteractive: resp=[%s]\n", replyForLog(reply).c_str());
    } else {
        VESK_LOG_INFO("updateInteractive: Can't connect to Resource\n");
        // The message as it came is queued, not the extended value. The next attempt decides anew
        // whether the hint belongs to it, and the hint cannot pile up over several failures.
        _pendingNotifications.insert(message);
    }
    return 0;
}

// Sends at most one waiting message per call, so the queue empties over several calls. The handler
// it uses takes the callback lock again, which works from inside a callback because the mutex is
// recursive.
void TelegramUpdater::sendQueuedNotification()
{
    if (_pendingNotifications.empty())
        return;
    // A copy is needed, since erasing the element ends the life of the string in the set.
    const std::string text = *_pendingNotifications.begin();
    // The erase must come before the send. A failed send puts the same text back into the set, and
    // erasing afterwards would remove that new entry and lose the message.
    _pendingNotifications.erase(_pendingNotifications.begin());
    // Handed straight back: the text carries the time of its first request
    // already, and a pass through the request text would stamp it again.
    if (!text.empty())
        onRequestNotificationByTelegram(text);
}

// Shares the daily allowance of the Telegram notifications but has a shorter minimum gap, 5
// instead of 30. A report refused for any reason is dropped and not queued.
int TelegramUpdater::onRequestReportTelegram(int reportFormat, int days, std::string sensorType)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    if (_blocked || !_restfulStarted || !_bearerTokenValid)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    if (social->isTelegramTooSoon(5) == 1)
        return 0;
    int maximum = 0;
    int count = 0;
    social->getMaxTelegram(maximum);
    social->getTelegramCount(count);
    if (count >= maximum)
        return 0;
    std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement> series;
    getSensorDataInfoStore()->getCollectedSensorData(days, series);
    // An empty sensor type asks for all series; otherwise the name must match exactly, including
    // case.
    if (!sensorType.empty()) {
        std::vector<JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement> kept;
        for (const auto& element : series)
            if (element.sensorName == sensorType)
                kept.push_back(element);
        series.swap(kept);
    }
    // This also covers a filter that matched nothing, so no empty report goes out and no allowance
    // is used.
    if (series.empty()) {
        VESK_LOG_INFO("TelegramUpdater:: No dector sensor\n");
        return 0;
    }
    std::string json;
    try {
        json = nlohmann::json(series).dump();
    } catch (const std::exception&) {
        VESK_LOG_ERROR("onRequestReportTelegram: the collected data is not UTF-8\n");
        return 0;
    }
    // Format 2 is Excel and 1 is PDF; any other number gives the image report.
    const char* name = reportFormat == 2 ? "jsonReportExcel"
        : reportFormat == 1              ? "jsonReportPdf"
                                         : "jsonReportImage";
    const std::string body = oneEntry(name, veskEncry::base64Encode(json));
    std::string reply;
    int result = postEntries(kInteractive, body, reply);
    if (result == 0) {
        // Each series counts as one Telegram message. With a maximum of 10 and 9 sent, a report of
        // 3 series passes the check above and brings the count to 12, which is why the limit
        // checks use >= and not ==.
        for (size_t i = 0; i < series.size(); ++i)
            social->incrementTelegramCount();
    } else if (result < 0) {
        VESK_LOG_INFO("updateInteractive: Can't connect to Resource\n");
    }
    return 0;
}

// Only notes the request: the next updateInteractive sends it and stores the answer. That is why
// neither the connection nor the blocked state is tested here, and why the count does not rise
// until a forecast has arrived.
int TelegramUpdater::onRequestWeatherForcast(int value)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    int maximum = 0;
    int count = 0;
    social->getMaxWeather(maximum);
    social->getWeatherCount(count);
    if (count < maximum) {
        _weatherLimitNotified = false;
        social->writeWeatherData("");
        _weatherForecastValue = value;
        // A second request before the next poll replaces the value of the first, so only the
        // latest one is sent.
        _weatherForecastRequested = true;
        return 0;
    }
    VESK_LOG_INFO("onRequestWeatherForcast::maxRequestPerDay=[%d], totalMessagelDay=[%d]\n", maximum, count);
    // The flag is shared with the GPS variant, so the owner gets one notice for both until a
    // request is within the allowance again.
    if (!_weatherLimitNotified) {
        _weatherLimitNotified = true;
        notice("TextId_notify_108", "The maximum number of requests of per day for Weather forecast");
    }
    return 0;
}

// Uses the same allowance as the plain forecast but a flag of its own. The request text is not
// read here; updateInteractive takes it from the store when it builds the poll.
int TelegramUpdater::onRequestWeatherForcastGPS(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    int maximum = 0;
    int count = 0;
    social->getMaxWeather(maximum);
    social->getWeatherCount(count);
    if (count < maximum) {
        _weatherLimitNotified = false;
        social->writeWeatherData("");
        _weatherGpsRequested = true;
        return 0;
    }
    VESK_LOG_INFO("onRequestWeatherForcast::maxRequestPerDay=[%d], totalMessagelDay=[%d]\n", maximum, count);
    if (!_weatherLimitNotified) {
        _weatherLimitNotified = true;
        notice("TextId_notify_108", "The maximum number of requests of per day for Weather forecast");
    }
    return 0;
}

// Posts the stored web hook request together with the hub data that its type asks for. It reads
// the request from the store, as the signal itself brings no text.
int TelegramUpdater::onRequestWebHook(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    std::printf("onRequestWebHook\n");
    std::fflush(stdout);
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    bool enabled = false;
    social->getWebhook(enabled);
    if (!enabled || _blocked || !_restfulStarted || !_bearerTokenValid)
        return 0;
    // Arming the timer again moves the next regular poll to a full period from now; with the
    // initial interval of 30000 the period is 30003. This happens even when the request turns out
    // to be empty.
    startPollTimer(_pollingInterval + 3);
    std::string text;
    social->getWebHookRequest(text);
    if (text.empty())
        return 0;
    // Type 0 stands when the text cannot be parsed, has no type or has one that is not a number,
    // so sensor data goes along in those cases.
    int hookType = 0;
    JsonMap hook;
    if (hook.parse(veskEncry::base64Decode(text)) == 0) {
        for (const auto& member : hook.getStrings())
            if (GeneralUtils::equalsIgnoreCase(member.first, "type")) {
                if (!GeneralUtils::stringToInt(member.second, hookType))
                    hookType = 0;
                // The first member whose name matches in any case decides, even if its value could
                // not be read.
                break;
            }
    }
    std::vector<JsonTelegramTransport::JsonTelegramTransport> entries(1);
    entries[0].name = "jsonWebHook";
    entries[0].type = "base64/json";
    // The stored text is already base64, as the decoding above shows, so it is passed on
    // unchanged.
    entries[0].value = text;
    GpioInfoStore* gpio = getGpioInfoStore();
    std::string json;
    try {
        // Type 0 adds the sensors, 1 the buttons, 2 and 3 the farming data. With any other type
        // the request goes out alone.
        if (hookType == 0) {
            JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
            gpio->getSensorData(info);
            json = nlohmann::json(info).dump();
            entries.push_back({});
            entries.back().name = "jsonSensors";
        } else if (hookType == 1) {
            std::vector<JsonHttpd::JsonHttpdButton> buttons;
            gpio->getPhysButtons(buttons);
            json = nlohmann::json(buttons).dump();
            entries.push_back({});
            entries.back().name = "jsonSwitchs";
        } else if (hookType == 2 || hookType == 3) {
            std::string key;
            std::string deviceId;
            // The key is delivered along with the device id but is not put into the body.
            getSystemInfoStore()->getFactoryInfo(key, deviceId);
            std::string deviceName;
            getSystemInfoStore()->getDeviceName(deviceName);
            std::string agriName;
            gpio->getAgrName(agriName);
            long starting = 0;
            long ending = 0;
            gpio->getAgrStarting(starting);
            gpio->getAgrEnding(ending);
            // Times and the day count are sent as strings, not as JSON numbers, so a reader on the
            // other side has to convert them.
            nlohmann::json farming = { { "deviceID", deviceId }, { "deviceName", deviceName },
                { "agriName", agriName }, { "agriStartEpoch", std::to_string(starting) },
                { "agriCurrentEpoch", std::to_string(static_cast<long>(time(nullptr))) },
                { "agriEndEpoch", std::to_string(ending) },
                { "agriDateOfPlaining", std::to_string(gpio->getAgrDay()) } };
            json = farming.dump();
            entries.push_back({});
            entries.back().name = "jsonFarming";
        }
    } catch (const std::exception&) {
        VESK_LOG_ERROR("onRequestWebHook: the hub's data is not UTF-8\n");
        return 0;
    }
    // More than one entry means that a branch above added hub data. Type and value are filled in
    // here once for all three kinds.
    if (entries.size() > 1) {
        entries.back().type = "base64/json";
        entries.back().value = veskEncry::base64Encode(json);
    }
    std::string body;
    try {
        body = JsonTelegramTransport::toJsonText(entries);
    } catch (const std::exception&) {
        return 0;
    }
    std::string reply;
    if (postEntries("/device/oauth/webHook", body, reply) < 0)
        VESK_LOG_INFO("onRequestWebHook: Can't connect to Resource\n");
    return 0;
}

// Depends on the same switch as the web hooks: with those turned off, channel posts are not sent
// either.
int TelegramUpdater::onRequestTelegramChannel(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    bool enabled = false;
    social->getWebhook(enabled);
    if (!enabled || _blocked || !_restfulStarted || !_bearerTokenValid)
        return 0;
    std::string text;
    social->getTelegramChannelRequest(text);
    if (text.empty())
        return 0;
    std::string reply;
    int result = postEntries("/device/oauth/telegramChannel", oneEntry("jsonTelegramChannel", text), reply);
    // The stored request is cleared only after status 200. With no bearer token or a failed
    // exchange it stays in the store, and the next signal tries it again.
    if (result == 0)
        social->requestTelegramChannel("");
    else if (result < 0)
        VESK_LOG_INFO("onRequestTelegramChannel: Can't connect to Resource\n");
    return 0;
}
