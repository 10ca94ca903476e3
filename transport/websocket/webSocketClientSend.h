/*
 * Declares a sender thread whose callers and loop share a queue, guarded by one mutex, and a
 * running flag.
 */
#ifndef VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENTSEND_H
#define VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENTSEND_H

#include "common/Thread.h"
#include "transport/websocket/iWebSocketClient.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

class webSocketClient;

// Writes the queued byte strings of its client to the socket, in order.
class webSocketClientSend final : public virtual iWebSocketClient, public Thread {
public:
    explicit webSocketClientSend(webSocketClient* client);
    ~webSocketClientSend() override;

    void send(const std::string& text) override;
    void stop() override;
    void pause() override { }
    void resume() override { }
    int run() override;

private:
    // Not owned: the destructor leaves it alone, so it must outlive the thread.
    webSocketClient* _client;
    std::deque<std::string> _queue;
    std::mutex _lock;
    std::condition_variable _wake;
    // Atomic because send() and the loop in run() also test it without the lock.
    std::atomic<bool> _running { true };
};

#endif
