#ifndef VESK_RESTFUL_CONFIGURATION_H
#define VESK_RESTFUL_CONFIGURATION_H

#include <atomic>
#include <mutex>
#include <string>

// The cloud session shared by the client and the request objects:
// registration, authorisation and login flags, the configuration id seen
// last, the failure counters and the endpoint rotation. The counters are
// changed only under the request mutex.
class Configuration {
public:
    static Configuration* getInstance();

    std::string getConfigId();
    void setConfigId(const std::string& id);

    std::atomic<bool> _isUnauthorized { false };
    std::atomic<bool> _isUserLoggedIn { false };
    std::atomic<bool> _isRegistered { false };
    int _refreshFailures = 0;
    int _retryConnection = 0;
    int _stateUrl = 1;

private:
    Configuration() = default;

    std::mutex _configIdMutex;
    std::string _configId;

    static std::mutex _mutex;
    static std::atomic<Configuration*> m_pObject;
};

#endif
