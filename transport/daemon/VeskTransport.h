#ifndef VESK_TRANSPORT_VESKTRANSPORT_H
#define VESK_TRANSPORT_VESKTRANSPORT_H

#include "transport/daemon/NewWebSocketClient.h"

#include <memory>
#include <mutex>
#include <string>

// The transport's connection to the node: created for a session, destroyed
// after it. The URI is the endpoint of the settings plus the session's path,
// built afresh on every connect; repeated failures move the settings to the
// alternate endpoint.
class VeskTransport : public NewWebSocketClient {
public:
    // send results.
    static constexpr int kSent = 5;
    static constexpr int kFailed = 4;

    // The current connection, created when there is none.
    static std::shared_ptr<VeskTransport> getInstance();
    // Ends the current connection; a connect still waiting gives up.
    static void destroy();
    // Writes a text on the current connection; never creates one. kFailed
    // when there is none, it is not connected or the write failed.
    static int send(const std::string& text);

    VeskTransport();
    ~VeskTransport() override;

    // 0 connected, 1 failed.
    int connect(const std::string& path);
    int disconnect();
    // True while this object is the current connection.
    bool isCurrent();

    void onMessage(const std::string& text) override;
    void hasError(int code) override;
    void onClose() override;

    // A URI for logs: the token field of the path masked.
    static std::string maskedUri(const std::string& uri);

private:
    // Guards the current instance.
    static std::mutex m_Mutex;
    // Guards the endpoint and the failure count.
    static std::mutex _uriMutex;
    static std::shared_ptr<VeskTransport> _pObject;
    static std::string _baseUri;
    static int _retryConnection;
};

#endif
