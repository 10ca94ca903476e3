/*
 * Gives multicast tests a private network, sends announcements into it and runs a small HTTP
 * server that records what it receives. A global test environment builds the network once, and the
 * fixture skips its tests when that did not succeed. HttpPeer serves one connection at a time on
 * its own thread. It shares the recorded requests with the test thread under _mutex and signals
 * _arrived for each new one, which is what waitFor waits on.
 */
#include "LanFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace {

// unshare moves only the calling thread, so the namespace is made once for
// the whole test program, before any test has started a thread.
class LanEnvironment : public testing::Environment {
public:
    // Called again for each round of a repeated run: the namespace is kept.
    void SetUp() override
    {
        if (made)
            return;
        // Set before the attempt, so a failed set-up is not tried again in later rounds; ready
        // then stays false and the tests are skipped.
        made = true;
        if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
            return;
        // The shell inherits the new namespace from this thread. Both ends of the veth pair must
        // be up before d0 has a link, and the multicast route sends group traffic out through d0.
        // The commands are chained, so ready is true only if all of them succeed.
        ready = std::system("ip link set lo up && ip link add d0 type veth peer name d1 && ip link set d1 up"
                            " && ip addr add 10.77.0.1/24 dev d0 && ip addr add 10.77.0.2/24 dev d0"
                            " && ip link set d0 up && ip route add 224.0.0.0/4 dev d0")
            == 0;
    }
    bool made = false;
    bool ready = false;
};

// Registered during static initialization, before the tests run. The test framework owns the
// object and deletes it; this pointer only serves to read ready.
LanEnvironment* const gLan
    = static_cast<LanEnvironment*>(testing::AddGlobalTestEnvironment(new LanEnvironment));

} // namespace

void LanFixture::SetUp()
{
    if (!gLan->ready)
        GTEST_SKIP() << "needs root for a network namespace of its own";
}

// The assertions return from this function only, so after a failure here the calling test goes on.
void sendAnnouncement(const std::string& from, const std::string& payload)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    // Binding fixes the sender address that receivers see; port 0 lets the kernel choose the port.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    // The sending interface of multicast is a separate setting, selected here by its local
    // address.
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof(local.sin_addr)), 0);
    sockaddr_in group {};
    group.sin_family = AF_INET;
    group.sin_port = htons(5550);
    inet_pton(AF_INET, "226.1.1.1", &group.sin_addr);
    EXPECT_EQ(
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof(group)),
        static_cast<ssize_t>(payload.size()));
    close(fd);
}

std::string announcementText(
    const std::string& host, int port, const std::string& method, const std::string& uri)
{
    // The arguments are inserted without escaping, so a quote or backslash in them would break the
    // JSON.
    return "{\"IP\":\"" + host + "\",\"Port\":" + std::to_string(port) + ",\"Method \":\"" + method
        + "\",\"Uri\":\"" + uri + "\"}";
}

HttpPeer::HttpPeer(const std::string& host, int port)
{
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reuse = 1;
    // The peer closes its connections first, which can leave them in TIME_WAIT. This option, set
    // before bind, lets a later peer use the same port at once.
    setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is only recorded. The thread starts in either case, and the destructor can always join it.
    if (bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || listen(_listener, 16) != 0)
        ADD_FAILURE() << "peer cannot listen on " << host << ":" << port;
    _thread = std::thread(&HttpPeer::serve, this);
}

HttpPeer::~HttpPeer()
{
    // The order matters: serve uses the listener until the join returns, so it is closed last. The
    // join can take up to the ten-second read deadline if a client is connected but silent.
    _stop = true;
    _thread.join();
    close(_listener);
}

namespace {

std::string headerValue(const std::string& head, const std::string& name)
{
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        // Header names are compared without regard to case, and the colon must follow directly, so
        // "Content" does not match "Content-Length". The size test keeps the index of the colon
        // within the line.
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0
            && line[name.size()] == ':') {
            std::string value = line.substr(name.size() + 1);
            // For "Content-Length: 12" this removes the space and the step below the carriage
            // return that getline leaves, giving "12". A value of spaces only becomes empty.
            value.erase(0, value.find_first_not_of(' '));
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            return value;
        }
    }
    return "";
}

} // namespace

void HttpPeer::serve()
{
    while (!_stop) {
        pollfd ready { _listener, POLLIN, 0 };
        // The short timeout lets the loop notice _stop even when nobody connects.
        if (poll(&ready, 1, 50) <= 0)
            continue;
        int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string data;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd in { connection, POLLIN, 0 };
            if (poll(&in, 1, 100) <= 0)
                continue;
            ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
            // The client has closed or failed. If the header was complete, the request is still
            // recorded with as much of the body as came.
            if (got <= 0)
                break;
            data.append(buffer, static_cast<size_t>(got));
            // The search covers all data so far, because the blank line may be split between two
            // reads. With a header of 80 bytes and a length of 5, wanted is 80 + 4 + 5 = 89;
            // without a length the request ends with its header.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string length = headerValue(data.substr(0, headEnd), "Content-Length");
                wanted = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
            if (headEnd != std::string::npos && data.size() >= wanted)
                break;
        }
        if (headEnd != std::string::npos) {
            Request request;
            std::string head = data.substr(0, headEnd);
            std::istringstream line(head.substr(0, head.find("\r\n")));
            line >> request.method >> request.path;
            request.contentType = headerValue(head, "Content-Type");
            request.body = data.substr(headEnd + 4);
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _requests.push_back(request);
                held = _held;
                // The signal comes before the answer is sent, so waitFor can return while the
                // client is still waiting for its reply.
                _arrived.notify_all();
            }
            // Held when the request came: a test that holds the answers
            // after it saw a request does not hold that one.
            while (held && _held && !_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // The size leaves out the terminating zero. MSG_NOSIGNAL turns a client that has gone
            // into an error return instead of a SIGPIPE that would end the test program.
            send(connection, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
        }
        close(connection);
    }
}

std::vector<HttpPeer::Request> HttpPeer::requests()
{
    // The copy is made under the lock, so the caller can read it while the thread adds more
    // requests.
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void HttpPeer::hold(bool held)
{
    // Clearing the flag releases a waiting answer within about 10 ms. Until then, later
    // connections wait as well, because one thread serves them in turn.
    std::lock_guard<std::mutex> lock(_mutex);
    _held = held;
}

bool HttpPeer::waitFor(size_t count, int timeoutMillis)
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The condition is checked first, so requests that came before the call count too and may end
    // the wait at once. The count is a total, not the number of new requests; false means the time
    // ran out.
    return _arrived.wait_for(
        lock, std::chrono::milliseconds(timeoutMillis), [&] { return _requests.size() >= count; });
}
