/*
 * Writes queued texts to the client's socket from a thread of its own. send() appends under the
 * lock and wakes run(), which takes one text at a time from the front; a failed write calls the
 * client's endMessages() and ends the loop.
 */
#include "transport/websocket/webSocketClientSend.h"

#include "common/Logger.h"
#include "transport/websocket/webSocketClient.h"

webSocketClientSend::webSocketClientSend(webSocketClient* client)
    : _client(client)
{
    VESK_LOG_INFO("webSocketClientSend Constructor\n");
    Thread::start();
}

webSocketClientSend::~webSocketClientSend()
{
    stop();
    VESK_LOG_INFO("webSocketClientSend Destructor\n");
}

void webSocketClientSend::send(const std::string& text)
{
    if (!_running)
        return;
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queue.push_back(text);
    }
    _wake.notify_one();
}

void webSocketClientSend::stop()
{
    {
        // Changing the flag under the lock keeps run() from missing the wake-up between testing
        // its condition and going to sleep. Texts still queued are dropped.
        std::lock_guard<std::mutex> hold(_lock);
        if (!_running)
            return;
        _running = false;
        _queue.clear();
    }
    _wake.notify_all();
    join();
}

int webSocketClientSend::run()
{
    VESK_LOG_INFO("Start thread \n");
    while (_running) {
        std::string text;
        {
            std::unique_lock<std::mutex> hold(_lock);
            _wake.wait(hold, [&] { return !_running || !_queue.empty(); });
            if (!_running)
                break;
            // The text leaves the queue under the lock, but is written after the lock is dropped,
            // so a slow write does not hold up send().
            text = std::move(_queue.front());
            _queue.pop_front();
        }
        if (_client->writeRaw(text) < 0) {
            VESK_LOG_ERROR("webSocketClientSend write failed\n");
            _client->endMessages();
            break;
        }
    }
    return 0;
}
