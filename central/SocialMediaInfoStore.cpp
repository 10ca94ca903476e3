/*
 * Keeps the settings, daily counters and request texts for Telegram, e-mail, SMS, weather and MQTT
 * as numbered entries that a DbusManagerClient reads and writes. Simple getters and setters pass
 * an item number and a name straight to the client, while token lists are turned into JSON text on
 * the way. Request texts use the client's text calls instead, and some of them raise a signal once
 * the text is written, so that a listener has something to read. The daily counters live in the
 * client's items, but the rate limiter times live in this object and start again with it.
 */
#include "central/SocialMediaInfoStore.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/StoreJson.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"

namespace {
const char* const kWeatherDataFile = "/opt/vesk/config/weatherdata";

// Each counter number follows that of its allowance: 513 and 514, 515 and 516, 517 and 518, 520
// and 521. The key of a counter item holds a day number, so a setter that stores a fixed name as
// the key must not be used on these items.
const int kItemEmailCount = 514;
const int kItemTelegramCount = 516;
const int kItemSMSCount = 518;
const int kItemWeatherCount = 521;
} // namespace

// The client pointer is used without a null check, so it must be valid and outlive this store. The
// store does not own it and does not delete it.
SocialMediaInfoStore::SocialMediaInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

SocialMediaInfoStore::~SocialMediaInfoStore() = default;

// The key that comes back with the value lands in _key, a scratch member that is not read
// afterwards. The counters use a local key instead, because there the key carries the day.
int SocialMediaInfoStore::getPlainText(int id, std::string& out)
{
    return _pClient->getItem(id, _key, out);
}

int SocialMediaInfoStore::getTelegramEnabled(bool& out)
{
    return _pClient->getBool(500, "TelegramEnabled", out, false);
}
int SocialMediaInfoStore::setTelegramEnabled(bool value)
{
    return _pClient->setBool(500, "TelegramEnabled", value);
}

int SocialMediaInfoStore::getTelegramTokenRegister(std::string& out)
{
    return getPlainText(501, out);
}
int SocialMediaInfoStore::setTelegramTokenRegister(const std::string& value)
{
    return _pClient->setItem(501, "TelegramTokenRegister", value);
}
int SocialMediaInfoStore::getTelegramTokenUnregister(std::string& out)
{
    return getPlainText(502, out);
}
int SocialMediaInfoStore::setTelegramTokenUnregister(const std::string& value)
{
    return _pClient->setItem(502, "TelegramTokenUnregister", value);
}
int SocialMediaInfoStore::getTelegramToken(std::string& out)
{
    return getPlainText(503, out);
}
int SocialMediaInfoStore::setTelegramToken(const std::string& value)
{
    return _pClient->setItem(503, "TelegramToken", value);
}
int SocialMediaInfoStore::getTelegramAuthen(std::string& out)
{
    return getPlainText(504, out);
}
int SocialMediaInfoStore::setTelegramAuthen(const std::string& value)
{
    return _pClient->setItem(504, "TelegramAuthen", value);
}

// The whole list becomes one JSON text in a single item, so a call replaces the earlier list
// rather than adding to it. An empty list is stored as [].
int SocialMediaInfoStore::setTokenList(
    int id, const std::string& key, const std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    std::string text;
    // A text that is not UTF-8 does not dump.
    if (!StoreJson::dump(list, text)) {
        VESK_LOG_ERROR("setTelegramTokenList: try catch\n");
        // Leaving before the write keeps the list that was stored earlier.
        return -1;
    }
    return _pClient->setItem(id, key, text);
}

int SocialMediaInfoStore::getTokenList(int id, std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    std::string text;
    int result = getPlainText(id, text);
    // Empty text is not valid JSON, so it is answered before the parse. The list then stays as the
    // caller passed it, and a caller that reuses a vector must clear it first to see an unset item
    // as an empty list.
    if (text.empty())
        return result;
    if (!StoreJson::parse(text, list)) {
        // Both token lists pass through here, so this text is logged for either of them. The
        // caller's list is unchanged after a failed parse.
        VESK_LOG_ERROR("getTelegramPendingUserTokenList: try catch\n");
        return -1;
    }
    return result;
}

int SocialMediaInfoStore::setTelegramTokenList(const std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    return setTokenList(505, "TelegramTokenList", list);
}
int SocialMediaInfoStore::getTelegramUserTokenList(std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    return getTokenList(505, list);
}
int SocialMediaInfoStore::setPendingTelegramTokenList(
    const std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    return setTokenList(506, "PendingTelegramTokenList", list);
}
int SocialMediaInfoStore::getTelegramPendingUserTokenList(std::vector<JsonTelegram::JsonTelegramToken>& list)
{
    return getTokenList(506, list);
}

int SocialMediaInfoStore::getTelegramCurUrl(std::string& out)
{
    return getPlainText(507, out);
}
int SocialMediaInfoStore::setTelegramCurUrl(const std::string& value)
{
    return _pClient->setItem(507, "TelegramcurUrl", value);
}
int SocialMediaInfoStore::getTelegramUrl(std::string& out)
{
    return getPlainText(508, out);
}
int SocialMediaInfoStore::setTelegramUrl(const std::string& value)
{
    return _pClient->setItem(508, "TelegramUrl", value);
}
int SocialMediaInfoStore::getTelegramUrl01(std::string& out)
{
    return getPlainText(509, out);
}
int SocialMediaInfoStore::setTelegramUrl01(const std::string& value)
{
    return _pClient->setItem(509, "TelegramUrl01", value);
}
int SocialMediaInfoStore::getTelegramUrl02(std::string& out)
{
    return getPlainText(510, out);
}
int SocialMediaInfoStore::setTelegramUrl02(const std::string& value)
{
    return _pClient->setItem(510, "TelegramUrl02", value);
}

// Answers 30000 until an interval is set. A stored value is passed on as it is, since the lower
// bound is checked in the setter.
int SocialMediaInfoStore::getTelegraPollingInterval(int& out)
{
    return _pClient->getInt(511, "TelegraPollingInterval", out, 30000);
}
int SocialMediaInfoStore::setTelegraPollingInterval(int milliseconds)
{
    // 9999 is refused without a write, 10000 is stored.
    if (milliseconds < 10000)
        return -1;
    return _pClient->setInt(511, "TelegraPollingInterval", milliseconds);
}

int SocialMediaInfoStore::getTelegramConfigId(std::string& out)
{
    return getPlainText(512, out);
}
int SocialMediaInfoStore::setTelegramConfigId(const std::string& value)
{
    return _pClient->setItem(512, "TelegramConfigId", value);
}

// An allowance is only stored here. Neither the increments nor the count getters compare it with
// the counter, so the caller has to do that before it sends.
int SocialMediaInfoStore::getMaxEmail(int& out)
{
    return _pClient->getInt(513, "maxEmail", out, 0);
}
int SocialMediaInfoStore::setMaxEmail(int value)
{
    return _pClient->setInt(513, "maxEmail", value);
}
int SocialMediaInfoStore::getMaxTelegram(int& out)
{
    return _pClient->getInt(515, "maxTelegram", out, 0);
}
int SocialMediaInfoStore::setMaxTelegram(int value)
{
    return _pClient->setInt(515, "maxTelegram", value);
}
int SocialMediaInfoStore::getMaxSMS(int& out)
{
    return _pClient->getInt(517, "maxSMS", out, 0);
}
int SocialMediaInfoStore::setMaxSMS(int value)
{
    return _pClient->setInt(517, "maxSMS", value);
}
int SocialMediaInfoStore::getMaxWeather(int& out)
{
    return _pClient->getInt(520, "maxWeather", out, 0);
}
int SocialMediaInfoStore::setMaxWeather(int value)
{
    return _pClient->setInt(520, "maxWeather", value);
}

// The division drops the time of day: 1700000000 / 86400 gives 19675, and the number changes at
// 1700006400, which is midnight UTC and not local midnight.
long SocialMediaInfoStore::currentDay()
{
    return static_cast<long>(time(nullptr)) / 86400;
}

// Reads the item, decides from its key whether the count still belongs to today, and writes key
// and count back together. No separate reset at midnight is needed, because the first increment of
// a new day replaces the old count.
int SocialMediaInfoStore::incrementDailyCount(int itemId)
{
    std::string key;
    std::string value;
    _pClient->getItem(itemId, key, value);
    // Taken once, so that the comparison and the stored key use the same day even if midnight
    // passes in between.
    long today = currentDay();
    int64_t storedDay = 0;
    int storedCount = 0;
    GeneralUtils::stringToInt64(key, storedDay);
    GeneralUtils::stringToInt(value, storedCount);
    // A count that reached the top stays there rather than wrap below the allowance.
    const int next = storedCount == std::numeric_limits<int>::max() ? storedCount : storedCount + 1;
    // On day 19675, a stored key 19675 with count 7 becomes 8, while a stored key 19674 with count
    // 7 becomes 1.
    std::string count = storedDay == today ? std::to_string(next) : "1";
    return _pClient->setItem(itemId, std::to_string(today), count);
}

// Reading can also write: an incomplete or outdated item is set to today with count 0. The
// returned code is that of the read, not of this reset.
int SocialMediaInfoStore::getDailyCount(int itemId, int& count)
{
    std::string key;
    std::string value;
    int result = _pClient->getItem(itemId, key, value);
    // Set before the error return, so a failed read reports 0 and not what the caller's variable
    // held.
    count = 0;
    if (result != 0)
        return result;
    if (key.empty() || value.empty()) {
        resetDailyCount(itemId);
        return result;
    }
    int64_t storedDay = 0;
    GeneralUtils::stringToInt64(key, storedDay);
    // Only an older day is reset. A stored day later than today, as after the clock was set back,
    // still reports its stored count.
    if (storedDay < currentDay()) {
        resetDailyCount(itemId);
        return result;
    }
    GeneralUtils::stringToInt(value, count);
    return result;
}

int SocialMediaInfoStore::resetDailyCount(int itemId)
{
    return _pClient->setItem(itemId, std::to_string(currentDay()), "0");
}

int SocialMediaInfoStore::incrementEmailCount()
{
    return incrementDailyCount(kItemEmailCount);
}
int SocialMediaInfoStore::getEmailCount(int& count)
{
    return getDailyCount(kItemEmailCount, count);
}
int SocialMediaInfoStore::incrementTelegramCount()
{
    return incrementDailyCount(kItemTelegramCount);
}
int SocialMediaInfoStore::getTelegramCount(int& count)
{
    return getDailyCount(kItemTelegramCount, count);
}
int SocialMediaInfoStore::incrementSMSCount()
{
    return incrementDailyCount(kItemSMSCount);
}
int SocialMediaInfoStore::getSMSCount(int& count)
{
    return getDailyCount(kItemSMSCount, count);
}
int SocialMediaInfoStore::incrementWeatherCount()
{
    return incrementDailyCount(kItemWeatherCount);
}
int SocialMediaInfoStore::getWeatherCount(int& count)
{
    return getDailyCount(kItemWeatherCount, count);
}

int SocialMediaInfoStore::getOffline(bool& out)
{
    return _pClient->getBool(519, "offline", out, true);
}
int SocialMediaInfoStore::setOffline(bool value)
{
    return _pClient->setBool(519, "offline", value);
}
// Not the inverse of the offline flag: 519 and 522 are separate items, both true until set, and
// writing one leaves the other alone.
int SocialMediaInfoStore::getOnline(bool& out)
{
    return _pClient->getBool(522, "online", out, true);
}
int SocialMediaInfoStore::setOnline(bool value)
{
    return _pClient->setBool(522, "online", value);
}

int SocialMediaInfoStore::getMqttUrl(std::string& out)
{
    return getPlainText(523, out);
}
// The signal follows the write so that a listener reading the item on the signal can find the new
// value. It is raised whatever the write returned, and the caller gets the result of the write.
// The other two MQTT setters work the same way.
int SocialMediaInfoStore::setMqttUrl(const std::string& value)
{
    int result = _pClient->setItem(523, "MqttUrl", value);
    _pClient->signalMqttChanged();
    return result;
}
int SocialMediaInfoStore::getMqttToken(std::string& out)
{
    return getPlainText(524, out);
}
int SocialMediaInfoStore::setMqttToken(const std::string& value)
{
    int result = _pClient->setItem(524, "MqttToken", value);
    _pClient->signalMqttChanged();
    return result;
}
int SocialMediaInfoStore::getMqttM2M(std::string& out)
{
    return getPlainText(525, out);
}
int SocialMediaInfoStore::setMqttM2M(const std::string& value)
{
    int result = _pClient->setItem(525, "MqttM2M", value);
    _pClient->signalMqttChanged();
    return result;
}

int SocialMediaInfoStore::getWebhook(bool& out)
{
    return _pClient->getBool(681, "webhook", out, false);
}
int SocialMediaInfoStore::setWebhook(bool value)
{
    return _pClient->setBool(681, "webhook", value);
}

int SocialMediaInfoStore::getVisualProgrammingMode(int& out)
{
    return _pClient->getInt(803, "visualProgrammingMode", out, 1);
}

// The modes build on each other. Below 2, remote M2M, webhook and ML are all switched off; 2
// switches on remote M2M, 3 adds the webhook, and 4 or more adds ML. The results of these switches
// are not passed on; the caller sees only the result of storing the mode.
int SocialMediaInfoStore::setVisualProgrammingMode(int mode)
{
    if (mode < 2) {
        _pClient->getGpioInfoStore()->setRemoteM2m(false);
        setWebhook(false);
        _pClient->getHttpdInfoStore()->setMLEnabled(false);
    } else {
        _pClient->getGpioInfoStore()->setRemoteM2m(true);
        // Mode 2 does not write the webhook and ML flags, and mode 3 does not write the ML flag;
        // they keep the state they had.
        if (mode > 2)
            setWebhook(true);
        if (mode > 3)
            _pClient->getHttpdInfoStore()->setMLEnabled(true);
    }
    return _pClient->setInt(803, "visualProgrammingMode", mode);
}

// Goes through the setter so that the three features are switched off along with the mode. 1 is
// also what the getter answers before a mode is set.
int SocialMediaInfoStore::resetVisualProgrammingMode()
{
    return setVisualProgrammingMode(1);
}

int SocialMediaInfoStore::getRequestText(int id, std::string& text)
{
    int length = 0;
    return _pClient->getText(id, text, length);
}

// The length is in bytes, not characters: a UTF-8 "é" counts as 2.
int SocialMediaInfoStore::setRequestText(int id, const std::string& text)
{
    return _pClient->setText(id, text, static_cast<int>(text.size()));
}

int SocialMediaInfoStore::setEmailRequest(const std::string& text)
{
    return setRequestText(100, text);
}
int SocialMediaInfoStore::getEmailRequest(std::string& text)
{
    return getRequestText(100, text);
}
int SocialMediaInfoStore::setSmsRequest(const std::string& text)
{
    return setRequestText(101, text);
}
int SocialMediaInfoStore::getSmsRequest(std::string& text)
{
    return getRequestText(101, text);
}
int SocialMediaInfoStore::setRequest102(const std::string& text)
{
    return setRequestText(102, text);
}
int SocialMediaInfoStore::getRequest102(std::string& text)
{
    return getRequestText(102, text);
}
int SocialMediaInfoStore::setReportEmailRequest(const std::string& text)
{
    return setRequestText(103, text);
}
int SocialMediaInfoStore::getReportEmailRequest(std::string& text)
{
    return getRequestText(103, text);
}
int SocialMediaInfoStore::setTelegramNotificationRequest(const std::string& text)
{
    return setRequestText(104, text);
}
int SocialMediaInfoStore::getTelegramNotificationRequest(std::string& text)
{
    return getRequestText(104, text);
}

// The number travels as decimal text, since the request entries hold text.
int SocialMediaInfoStore::setRequest105(int value)
{
    return setRequestText(105, std::to_string(value));
}
int SocialMediaInfoStore::getRequest105(int& value)
{
    std::string text;
    int result = getRequestText(105, text);
    // Set to 0 before the conversion, so an old value in the caller's variable does not pass for
    // the stored one.
    value = 0;
    GeneralUtils::stringToInt(text, value);
    return result;
}

// The text must be written before the signal, or a listener could read the previous request. The
// signal is raised even if the write reports an error, and the returned code is that of the write.
// The web hook and Telegram channel requests keep the same order.
int SocialMediaInfoStore::requestWeatherForecast(const std::string& text)
{
    int result = setRequestText(106, text);
    _pClient->signalRequestWeatherForcastGPS();
    return result;
}
int SocialMediaInfoStore::getWeatherForecastRequest(std::string& text)
{
    return getRequestText(106, text);
}

int SocialMediaInfoStore::requestWebHook(const std::string& text)
{
    int result = setRequestText(107, text);
    _pClient->signalRequestWebHook();
    return result;
}
int SocialMediaInfoStore::getWebHookRequest(std::string& text)
{
    return getRequestText(107, text);
}

int SocialMediaInfoStore::requestTelegramChannel(const std::string& text)
{
    int result = setRequestText(108, text);
    _pClient->signalRequestTelegramChannel();
    return result;
}
int SocialMediaInfoStore::getTelegramChannelRequest(std::string& text)
{
    return getRequestText(108, text);
}

// The file is written before the signal, so a listener that reads it at once can get the new text.
// The answer is 0 in every case and carries no news of the file.
int SocialMediaInfoStore::writeWeatherData(const std::string& text)
{
    FileUtils::writeString(VeskEnvironment::path(kWeatherDataFile).c_str(), text);
    _pClient->signalWeatherDataChanged();
    return 0;
}

int SocialMediaInfoStore::readWeatherData(std::string& text)
{
    FileUtils::readToString(VeskEnvironment::path(kWeatherDataFile).c_str(), text);
    return 0;
}

// The caller's time stamp is both input and output. It moves only when a call is accepted, so
// repeated refused calls do not lengthen the wait. It starts at 0, which lets the first call
// through with a normally set clock and an ordinary interval.
int SocialMediaInfoStore::tooSoon(int& last, int seconds)
{
    int now = static_cast<int>(time(nullptr));
    // The comparison is strict: with last at 1000 and 60 seconds, a call at 1060 is refused and
    // one at 1061 is accepted.
    if (now - last > seconds) {
        last = now;
        return 0;
    }
    return 1;
}

// Asking is also recording: an accepted call starts the next waiting time, so call this only when
// about to send. E-mail, SMS and Telegram each have their own time stamp and do not hold each
// other back.
int SocialMediaInfoStore::isEmailTooSoon(int seconds)
{
    return tooSoon(_lastEmail, seconds);
}
int SocialMediaInfoStore::isSMSTooSoon(int seconds)
{
    return tooSoon(_lastSMS, seconds);
}
int SocialMediaInfoStore::isTelegramTooSoon(int seconds)
{
    return tooSoon(_lastTelegram, seconds);
}

int SocialMediaInfoStore::resetToDefault()
{
    return 0;
}
