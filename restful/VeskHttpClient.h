#ifndef VESK_RESTFUL_VESKHTTPCLIENT_H
#define VESK_RESTFUL_VESKHTTPCLIENT_H

#include "central/DbusManagerClient.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

// veskRestful's main object: keeps the hub registered with the cloud, its
// tokens fresh and its status polled, and sends e-mail and SMS for the
// other programs. Runs on the dispatch thread of the central-service client.
class VeskHttpClient : public DbusManagerClient {
public:
    static const int kAppId = 2;
    enum TimerId {
        TimerPollNode = 1,
        TimerRefreshToken = 2,
        TimerMonitorStatus = 3,
        TimerPrimaryEndpoint = 4,
        TimerGetConfigs = 6,
        TimerEmailRetry = 7,
        TimerSmsRetry = 8,
    };

    VeskHttpClient();
    ~VeskHttpClient() override;

    int onPropertyUpdateRESTfulProcessStopped(int signalId) override;
    int onPropertyUpdateRESTfulProcessStarted(int signalId) override;
    int onRequestUnregisterDevice(int signalId) override;
    int onRequestSendEmail(std::string message) override;
    int onRequestReportEmail(int reportFormat, int days, std::string sensorType) override;
    int onRequestSendSMS(std::string message) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return kAppId; }

    bool verifyAcessToken();
    int registerDeviceToZPC();
    int unregisterDeviceToZPC();
    int isLoginOnZPC();
    int getConfigs();
    int getWebApiToken();
    int refreshToken();
    int monitorDevivceStatus();
    int connectToPrimaryEndpont();
    int startTimerToRefreshToken();
    int deviceDeletedNotice();
    int sendEmail(const std::string& message);
    int sendSMS(const std::string& message);
    int restoreSession();
    int testSend(int choice);

    // Refresh period (ms) for a stored token lifetime text.
    static int refreshPeriodFor(const std::string& lifetime);
    bool isOnline() const { return _isOnline; }

private:
    // sendEmail/sendSMS result when the day's allowance is used up: the
    // message is dropped, not retried.
    static const int kDailyMaximum = 1;

    void readValidateToken();
    void startSessionTimers(int monitorPeriod);
    // False for an expiry of the login-status timer that comes within half
    // its period of the end of the last poll it made.
    bool pollIsDue() const;
    void retry(
        int timerId, std::string& message, int& count, int (VeskHttpClient::*send)(const std::string&));
    void request(int timerId, const std::string& message, std::string& kept, int& count,
        int (VeskHttpClient::*send)(const std::string&));

    std::string _configId;
    bool _validateToken = false;
    std::atomic<bool> _isOnline { false };
    int _pollingNodePeriod = 0;
    std::optional<std::chrono::steady_clock::time_point> _pollEnded;
    int _pollingPrimary = 0;
    int _expireInMinutesToken = 0;
    std::string _emailMessage;
    std::string _smsMessage;
    int _smsRetryCount = 0;
    int _emailRetryCount = 0;
};

#endif
