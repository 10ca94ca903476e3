/*
 * Pure interface through which a worker is given text and controlled; the virtual destructor
 * allows deletion through it.
 */
#ifndef VESK_TRANSPORT_WEBSOCKET_IWEBSOCKETCLIENT_H
#define VESK_TRANSPORT_WEBSOCKET_IWEBSOCKETCLIENT_H

#include <string>

// A worker thread of webSocketClient.
class iWebSocketClient {
public:
    virtual void send(const std::string& text) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual ~iWebSocketClient() = default;
};

#endif
