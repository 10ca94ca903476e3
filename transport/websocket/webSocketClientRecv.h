#ifndef VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENTRECV_H
#define VESK_TRANSPORT_WEBSOCKET_WEBSOCKETCLIENTRECV_H

#include "common/Thread.h"
#include "common/ThreadGate.h"
#include "transport/websocket/iWebSocketClient.h"

#include <atomic>
#include <memory>
#include <string>

class webSocketClient;

// Reads raw chunks from its client's socket and queues them for the client.
class webSocketClientRecv final : public virtual iWebSocketClient, public Thread {
public:
    explicit webSocketClientRecv(webSocketClient* client);
    ~webSocketClientRecv() override;

    void send(const std::string&) override { }
    void stop() override;
    // Parks the loop at its next turn, until resume().
    void pause() override { _gate->close(); }
    void resume() override { _gate->release(); }
    int run() override;

private:
    webSocketClient* _client;
    std::unique_ptr<ThreadGate> _gate;
    std::atomic<bool> _running { true };
};

#endif
