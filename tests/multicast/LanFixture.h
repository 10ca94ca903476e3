#ifndef VESK_TESTS_MULTICAST_LANFIXTURE_H
#define VESK_TESTS_MULTICAST_LANFIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A home network of the test program's own: before the first test the
// process moves into a new network namespace with a veth pair carrying
// 10.77.0.1 and 10.77.0.2 and the multicast route, so nothing reaches the
// machine's own network. Programs started by the tests share the namespace.
class LanFixture : public testing::Test {
protected:
    static constexpr const char* kHostA = "10.77.0.1";
    static constexpr const char* kHostB = "10.77.0.2";
    void SetUp() override;
};

// Sends one datagram to 226.1.1.1:5550 from the given local address.
void sendAnnouncement(const std::string& from, const std::string& payload);
// The announcement text of a desktop application at host:port.
std::string announcementText(const std::string& host, int port, const std::string& method = "POST",
    const std::string& uri = "/device");

// A desktop application's HTTP side: records every request and answers it
// with 200, once released when it holds its answers.
class HttpPeer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
    };

    HttpPeer(const std::string& host, int port);
    ~HttpPeer();

    std::vector<Request> requests();
    // Waits until count requests arrived.
    bool waitFor(size_t count, int timeoutMillis = 10000);
    // While held, a request is recorded and its answer waits.
    void hold(bool held);

private:
    void serve();

    int _listener = -1;
    std::atomic<bool> _stop { false };
    std::atomic<bool> _held { false };
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<Request> _requests;
};

#endif
