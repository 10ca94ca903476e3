#ifndef VESK_TRANSPORT_CONFIGUREATION_H
#define VESK_TRANSPORT_CONFIGUREATION_H

#include <memory>
#include <mutex>
#include <string>

class DbusManagerClient;

// The transport's settings and session: node id, device id, node access
// token, websocket endpoint and the current session id, read from the
// central items through a client of its own and cached.
class Configureation {
public:
    static Configureation* getInstance();
    static void destroyInstance();

    std::string getNodeId();
    std::string getDeviceId();
    std::string getNodeAccessToken();
    std::string getSessionId();
    void setSessionId(const std::string& id);

    // The endpoint: item 300, else 301 (stored into 300), else 302.
    std::string getWsUrl();
    // Moves to the alternate endpoint (301, 302, 301, ...); the next
    // getWsUrl returns it.
    void switchWsEndpoint();
    // Item 301 becomes the endpoint.
    void reloadWsUrl();
    // Forgets what was read and the session id: the next reads go to the
    // items again (a newly registered device).
    void reload();

    ~Configureation();
    Configureation(const Configureation&) = delete;
    Configureation& operator=(const Configureation&) = delete;

private:
    Configureation();
    std::string cached(std::string& field, int item, bool key);

    std::mutex _mutex;
    std::string _sessionId;
    std::string _nodeId;
    std::string _deviceId;
    std::string _nodeAccessToken;
    std::string _wsUrl;
    std::unique_ptr<DbusManagerClient> _client;

    static std::mutex _instanceMutex;
    static Configureation* m_pObject;
    static int _uriStatus;
};

#endif
