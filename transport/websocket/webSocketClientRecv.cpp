/*
 * Runs a thread that reads chunks through the client and hands them back to it. Each turn of run()
 * passes the gate, reads and pushes; the loop ends on stop(), on a failed or empty read, or when a
 * push is refused.
 */
#include "transport/websocket/webSocketClientRecv.h"

#include "common/Logger.h"
#include "transport/websocket/webSocketClient.h"

webSocketClientRecv::webSocketClientRecv(webSocketClient* client)
    : _client(client)
    , _gate(std::make_unique<ThreadGate>())
{
    VESK_LOG_INFO("webSocketClientRecv Constructor\n");
    Thread::start();
}

webSocketClientRecv::~webSocketClientRecv()
{
    stop();
    _gate->destroy();
    VESK_LOG_INFO("webSocketClientRecv Destructor\n");
}

void webSocketClientRecv::stop()
{
    // exchange() lets only the first caller through, so the thread is joined once. The flag falls
    // before the gate opens, so a parked loop finds it false after its next read.
    if (!_running.exchange(false))
        return;
    _gate->release();
    join();
}

int webSocketClientRecv::run()
{
    VESK_LOG_INFO("webSocketClientRecv Start thread \n");
    while (_running) {
        _gate->wait();
        std::string chunk;
        int count = 0;
        int result = _client->readChunk(chunk, count);
        if (!_running)
            return 0;
        if (result == 0)
            continue;
        if (result < 0 || count == 0) {
            VESK_LOG_INFO("webSocketClientRecv WEB_SOCKET_MESSAGE_EXIT \n");
            _client->endMessages();
            break;
        }
        // Waits while the client's own thread is behind.
        if (!_client->pushChunk(chunk))
            break;
    }
    return 0;
}
