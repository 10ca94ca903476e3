#ifndef VESK_TRANSPORT_WEBSOCKET_SSLCLIENT_H
#define VESK_TRANSPORT_WEBSOCKET_SSLCLIENT_H

#include "transport/websocket/SSLUtils.h"

#include <openssl/types.h>

#include <atomic>
#include <mutex>
#include <string>

// A TLS 1.2 client session over a connected socket. The server's
// certificate must chain to the trust store (SSL_CERT_FILE and the
// system's) and name the host. Reads and writes may come from different
// threads: they never use the session at the same time, and neither
// blocks while holding it.
class SSLClient : public SSLUtils {
public:
    SSLClient();
    ~SSLClient() override;
    SSLClient(const SSLClient&) = delete;
    SSLClient& operator=(const SSLClient&) = delete;

    // The handshake on fd with host (a name or an IP address), waiting at
    // most timeoutMillis for each step of the peer and failing at once when
    // wakeFd (unless -1) becomes readable. The socket is non-blocking
    // afterwards.
    bool createNewSession(int fd, const std::string& host, int timeoutMillis, int wakeFd = -1);
    // The whole text, waiting at most timeoutMillis each time the socket is
    // full; count is the number written.
    bool write(const std::string& text, int& count);
    // One read of at most 1480 bytes: 1 with bytes, 0 when no whole record
    // has come yet, -1 on failure or the end of the session.
    int read(std::string& out, int& count);
    // Decrypted bytes wait to be read.
    bool hasPending();
    // Sends the close_notify alert unless the session has failed, without
    // waiting for room in the socket; the destructor does it too.
    void shutdown();
    bool failed() const { return _failed.load(); }

private:
    // The socket is ready for events; false after millis or when wakeFd
    // becomes readable.
    bool waitSocket(int events, int millis, int wakeFd = -1) const;

    SSL_CTX* _context = nullptr;
    SSL* _session = nullptr;
    int _fd = -1;
    int _timeoutMillis = 5000;
    std::atomic<bool> _failed { false };
    std::mutex _lock;
};

#endif
