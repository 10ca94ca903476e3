#ifndef VESK_NETWORK_CONNMAN_VESKCONNMANCONNECT_H
#define VESK_NETWORK_CONNMAN_VESKCONNMANCONNECT_H

#include <string>

class DbusConnmanAgentServer;
class DbusConnmanManagerClient;
class DbusConnmanServiceClient;
class DbusConnmanTechnologyClient;

// Result of VeskConnmanConnect::connect.
enum ConnectResult {
    CONNECT_OK = 0,
    CONNECT_INVALID = 2, // empty or refused path or name, or no service client
    CONNECT_WRONG_KEY = 3, // the agent was told "invalid-key"
    CONNECT_NO_AGENT = 4, // the agent could not be registered
    CONNECT_FAILED = 5, // three Connect attempts failed, or the state is unknown
};

// Joins the hub to a Wi-Fi service: ConnMan's settings file, the agent,
// Connect with retries and scans, the connmanctl fallback, disconnects.
class VeskConnmanConnect {
public:
    VeskConnmanConnect();
    virtual ~VeskConnmanConnect();
    VeskConnmanConnect(const VeskConnmanConnect&) = delete;
    VeskConnmanConnect& operator=(const VeskConnmanConnect&) = delete;

    void writeSettings(const std::string& name, const std::string& path, const std::string& passphrase);
    int connect(const std::string& name, const std::string& path, const std::string& passphrase);
    void connectWithCtl(const std::string& name, const std::string& path, const std::string& passphrase);
    int disconnect(const std::string& path);
    int remove(const std::string& path);
    // The Manager's ConnmanState, -1 without a manager client.
    int getState();
    // The service's own ConnmanState (undetermined when unread).
    int getServiceState(const std::string& path);
    bool hasAuthError();

private:
    DbusConnmanAgentServer* _agent = nullptr;
    DbusConnmanManagerClient* _manager = nullptr;
    DbusConnmanTechnologyClient* _wifi = nullptr;
    DbusConnmanServiceClient* _service = nullptr;
};

#endif
