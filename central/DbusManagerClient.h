#ifndef VESK_CENTRAL_DBUSMANAGERCLIENT_H
#define VESK_CENTRAL_DBUSMANAGERCLIENT_H

#include "central/ThreadSafeQueue.h"

#include <atomic>
#include <condition_variable>
#include <gio/gio.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct _VeskManager VeskManager;

class GpioInfoStore;
class NetWorkInfoStore;
class HttpdInfoStore;
class RestfulInfoStore;
class SystemInfoStore;
class TimerInfoStore;
class LocalizationInfoStore;
class PrivateSettingInfoStore;
class SocialMediaInfoStore;
class UserInfoStore;
class SensorDataInfoStore;
class NotificationInfoStore;

// The program's client of the central manager service: calls, typed values,
// signal subscription and the dispatch thread that runs the callbacks.
class DbusManagerClient {
public:
    DbusManagerClient();
    virtual ~DbusManagerClient();
    DbusManagerClient(const DbusManagerClient&) = delete;
    DbusManagerClient& operator=(const DbusManagerClient&) = delete;

    // Outcome of one bare service call (see the protected call layer).
    enum class CallStatus { Done, Failed, NoConnection };
    struct CallError {
        std::string message;
        int code = 0;
    };

    // Service state
    virtual void onServiceReady();
    virtual void onServiceNotReady();
    virtual void waitLoopDataBaseReady();
    // A failed call: by default the program ends (endAfterServiceError).
    virtual void onServiceError();

    // Signal callbacks, run on the dispatch thread
    virtual int onPropertyUpdateWebServerUserChanged(std::string /*user*/, std::string /*password*/)
    {
        return 0;
    }
    virtual int onPropertyUpdateWebServerSsidChanged(std::string /*ssid*/, std::string /*passphrase*/)
    {
        return 0;
    }
    virtual int onPropertyUpdateWebServerProcessStopped(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWebServerProcessRestarted(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWebServerUserIsLoggedIn(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWebServerPhysButtonsChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWorkStationStarted(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWorkStationStopped(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateNetworkSignal100(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateNetworkSignal101(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulUserInvalided(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulSignal201(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulProcessStopped(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulProcessStarted(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulUserLoggedIn(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulUserLoggedOut(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulDeviceRegistered(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateRESTfulDeviceDeleted(int /*signalId*/) { return 0; }
    virtual int onRequestUnregisterDevice(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateAccessPointStarted(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateAccessPointStopped(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateTransportStarted(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateTransportStopped(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateTransportSignal402(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateElectricDeviceChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateFanEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateBuzzerEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertySensorPCF8591Changed(int /*signalId*/) { return 0; }
    virtual int onPropertySensorMCP4725Changed(int /*signalId*/) { return 0; }
    virtual int onPropertySensorSignal552(int /*signalId*/) { return 0; }
    virtual int onPropertySensorMCP23017Changed(int /*signalId*/) { return 0; }
    virtual int onRequestReportAllSensorsToZPC(int /*signalId*/) { return 0; }
    virtual int onShowErrorNotificationOnLed(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateInternetErrorConnection(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateSignal1000(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdatePortalHttpsEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyEnabledOledChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyEnabledSensorChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateBlocklyEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateASEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateMLEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateInterpreterScriptMLChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateInterpreterScriptChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateInterpreterScriptASChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateTouchButtonEnabled(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateTouchButtonDisabled(int /*signalId*/) { return 0; }
    virtual int onPropertyConfigOLEDChanged(int /*signalId*/) { return 0; }
    virtual int onRequestTelegramRegister(int /*signalId*/) { return 0; }
    virtual int onRequestTelegramUnregister(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateMulticastDeviceInfo(int /*signalId*/) { return 0; }
    virtual int onRequestSendEmail(std::string /*message*/) { return 0; }
    virtual int onPropertyUpdateLocationChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateSignal750(int /*signalId*/) { return 0; }
    virtual int onRequestReportEmail(int /*reportFormat*/, int /*days*/, std::string /*sensorType*/)
    {
        return 0;
    }
    virtual int onRequestSendSMS(std::string /*message*/) { return 0; }
    virtual int onRequestNotificationByTelegram(std::string /*message*/) { return 0; }
    virtual int onRequestReportTelegram(int /*reportFormat*/, int /*days*/, std::string /*sensorType*/)
    {
        return 0;
    }
    virtual int onRequestWeatherForcast(int /*value*/) { return 0; }
    virtual int onRequestWeatherForcastGPS(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateMqttChanged(int /*signalId*/) { return 0; }
    virtual int onRequestWebHook(int /*signalId*/) { return 0; }
    virtual int onRequestTelegramChannel(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdateWeatherDataChanged(int /*signalId*/) { return 0; }
    virtual int onPropertyUpdatePriorityMessageSignal(int /*appId*/, int /*code*/, std::string /*textId*/)
    {
        return 0;
    }
    virtual int onPropertyUpdateMapMessageSignal(
        int /*appId*/, int /*type*/, std::map<std::string, std::string> /*data*/)
    {
        return 0;
    }
    virtual int onPropertyUpdateTimeOut(int /*appId*/, int /*timerId*/) { return 0; }
    virtual int onPropertyUpdateAlarm(int /*appId*/, int /*alarmId*/) { return 0; }
    virtual int onAppHeartbeat(int /*appId*/) { return 0; }
    virtual int getAppId() { return 0; }

    // Subscriptions, chosen before connect
    void enableSignals() { _isSignalsEnabled = true; }
    void enablePriorityMessages() { _isPriorityMessagesEnabled = true; }
    void enableMapMessages() { _isMapMessagesEnabled = true; }

    // 1 when the proxy was created, 0 otherwise.
    int connect();

    static void setInstance(DbusManagerClient* client);
    static void clearInstance(DbusManagerClient* client);
    static DbusManagerClient* getInstance() { return _pDbusManagerClient.load(); }

    GpioInfoStore* getGpioInfoStore() const { return _pGpioInfoStore.get(); }
    NetWorkInfoStore* getNetWorkInfoStore() const { return _pNetWorkInfoStore.get(); }
    HttpdInfoStore* getHttpdInfoStore() const { return _pHttpdInfoStore.get(); }
    RestfulInfoStore* getRestfulInfoStore() const { return _pRestfulInfoStore.get(); }
    SystemInfoStore* getSystemInfoStore() const { return _pSystemInfoStore.get(); }
    TimerInfoStore* getTimerInfoStore() const { return _pTimerInfoStore.get(); }
    LocalizationInfoStore* getLocalizationInfoStore() const { return _pLocalizationInfoStore.get(); }
    PrivateSettingInfoStore* getPrivateSettingInfoStore() const { return _pPrivateSettingInfoStore.get(); }
    SocialMediaInfoStore* getSocialMediaInfoStore() const { return _pSocialMediaInfoStore.get(); }
    UserInfoStore* getUserInfoStore() const { return _pUserInfoStore.get(); }
    SensorDataInfoStore* getSensorDataInfoStore() const { return _pSensorDataInfoStore.get(); }
    NotificationInfoStore* getNotificationInfoStore() const { return _pNotificationInfoStore.get(); }

    // Calls of the central service
    int getItem(int id, std::string& key, std::string& value);
    int setItem(int id, const std::string& key, const std::string& value);
    int getText(int id, std::string& text, int& length);
    int setText(int id, const std::string& text, int length);
    int getTextId(const std::string& key, std::wstring& value);
    int getTextIdBase64(const std::string& key, std::string& out);
    int getWifi(std::string& ssid, std::string& passphrase);
    int setWifi(const std::string& ssid, const std::string& passphrase);
    int setSignal(int signalId);
    int setTimeout(int appId, int timerId, int mode, int milliseconds);
    int setAlarmClock(int alarmId, int mode, int seconds);
    int setPriorityMessage(int appId, int code, const std::string& textId);
    int setMapMessage(int appId, int type, const std::map<std::string, std::string>& data);

    // Typed items
    int setBool(int id, const std::string& key, const bool& value);
    int getBool(int id, const std::string& key, bool& out, const bool& def);
    int setInt(int id, const std::string& key, const int& value);
    int getInt(int id, const std::string& key, int& out, const int& def);
    int setDouble(int id, const std::string& key, const double& value);
    int getDouble(int id, const std::string& key, double& out, const double& def);
    int setBase64(int id, const std::string& key, const std::string& text);
    int getBase64(int id, const std::string& key, std::string& out);

    // Typed texts
    int getTextBool(int id, bool& out, bool def);
    int setTextBool(int id, bool value);
    int getTextBase64(int id, std::string& out);
    int setTextBase64(int id, const std::string& text, int length);

    // a{sv} <-> text map
    static int parseMapVariant(GVariant* dict, std::map<std::string, std::string>& out);
    static int buildMapVariant(const std::map<std::string, std::string>& in, GVariant*& out);

    // Heartbeat: signal 600 + app id, then every 30 s through timer 12345.
    int registerWatchDog();

    // Signal senders
    int signalWebServerUserChanged();
    int signalWebServerSsidChanged();
    int signalWebServerProcessStopped();
    int signalWebServerProcessRestarted();
    int signalWebServerUserIsLoggedIn();
    int signalWebServerPhysButtonsChanged();
    int signalWorkStationStarted();
    int signalWorkStationStopped();
    int signalNetwork100();
    int signalNetwork101();
    int signalRESTfulUserInvalided();
    int signalRESTful201();
    int signalRESTfulProcessStopped();
    int signalRESTfulProcessStarted();
    int signalRESTfulUserLoggedIn();
    int signalRESTfulUserLoggedOut();
    int signalRESTfulDeviceRegistered();
    int signalRESTfulDeviceDeleted();
    int signalRequestUnregisterDevice();
    int signalAccessPointStarted();
    int signalAccessPointStopped();
    int signalTransportStarted();
    int signalTransportStopped();
    int signalTransport402();
    int signalElectricDeviceChanged();
    int signalFanEnabled();
    int signalBuzzerEnabled();
    int signalSensorPCF8591Changed();
    int signalSensorMCP4725Changed();
    int signalSensor552();
    int signalSensorMCP23017Changed();
    int signalRequestReportAllSensorsToZPC();
    int signalShowErrorNotificationOnLed();
    int signalInternetErrorConnection();
    int signal1000();
    int signalPortalHttpsEnabled();
    int signalEnabledOledChanged();
    int signalEnabledSensorChanged();
    int signalBlocklyEnabled();
    int signalASEnabled();
    int signalMLEnabled();
    int signalInterpreterScriptMLChanged();
    int signalInterpreterScriptChanged();
    int signalInterpreterScriptASChanged();
    int signalTouchButtonEnabled();
    int signalTouchButtonDisabled();
    int signalConfigOLEDChanged();
    int signalRequestTelegramRegister();
    int signalRequestTelegramUnregister();
    int signalMulticastDeviceInfo();
    int signalLocationChanged();
    int signal750();
    int signalRequestWeatherForcastGPS();
    int signalMqttChanged();
    int signalRequestWebHook();
    int signalRequestTelegramChannel();
    int signalWeatherDataChanged();
    int signalAppHeartbeat(int appId);

    // Request writers: the text is always written, the signal only within
    // the day's allowance (the weather request always).
    int requestSendEmail(const std::string& message);
    int requestSendSMS(const std::string& message);
    int requestReportEmail(const std::string& request);
    int requestReportTelegram(const std::string& request);
    int requestNotificationByTelegram(const std::string& message);
    int requestWeatherForcast(int value);

    // Queues between the GLib handlers and the dispatch thread
    void addNotificationSignal(int signalId);
    void addTimeoutSignal(int appId, int timerId);
    void addAlarmClockSignal(int appId, int alarmId);
    void addPriorityMessageSignal(int appId, int code, const std::string& textId);
    void addMapMessageSignal(int appId, int type, const std::map<std::string, std::string>& data);
    bool popNotificationSignal(notificationSignal& record);
    bool popTimeoutSignal(timeoutSignal& record);
    bool popAlarmClockSignal(alarmClockSignal& record);
    bool popPriorityMessageSignal(priorityMessageSignal& record);
    bool popMapMessageSignal(mapMessageSignal& record);

protected:
    // Ends the program at once with a failure status, so that systemd
    // restarts it, from whatever thread made the failed call: the log is
    // flushed and no destructor or exit handler runs. Those of a program's
    // objects wait on peers and on library threads (a websocket's close,
    // the threads of an HTTP pool) that cannot finish once the program ends
    // on one of those threads. What a program acknowledged is in its files
    // already: nothing it writes waits in a buffer for its destructor.
    [[noreturn]] static void endAfterServiceError();

    // The bare service calls. Each does only the D-Bus call; the wrappers
    // above keep locks, checks and the error path. Tests replace them.
    virtual CallStatus callGetItem(int id, std::string& key, std::string& value, CallError& error);
    virtual CallStatus callSetItem(
        int id, const std::string& key, const std::string& value, CallError& error);
    virtual CallStatus callGetText(int id, std::string& text, int& length, CallError& error);
    virtual CallStatus callSetText(int id, const std::string& text, int length, CallError& error);
    virtual CallStatus callGetTextId(const std::string& textId, std::string& text, CallError& error);
    // Failed also when the service answers with a false success flag.
    virtual CallStatus callSetSignal(int signalId, CallError& error);
    virtual CallStatus callSetTimeout(int appId, int timerId, int mode, int milliseconds, CallError& error);
    virtual CallStatus callSetAlarmClock(int appId, int alarmId, int mode, int seconds, CallError& error);
    virtual CallStatus callSetPriorityMessage(
        int appId, int code, const std::string& textId, CallError& error);
    virtual CallStatus callSetMapMessage(
        int appId, int type, const std::map<std::string, std::string>& data, CallError& error);
    virtual CallStatus callGetWifi(std::string& ssid, std::string& passphrase, CallError& error);
    virtual CallStatus callSetWifi(const std::string& ssid, const std::string& passphrase, CallError& error);

    void subscribe();
    void waitDataBaseReady();
    void startSignalThread();
    // Clears the run flag and wakes the dispatch thread at once.
    void stopSignalThread();
    static void signalThreadMain(DbusManagerClient* client);
    void signalLoop();
    void processSignals();
    void processNotificationSignal();
    void processTimeoutSignal();
    void processAlarmClockSignal();
    void processPriorityMessageSignal();
    void processMapMessageSignal();

private:
    // How a wrapper answers a call that did not go through.
    enum class OnFailure {
        Report, // log message and code, then onServiceError
        ReportMessage, // log the message, then onServiceError
        LogMessage, // log the message only
    };
    struct CallRule {
        const char* call; // named in the log when there is no connection
        int failResult = -1;
        OnFailure onFailure = OnFailure::Report;
        bool quietWithoutConnection = false;
    };
    // 0 when the call was done, otherwise the rule's result after the
    // failure was logged and reported as the rule says.
    int settleCall(CallStatus status, const CallError& error, const CallRule& rule);
    // Logs the failure and calls onServiceError.
    void failCall(const CallError& error);
    void wakeDispatch();
    void wakeForRegistration();
    bool isDispatchThread() const;

    struct GObjectUnref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };

    std::unique_ptr<GpioInfoStore> _pGpioInfoStore;
    std::unique_ptr<NetWorkInfoStore> _pNetWorkInfoStore;
    std::unique_ptr<HttpdInfoStore> _pHttpdInfoStore;
    std::unique_ptr<RestfulInfoStore> _pRestfulInfoStore;
    std::unique_ptr<SystemInfoStore> _pSystemInfoStore;
    std::unique_ptr<TimerInfoStore> _pTimerInfoStore;
    std::unique_ptr<LocalizationInfoStore> _pLocalizationInfoStore;
    std::unique_ptr<PrivateSettingInfoStore> _pPrivateSettingInfoStore;
    std::unique_ptr<SocialMediaInfoStore> _pSocialMediaInfoStore;
    std::unique_ptr<UserInfoStore> _pUserInfoStore;
    std::unique_ptr<SensorDataInfoStore> _pSensorDataInfoStore;
    std::unique_ptr<NotificationInfoStore> _pNotificationInfoStore;

    std::mutex _mutexDispatch;
    std::condition_variable _condDispatch;
    std::atomic<int> _pendingSignals { 0 };

    // Made by subscribe for what the program subscribed to.
    std::unique_ptr<ThreadSafeQueue<timeoutSignal>> _pTimeoutQueue;
    std::unique_ptr<ThreadSafeQueue<notificationSignal>> _pNotificationQueue;
    std::unique_ptr<ThreadSafeQueue<alarmClockSignal>> _pAlarmClockQueue;
    std::unique_ptr<ThreadSafeQueue<priorityMessageSignal>> _pPriorityMessageQueue;
    std::unique_ptr<ThreadSafeQueue<mapMessageSignal>> _pMapMessageQueue;

    gulong _handlerSignal = 0;
    gulong _handlerTimeout = 0;
    gulong _handlerAlarmClock = 0;
    gulong _handlerPriorityMessage = 0;
    gulong _handlerMapMessage = 0;

    std::unique_ptr<GDBusConnection, GObjectUnref> _pConnection;
    // Released before the connection.
    std::unique_ptr<VeskManager, GObjectUnref> _pProxy;

    std::atomic<bool> _isRunning { false };
    std::atomic<bool> _isSignalsEnabled { false };
    std::atomic<bool> _isMapMessagesEnabled { false };
    std::atomic<bool> _isPriorityMessagesEnabled { false };

    std::mutex _mutexCall;
    std::mutex _mutexAlarmClock;

    std::thread _signalThread;
    bool _isThreadStarted = false;

    static std::atomic<DbusManagerClient*> _pDbusManagerClient;
};

#endif
