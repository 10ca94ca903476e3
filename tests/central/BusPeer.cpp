// A second program on the private bus for the client tests. It prints one
// line per event on standard output.
//
//   central_bus_peer listen <appId>   connect, register, report callbacks
//                                     until standard input closes
//   central_bus_peer nobus            connect and report the outcome
//   central_bus_peer failexit         connect, then one getItem with the
//                                     default onServiceError
//   central_bus_peer failhang         the same from a second thread once a
//                                     line comes on standard input, logging
//                                     under VESK_ROOT, with an exit handler
//                                     that never returns
#include "central/DbusGMainLoop.h"
#include "central/DbusManagerClient.h"
#include "common/Logger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::thread::id gMainThread;

// An object whose destructor waits for ever, as a websocket's close waits
// for a library thread that is stopping too.
struct Stuck {
    ~Stuck()
    {
        for (;;)
            pause();
    }
};
std::atomic<bool> gLoopThreadKnown { false };
std::thread::id gLoopThread;

const char* threadName()
{
    std::thread::id self = std::this_thread::get_id();
    if (self == gMainThread)
        return "main";
    if (gLoopThreadKnown && self == gLoopThread)
        return "glib";
    return "dispatch";
}

class PeerClient : public DbusManagerClient {
public:
    explicit PeerClient(int appId)
        : _appId(appId)
    {
    }
    int getAppId() override { return _appId; }
    void onServiceNotReady() override { ++notReady; }

    int onPropertyUpdateWebServerPhysButtonsChanged(int signalId) override
    {
        std::string key;
        std::string value;
        getItem(604, key, value);
        std::printf("signal %d %s %s\n", signalId, threadName(), value.c_str());
        return 0;
    }
    int onPropertyUpdateTimeOut(int appId, int timerId) override
    {
        std::printf("timeout %d %d %s\n", appId, timerId, threadName());
        return 0;
    }
    int onPropertyUpdateAlarm(int appId, int alarmId) override
    {
        std::printf("alarm %d %d %s\n", appId, alarmId, threadName());
        return 0;
    }
    int onAppHeartbeat(int appId) override
    {
        std::printf("heartbeat %d\n", appId);
        return 0;
    }

    int notReady = 0;

private:
    int _appId;
};

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    gMainThread = std::this_thread::get_id();
    DbusGMainLoop::getInstance()->start();
    g_idle_add(
        [](gpointer) -> gboolean {
            gLoopThread = std::this_thread::get_id();
            gLoopThreadKnown = true;
            return G_SOURCE_REMOVE;
        },
        nullptr);

    if (mode == "nobus") {
        PeerClient client(0);
        int result = client.connect();
        std::printf("connect %d notready %d\n", result, client.notReady);
        return 0;
    }
    if (mode == "failexit") {
        PeerClient client(0);
        if (client.connect() != 1)
            return 3;
        std::string key;
        std::string value;
        client.getItem(5, key, value);
        std::printf("survived\n");
        return 0;
    }
    if (mode == "failhang") {
        static Stuck stuck;
        Logger::setupProgramLogging("central_bus_peer", false);
        PeerClient client(0);
        if (client.connect() != 1)
            return 3;
        std::printf("ready\n");
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            return 4;
        VESK_LOG_INFO("the call that fails comes next\n");
        std::thread caller([&client] {
            std::string key;
            std::string value;
            client.getItem(5, key, value);
            std::printf("survived\n");
        });
        caller.join();
        return 0;
    }
    if (mode == "listen" && argc > 2) {
        PeerClient client(std::atoi(argv[2]));
        client.enableSignals();
        client.enablePriorityMessages();
        client.enableMapMessages();
        int result = client.connect();
        DbusManagerClient::setInstance(&client);
        std::printf("ready %d\n", result);
        char buffer[64];
        while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) { }
        DbusManagerClient::clearInstance(&client);
        std::printf("bye\n");
        return 0;
    }
    std::fprintf(stderr, "usage: central_bus_peer listen <appId> | nobus | failexit | failhang\n");
    return 2;
}
