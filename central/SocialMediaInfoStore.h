#ifndef VESK_CENTRAL_SOCIALMEDIAINFOSTORE_H
#define VESK_CENTRAL_SOCIALMEDIAINFOSTORE_H

#include <string>
#include <vector>

#include "records/JsonTelegram.h"

class DbusManagerClient;

// Telegram, MQTT, notification allowances and request items of the central
// service, the daily counters, the rate limiters and the weather data file.
class SocialMediaInfoStore {
public:
    explicit SocialMediaInfoStore(DbusManagerClient* client);
    virtual ~SocialMediaInfoStore();

    int getTelegramEnabled(bool& out);
    int setTelegramEnabled(bool value);

    int getTelegramTokenRegister(std::string& out);
    int setTelegramTokenRegister(const std::string& value);
    int getTelegramTokenUnregister(std::string& out);
    int setTelegramTokenUnregister(const std::string& value);
    int getTelegramToken(std::string& out);
    int setTelegramToken(const std::string& value);
    int getTelegramAuthen(std::string& out);
    int setTelegramAuthen(const std::string& value);

    int setTelegramTokenList(const std::vector<JsonTelegram::JsonTelegramToken>& list);
    int getTelegramUserTokenList(std::vector<JsonTelegram::JsonTelegramToken>& list);
    int setPendingTelegramTokenList(const std::vector<JsonTelegram::JsonTelegramToken>& list);
    int getTelegramPendingUserTokenList(std::vector<JsonTelegram::JsonTelegramToken>& list);

    int getTelegramCurUrl(std::string& out);
    int setTelegramCurUrl(const std::string& value);
    int getTelegramUrl(std::string& out);
    int setTelegramUrl(const std::string& value);
    int getTelegramUrl01(std::string& out);
    int setTelegramUrl01(const std::string& value);
    int getTelegramUrl02(std::string& out);
    int setTelegramUrl02(const std::string& value);

    // Milliseconds; intervals below 10000 are refused.
    int getTelegraPollingInterval(int& out);
    int setTelegraPollingInterval(int milliseconds);

    int getTelegramConfigId(std::string& out);
    int setTelegramConfigId(const std::string& value);

    // Daily allowances; 0 until set.
    int getMaxEmail(int& out);
    int setMaxEmail(int value);
    int getMaxTelegram(int& out);
    int setMaxTelegram(int value);
    int getMaxSMS(int& out);
    int setMaxSMS(int value);
    int getMaxWeather(int& out);
    int setMaxWeather(int value);

    // Daily counters: the item's key is the day number of its last update,
    // its value the count of that day.
    int incrementEmailCount();
    int getEmailCount(int& count);
    int incrementTelegramCount();
    int getTelegramCount(int& count);
    int incrementSMSCount();
    int getSMSCount(int& count);
    int incrementWeatherCount();
    int getWeatherCount(int& count);

    int incrementDailyCount(int itemId);
    int getDailyCount(int itemId, int& count);
    int resetDailyCount(int itemId);
    // Seconds since the epoch (UTC) divided by 86400.
    static long currentDay();

    int getOffline(bool& out);
    int setOffline(bool value);
    int getOnline(bool& out);
    int setOnline(bool value);

    // The MQTT setters raise signal 1109 after the write.
    int getMqttUrl(std::string& out);
    int setMqttUrl(const std::string& value);
    int getMqttToken(std::string& out);
    int setMqttToken(const std::string& value);
    int getMqttM2M(std::string& out);
    int setMqttM2M(const std::string& value);

    int getWebhook(bool& out);
    int setWebhook(bool value);

    int getVisualProgrammingMode(int& out);
    int setVisualProgrammingMode(int mode);
    int resetVisualProgrammingMode();

    // Request texts read by the daemon that carries the request out.
    int setEmailRequest(const std::string& text);
    int getEmailRequest(std::string& text);
    int setSmsRequest(const std::string& text);
    int getSmsRequest(std::string& text);
    int setRequest102(const std::string& text);
    int getRequest102(std::string& text);
    int setReportEmailRequest(const std::string& text);
    int getReportEmailRequest(std::string& text);
    int setTelegramNotificationRequest(const std::string& text);
    int getTelegramNotificationRequest(std::string& text);
    int setRequest105(int value);
    int getRequest105(int& value);

    // Write the request text, then raise 1122, 1107 or 1108.
    int requestWeatherForecast(const std::string& text);
    int getWeatherForecastRequest(std::string& text);
    int requestWebHook(const std::string& text);
    int getWebHookRequest(std::string& text);
    int requestTelegramChannel(const std::string& text);
    int getTelegramChannelRequest(std::string& text);

    int writeWeatherData(const std::string& text);
    int readWeatherData(std::string& text);

    // Rate limiters: 0 (go ahead, now recorded) when more than the given
    // seconds passed since the last accepted one, else 1.
    int isEmailTooSoon(int seconds);
    int isSMSTooSoon(int seconds);
    int isTelegramTooSoon(int seconds);

    int resetToDefault();

private:
    int getPlainText(int id, std::string& out);
    int setTokenList(
        int id, const std::string& key, const std::vector<JsonTelegram::JsonTelegramToken>& list);
    int getTokenList(int id, std::vector<JsonTelegram::JsonTelegramToken>& list);
    int getRequestText(int id, std::string& text);
    int setRequestText(int id, const std::string& text);
    static int tooSoon(int& last, int seconds);

    DbusManagerClient* _pClient;
    std::string _key;
    int _lastTelegram = 0;
    int _lastEmail = 0;
    int _lastSMS = 0;
};

#endif
