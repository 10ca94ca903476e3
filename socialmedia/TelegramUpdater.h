#ifndef VESK_SOCIALMEDIA_TELEGRAMUPDATER_H
#define VESK_SOCIALMEDIA_TELEGRAMUPDATER_H

#include "central/DbusManagerClient.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace JsonHttpd {
class JsonHttpdButton;
}

// A registration or association (operation 0) or a removal (1) waiting to
// be sent to the bridge service.
struct TokenOperation {
    int operation = 0;
    std::string telegramToken;
    std::string userId;
    std::string email;
};

// veskSocialMedia's object: keeps the hub known to the device-to-Telegram
// service and carries requests and the interactive exchange there. All work
// runs in the callbacks on the client's dispatch thread.
class TelegramUpdater : public DbusManagerClient {
public:
    static const int kAppId = 10;

    enum TimerId {
        TIMER_ID_INTERVAL_BEARER_TOKEN = 1,
        TIMER_ID_INTERVAL_POLLING = 2,
        TIMER_ID_INTERVAL_DEVICE_BLOCKED = 3,
        TIMER_ID_INTERVAL_MONITOR = 4,
        TIMER_ID_INTERVAL_PRIMARY_ENDPOINT = 5,
        TIMER_ID_INTERVAL_SENSORS_CACHE = 6,
        TIMER_ID_INTERVAL_PENDING_NOTIFICATION = 7,
        TIMER_ID_TIMEOUT_USER_TOKENS = 8,
        TIMER_ID_TIMEOUT_REGISTERED = 9,
        TIMER_ID_TIMEOUT_TOKEN_QUEUE = 10,
    };

    TelegramUpdater();
    ~TelegramUpdater() override;

    void onServiceReady() override { }
    void onServiceNotReady() override;
    void onServiceError() override;
    int onPropertyUpdateRESTfulProcessStopped(int signalId) override;
    int onPropertyUpdateRESTfulProcessStarted(int signalId) override;
    int onPropertyEnabledSensorChanged(int signalId) override;
    int onPropertyUpdateBlocklyEnabled(int signalId) override;
    int onPropertyUpdateASEnabled(int signalId) override;
    int onRequestTelegramRegister(int signalId) override;
    int onRequestTelegramUnregister(int signalId) override;
    int onRequestSendEmail(std::string message) override;
    int onPropertyUpdateLocationChanged(int signalId) override;
    int onRequestSendSMS(std::string message) override;
    int onRequestNotificationByTelegram(std::string message) override;
    int onRequestReportTelegram(int reportFormat, int days, std::string sensorType) override;
    int onRequestWeatherForcast(int value) override;
    int onRequestWeatherForcastGPS(int signalId) override;
    int onRequestWebHook(int signalId) override;
    int onRequestTelegramChannel(int signalId) override;
    int onPropertyUpdateMapMessageSignal(
        int appId, int type, std::map<std::string, std::string> data) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return kAppId; }

    // Service client: 0 status 200 (reply set), -2 another status, -1 the
    // exchange failed.
    int request(const std::string& method, const std::string& path, std::string& body,
        const std::map<std::string, std::string>& headers, std::string& reply);
    void switchToPrimaryEndpont();
    int getBearerToken();
    // The hardware blob: AES-128-CBC of the first 32 characters as hex, empty
    // for a shorter text.
    std::string encryptTokenHex(const std::string& text) const;

    // Token registration and user association.
    int registerTelegram(const std::string& userId, const std::string& token, const std::string& email);
    int addUser(const std::string& userId, const std::string& token);
    int removedUser(const std::string& userId);
    int unregisterTelegram(const std::string& userId);
    int getAssociatedUserTokens();
    void savePendingTokenList();

    void sendQueuedNotification();
    int getConfigures(bool force);
    int updateInteractive(bool forceButtons);
    // Replaces the values of the current buttons that the received ones
    // (JSON text) match; throws when the text is not a button array.
    static void mergeInteractiveButtons(
        const std::string& received, std::vector<JsonHttpd::JsonHttpdButton>& current);

    // A secret for the log: "" when empty, else "***".
    static std::string masked(const std::string& secret);
    // A reply for the log: a return-code object with its name masked, other
    // text cut and with control characters escaped.
    static std::string replyForLog(const std::string& reply);
    // Outside text for a log line: control characters escaped, cut to a bound.
    static std::string forLog(const std::string& text);

private:
    void countFailure();
    void startTimers();
    void blockedDeviceAttempts();
    void handleTokenQueue();
    void adaptivePoll();
    void forcedPoll();
    // Arms the poll timer; the period is kept for pollIsDue.
    void startPollTimer(int period);
    // False for an expiry of the poll timer that comes sooner than the
    // timer's period after the last poll started.
    bool pollIsDue() const;
    void notice(const std::string& textId, const std::string& english);
    void priority(const std::string& textId);
    // Telegram message and local notice of a script or weather outcome.
    void tellOwner(const std::string& textId, const std::string& english);
    std::map<std::string, std::string> tokenHeaders(const std::string& hardwareId, const std::string& token);
    void dropBearerToken();
    void clearRegistration();
    int postEntries(const std::string& path, const std::string& body, std::string& reply);
    // Posts one entry to the interactive path and logs the exchange; 0 when sent.
    int postOneEntry(const char* name, const std::string& value);
    // Reads the toggle list, then writes the stamp and the toggles; throws
    // (and writes nothing) when the list cannot be read.
    void applyToggles(const std::string& text, long stamp);
    // True (with the failure reported as one of the exchange) when a value of
    // the service that later goes into a request header holds a control
    // character.
    bool refusedForHeader(const char* call, const std::string& value);
    void readBlobSettings();
    // Held by every callback while it runs. Callbacks may come as soon as
    // the connection stands: they wait until the constructor is done; once
    // the destructor has begun they do nothing.
    class CallbackGuard {
    public:
        explicit CallbackGuard(TelegramUpdater& updater)
            : _lock(updater._callbackMutex)
            , _open(!updater._closing)
        {
        }
        explicit operator bool() const { return _open; }

    private:
        std::unique_lock<std::recursive_mutex> _lock;
        bool _open;
    };

    std::recursive_mutex _callbackMutex;
    std::unique_lock<std::recursive_mutex> _setupLock { _callbackMutex };
    bool _closing = false;
    std::string _host;
    int _endpointType = 1;
    int _failCount = 0;
    std::mutex _mutexRequest;
    bool _restfulStarted = false;
    bool _bearerTokenValid = false;
    bool _blocked = false;
    int _pollingInterval = 30000;
    int _idlePollCount = 0;
    int _pollTimerPeriod = 0;
    std::optional<std::chrono::steady_clock::time_point> _pollStarted;
    int _pollingPrimaryPeriod = 0;
    int _pollingNodePeriodBlocked = 0;
    std::string _configId;
    std::deque<TokenOperation> _tokenQueue;
    std::set<std::string> _pendingNotifications;
    // Last poll started by a map message (construction at first).
    std::chrono::steady_clock::time_point _lastMapPollTime;
    std::string _md5Wifi;
    std::string _privateIpv4;
    std::string _gps;
    std::string _lastButtons;
    std::string _lastSensors;
    bool _weatherForecastRequested = false;
    int _weatherForecastValue = 0;
    bool _weatherGpsRequested = false;
    bool _weatherLimitNotified = false;
    bool _telegramLimitNotified = false;
    bool _rateLimitNotified = false;
    bool _greetingSent = false;
    std::string _lastScript;
    bool _networkReported = false;
    bool _geocodeFailureNotified = false;
    std::string _blobKey;
    std::string _blobIv;

    static int _bearerFailCount;
};

#endif
