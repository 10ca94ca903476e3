#ifndef VESK_TRANSPORT_NEWWEBSOCKETCLIENT_H
#define VESK_TRANSPORT_NEWWEBSOCKETCLIENT_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// A websocket client over cpprestsdk (kept out of this header): connects to
// a ws or wss URI, sends text frames, closes, and hands what the library
// reports to the three virtual operations. A wss node's certificate must
// chain to the trust store and name the URI's host. The operations are
// never called after the destructor has begun.
class NewWebSocketClient {
public:
    NewWebSocketClient();
    virtual ~NewWebSocketClient();
    NewWebSocketClient(const NewWebSocketClient&) = delete;
    NewWebSocketClient& operator=(const NewWebSocketClient&) = delete;

    // Frames larger than this are dropped unread.
    static constexpr size_t kMaxFrameBytes = 256u << 10;
    // The code hasError gets for a URI the library refuses.
    static constexpr int kInvalidUri = 22;

    // 0 when connected (also when already connected), -1 on failure or
    // when abortConnect was called meanwhile.
    int connect(const std::string& uri);
    // 0 when the frame was handed to the library, -1 otherwise.
    int send(const std::string& text);
    // Closes with status 1000; 0 when closed, -1 when not connected, else
    // the library's error code.
    int disconnect();
    // Ends a connect that still waits for the node.
    void abortConnect() { _abort = true; }
    bool isConnected() const { return _connected; }

    virtual void onMessage(const std::string&) { }
    virtual void hasError(int) { }
    virtual void onClose() { }

protected:
    // Ends the callbacks into this object; called first by destructors.
    void stopCallbacks();
    void markDisconnected() { _connected = false; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::string _uri;
    std::atomic<bool> _connected { false };
    std::atomic<bool> _abort { false };
    std::mutex _connectMutex;
};

#endif
