#ifndef VESK_TESTS_TRANSPORT_WEBSOCKET_FAKESERVER_H
#define VESK_TESTS_TRANSPORT_WEBSOCKET_FAKESERVER_H

#include <openssl/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// One connection's server end on loopback, plain or TLS, that reads what
// the client sends and writes whatever bytes a test crafts. It accepts one
// client on a thread of its own (the client's start() waits for the TLS
// handshake); connected() waits for that.
class FakeServer {
public:
    struct Tls {
        std::string certFile;
        std::string keyFile;
        // The only protocol version spoken (0: any) and the cipher list
        // (empty: OpenSSL's default).
        int version = 0;
        std::string ciphers;
        // The TLS handshake waits for releaseHandshake().
        bool held = false;
    };
    struct Frame {
        bool fin = false;
        int opcode = -1;
        bool masked = false;
        int lengthBytes = 0; // 0, 2 or 8 extension bytes
        std::string key;
        std::string payload; // unmasked
    };

    explicit FakeServer(const Tls* tls = nullptr);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return _port; }
    // The client is connected (and the TLS handshake done): false when
    // none came or the handshake failed.
    bool connected();
    // A client has made a TCP connection (waits for it).
    bool tcpAccepted();
    // Lets a held TLS handshake go on.
    void releaseHandshake();
    // Over TLS: the client's side ended with its close_notify alert, not a
    // bare end of the stream.
    bool closeNotified() const { return _closeNotified; }
    bool secure() const { return _context != nullptr; }
    // The server name the client sent in its TLS hello.
    const std::string& serverName() const { return _serverName; }

    // The client's handshake request, up to its empty line.
    bool readRequest(std::string& request);
    // The reply to a request with the correct Sec-WebSocket-Accept value.
    static std::string upgradeReply(const std::string& request);
    // Reads the request and answers it with upgradeReply().
    bool acceptUpgrade();

    bool send(const std::string& bytes);
    // Plain TCP: sends until all bytes are out or the client has taken
    // nothing for quiet; the number sent.
    size_t sendUntilStalled(const std::string& bytes, std::chrono::milliseconds quiet);
    // Exactly n bytes.
    bool read(size_t n, std::string& bytes);
    bool readFrame(Frame& frame);
    // The client has ended its side, with no further bytes.
    bool readEnd();
    // Every byte up to the end of the client's side.
    bool readToEnd(std::string& bytes);
    // Closes the connection.
    void drop();

    // An unmasked frame as a server sends it.
    static std::string frame(int opcode, const std::string& payload, bool fin = true);

private:
    // 1 bytes, 0 end, -1 failure or nothing within the wait.
    int readSome(std::string& out);

    int _listener = -1;
    int _fd = -1;
    int _port = 0;
    SSL_CTX* _context = nullptr;
    SSL* _session = nullptr;
    bool _ok = false;
    std::string _serverName;
    std::string _buffer;
    bool _closeNotified = false;
    std::mutex _lock;
    std::condition_variable _changed;
    bool _tcp = false;
    bool _held = false;
    std::thread _acceptor;
};

#endif
