#ifndef VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENT_H
#define VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENT_H

#include "common/Thread.h"
#include "http/socket/TCPUtilsClient.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SSLClient;
class iWebSocketClient;

// A websocket client over plain TCP or TLS. start() connects, queues the
// handshake request and runs three threads: one reads chunks from the
// socket, one writes queued frames, and the client's own thread checks the
// handshake reply, splits the byte stream into frames and acts on them.
//
// The callbacks run on the client's own thread. Once isRunning() is false
// none runs any more and the owner may destroy the client (never from a
// callback). A subclass whose callbacks may still run when it is destroyed
// calls closeConnection() first in its destructor.
class webSocketClient : public TCPUtilsClient, public Thread {
public:
    // The largest payload of a received frame; a longer one ends the connection.
    static constexpr size_t MAX_PAYLOAD = 16u << 20;
    // Received bytes that wait for the client's own thread; the receive
    // thread stops reading from the socket while this many wait.
    static constexpr size_t MAX_QUEUED = 256u << 10;
    // Close codes with which the client fails a connection.
    enum {
        CLOSE_NORMAL = 1000,
        CLOSE_PROTOCOL_ERROR = 1002,
        CLOSE_INVALID_TEXT = 1007,
        CLOSE_TOO_BIG = 1009
    };

    webSocketClient();
    ~webSocketClient() override;

    // Each received text message.
    virtual void onMessage(const std::string& message);
    // The server has closed the connection and got its close frame back;
    // code is 0.
    virtual void onClose(int code);

    // "ws://host[:port]/path" or "wss://..."; wss switches TLS on. False
    // for a URL that UrlParts refuses: start() then fails.
    bool setUrl(const std::string& url);
    void setHost(const std::string& host) { _host = host; }
    void setPath(const std::string& path) { _path = path; }
    const std::string& getPath() const { return _path; }
    void setPort(int port) { _port = port; }
    int getPort() const { return _port; }
    // The port, with TLS.
    void setSecurePort(int port);
    // The client's own thread runs: false once it has made its last callback.
    bool isRunning() const { return _active; }

    // 0 running, 1 connecting failed, 2 TLS session failed. A close from
    // another thread while it connects or makes the TLS session ends the
    // wait at once and makes it fail (1 or 2); no callback runs then.
    int start() override;
    // 4 without a send thread, else 5 once the frame is queued. Texts sent
    // before the server has accepted the handshake wait for it.
    int sendText(const std::string& text);
    // Queues bytes unchanged.
    void queueRaw(const std::string& bytes);
    // Sends the close frame (only once the server has accepted the
    // handshake, and not after a failed read or write), stops the worker
    // threads and, called from another thread, waits for the client's own
    // thread to end. Texts still queued are dropped. Any number of threads
    // may close at once, the client's own thread from a callback too; each
    // call returns once the connection has ended. The owner must not
    // destroy the client while another thread is still inside this call.
    void closeConnection();

    // Appends chunk to pending and takes the first whole frame off its
    // front: 0 with its payload in packet and its kind in kind (and its
    // FIN bit and opcode when asked), 2 when more bytes are needed, -1 for a
    // frame this client does not take (masked, reserved bits or opcode, a
    // control frame in fragments or over 125 bytes), -2 for a payload above
    // MAX_PAYLOAD.
    static int splitFrame(std::string& pending, const std::string& chunk, std::string& packet, int& kind,
        bool* fin = nullptr, int* opcode = nullptr);
    // The Sec-WebSocket-Accept value for a Sec-WebSocket-Key.
    static std::string acceptValue(const std::string& key);
    // The text is well-formed UTF-8 (no overlong forms, no surrogates,
    // nothing above U+10FFFF).
    static bool isUtf8(const std::string& text);
    // 0 for the payload of a close frame that a server may send, else the
    // code with which the client fails the connection.
    static int checkClose(const std::string& payload);

    int run() override;

private:
    friend class webSocketClientRecv;
    friend class webSocketClientSend;
    struct MessageQueue;

    // The processing loop of run().
    void process();
    int connect();
    // Ends a start() that failed: the connection is closed. Returns result.
    int failStart(int result);
    int createHandshake();
    // Checks a whole handshake reply; rest gets the bytes after it.
    bool processHttp(const std::string& reply, std::string& rest);
    int readChunk(std::string& bytes, int& count);
    // -1 on failure; 0, writing nothing, once the close frame has gone.
    int writeRaw(const std::string& bytes);
    // Called with _writeLock held.
    int writeLocked(const std::string& bytes);
    // Over plain TCP: each send may wait the socket's send time-out for
    // room, so a slow reader gets the whole text and a stalled one fails it.
    int writeAll(const std::string& bytes);
    void handleFrame(const std::string& packet, int kind);
    // A pong with the ping's payload.
    int sendPong(const std::string& payload);
    // Ends the connection: writes a close frame with closePayload (none when
    // null, before the handshake is accepted or once a read or write has
    // failed) as the last bytes, shuts the socket down and stops the workers.
    // Only the first call does anything.
    void endConnection(const std::string* closePayload);
    // Wake-ups: never wait.
    void pushMessage(const std::string& message);
    // A worker's read or write has failed or the stream has ended: the
    // client's own thread ends once it has taken every chunk before.
    void endMessages();
    // A chunk read from the socket: waits while MAX_QUEUED bytes wait.
    // False once the client's own thread takes no more chunks.
    bool pushChunk(const std::string& chunk);
    // The next chunk; empty when the queue closes or has ended, or after
    // waitMillis when bounded (a reply or a frame is due).
    std::string popMessage(bool bounded, long waitMillis);
    bool messagesEnded();
    void clearMessages();
    bool takesChunks();
    // The handshake is accepted: waiting texts go out, later ones at once.
    void openForTexts();
    // Ends the connection from the client's own thread, telling the
    // server why with the close code; 0 before the handshake is accepted,
    // when no frame may go onto the connection.
    void failConnection(int code, const char* reason);
    // Lets a receive thread that waits for room go: no more chunks are taken.
    void stopTakingChunks();

    bool _queueCreated = false;
    // The client's own thread goes on; reads fail once it is clear.
    std::atomic<bool> _running { false };
    // What isRunning() tells.
    std::atomic<bool> _active { false };
    std::unique_ptr<MessageQueue> _messages;
    std::unique_ptr<iWebSocketClient> _recv;
    std::unique_ptr<iWebSocketClient> _send;
    std::unique_ptr<SSLClient> _ssl;
    bool _tls = false;
    int _port = 80;
    std::string _host;
    std::string _path = "/";
    std::atomic<int> _state { 0 };
    std::atomic<int> _closed { 0 };
    // Set by the first closeConnection(); start() fails from then on.
    std::atomic<bool> _closing { false };
    // Readable once _closing is set: wakes start()'s waits.
    int _wake = -1;
    std::string _handshakeKey;
    // Set once the handshake is accepted; until then texts wait in _early.
    bool _open = false;
    std::deque<std::string> _early;
    // Guards _threadStarted, the start of the client's own thread and its
    // join.
    std::mutex _closeLock;
    bool _threadStarted = false;
    std::atomic<std::thread::id> _ownThread {};
    // Guards the worker objects; writes to the socket go one at a time.
    std::mutex _workerLock;
    std::mutex _writeLock;
    // Set, under _writeLock, once the connection takes no more bytes.
    bool _writesEnded = false;
};

#endif
