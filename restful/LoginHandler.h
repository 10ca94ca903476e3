#ifndef VESK_RESTFUL_LOGINHANDLER_H
#define VESK_RESTFUL_LOGINHANDLER_H

#include "restful/DeviceCredentials.h"
#include "restful/VeskHttpBase.h"

// Polls the account's and the hub's status at the user-status endpoints,
// which rotate on failures of their own.
class LoginHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    void setHostName() override;
    void switchNewURI() override;
    void onHttpOk() override;
    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    // Seconds since the last login to a polling period in ms.
    static int pollingIntervalFor(long secondsSinceLastLogin);

    static int _retryConnection;
    static int _stateUrl;
    // The owner message notified last.
    static std::string _lastNotifyMessage;

private:
    void processUserStatus(int userStatus);
    void processDeviceStatus(int deviceStatus);
    void updatePollingInterval();

    DeviceCredentials _credentials;
};

#endif
