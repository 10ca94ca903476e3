#include "VeskHttpdFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A connection that sends part of a request and then holds it open.
class SlowClient {
public:
    explicit SlowClient(int port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        const char partial[]
            = "POST /api/v1/info/user/login HTTP/1.1\r\nHost: hub\r\nContent-Length: 100\r\n";
        ::send(_fd, partial, sizeof(partial) - 1, MSG_NOSIGNAL);
    }
    ~SlowClient() { ::close(_fd); }

private:
    int _fd = -1;
};

// Connections that each send one more header line every second and never
// end their request; one that the server closes is opened again.
class TricklingClients {
public:
    TricklingClients(int port, int count)
        : _port(port)
        , _fds(static_cast<size_t>(count), -1)
    {
        for (int& fd : _fds)
            fd = open();
        _thread = std::thread([this] {
            for (int line = 0; !_stop; ++line) {
                for (int& fd : _fds) {
                    const std::string header = "X-Line-" + std::to_string(line) + ": slow\r\n";
                    if (::send(fd, header.data(), header.size(), MSG_NOSIGNAL) < 0) {
                        ::close(fd);
                        fd = open();
                    }
                }
                for (int i = 0; i < 10 && !_stop; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~TricklingClients()
    {
        _stop = true;
        _thread.join();
        for (int fd : _fds)
            ::close(fd);
    }

private:
    int open()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        const char start[] = "GET /index.html HTTP/1.1\r\nHost: hub\r\n";
        ::send(fd, start, sizeof(start) - 1, MSG_NOSIGNAL);
        return fd;
    }

    int _port;
    std::vector<int> _fds;
    std::atomic<bool> _stop { false };
    std::thread _thread;
};

long residentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Sends a request and reads until the server closes the connection; the
// reply's status line, or "" when the connection is still open at the end.
std::string replyBeforeClose(int port, const std::string& request, std::chrono::seconds limit)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string reply;
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (!closed && std::chrono::steady_clock::now() < end) {
            ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
            if (count > 0)
                reply.append(buffer, static_cast<size_t>(count));
            closed = count == 0 || (count < 0 && errno == ECONNRESET);
        }
    }
    ::close(fd);
    return closed ? reply.substr(0, reply.find("\r\n")) : "";
}

} // namespace

using VeskHttpdHostile = VeskHttpdFixture;

// Clients that hold their connections with a request that never ends leave
// workers for others, and the memory stays bounded.
TEST_F(VeskHttpdHostile, TricklingClientsDoNotStarveOthers)
{
    startDaemon();
    ASSERT_EQ(get("/index.html").status, 200);
    const long before = residentKb(daemon->pid());
    {
        TricklingClients slow(httpPort, 50);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (int i = 0; i < 3; ++i) {
            // Some ten milliseconds here; about fifty seconds with too few workers.
            auto sent = std::chrono::steady_clock::now();
            HttpReply reply = httpExchange(
                httpPort, "GET /index.html HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n\r\n", false, 10000);
            EXPECT_EQ(reply.status, 200) << "request " << i;
            std::printf("answered in %lld ms next to 50 slow clients\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - sent)
                                           .count()));
        }
        const long during = residentKb(daemon->pid());
        std::printf("resident memory %ld kB idle, %ld kB with the slow clients\n", before, during);
        EXPECT_LT(during, before + 32 * 1024);
    }
    EXPECT_EQ(get("/index.html").status, 200);
}

TEST_F(VeskHttpdHostile, BadRequestsChangeNothingAndTheDaemonKeepsServing)
{
    startDaemon();
    ASSERT_FALSE(login("admin", "admin").empty()); // creates the account database
    const std::string database = root->path("/opt/vesk/db/httpd.db");
    const std::string before = fileBytes(database);
    ASSERT_FALSE(before.empty());

    SlowClient slow(httpPort);
    const std::string login = "/api/v1/info/user/login";
    const std::string change = "/api/v1/info/user/changePassword";
    const std::string refused = R"({ "returnCode": 2, "returnCodeName": "Text_id_login_0006" })";
    struct Case {
        std::string path;
        std::string body;
        std::string reply;
    };
    const Case cases[] = {
        // A line feed in the name must not start a line of its own in the log.
        { login, R"({"user": "x\nE1214 00:00:00.000000 1 TokenDB.cpp:1] forged", "pass": "y"})", refused },
        { login, "", refused },
        { login, "{", refused },
        { login, "[1, 2]", refused },
        { login, R"({"user": 5, "pass": null})", refused },
        { login, std::string("{\"user\": \"admin\0\", \"pass\": \"admin\"}", 33), refused },
        { login, R"({"user": "admin' OR '1'='1", "pass": "x' OR '1'='1"})", refused },
        { login, R"({"user": "admin'; DROP TABLE Auth; --", "pass": "admin"})", refused },
        { login, "{\"user\": \"" + std::string(100000, 'a') + "\", \"pass\": \"admin\"}", refused },
        { change, R"({"user": "admin' --", "oldpass": "x", "newpass": "owned"})",
            R"({ "returnCodeName": "Text_id_httpd_003", "returnCode": 2 })" },
        { change, R"({"user": "x' OR '1'='1", "oldpass": "x' OR '1'='1", "newpass": "owned"})",
            R"({ "returnCodeName": "Text_id_httpd_003", "returnCode": 2 })" },
        { change, "not json", R"({ "returnCodeName": "Text_id_httpd_002", "returnCode": 2 })" },
    };
    for (const Case& c : cases) {
        // Failed logins lock the login path; the reply then differs but
        // nothing is let in either.
        HttpReply reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, 200) << c.body.substr(0, 80);
        if (c.path != login || reply.body.find("Text_id_login_0009") == std::string::npos) {
            EXPECT_EQ(reply.body, c.reply) << c.body.substr(0, 80);
        }
    }

    // Oversized bodies and headers, a NUL in the path, a chunked body that
    // never ends within the limit.
    // The refusal ends the connection: the rest of the body is not waited for.
    const std::string refusal = replyBeforeClose(httpPort,
        "POST " + change + " HTTP/1.1\r\nHost: hub\r\nContent-Length: 5000000\r\n\r\n"
            + std::string(100000, 'x'),
        std::chrono::seconds(4));
    EXPECT_EQ(refusal.rfind("HTTP/1.1 413 ", 0), 0u) << refusal;
    std::string chunked = "POST " + change + " HTTP/1.1\r\nHost: hub\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 20; ++i)
        chunked += "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
    EXPECT_EQ(httpExchange(httpPort, chunked).status, 413);
    HttpReply header = httpExchange(
        httpPort, "GET /index.html HTTP/1.1\r\nHost: hub\r\nX-Big: " + std::string(100000, 'h') + "\r\n\r\n");
    EXPECT_NE(header.status, 200);
    EXPECT_NE(httpExchange(httpPort, std::string("GET /api/v1/info/\0user HTTP/1.1\r\nHost: hub\r\n\r\n", 45))
                  .status,
        200);
    EXPECT_EQ(httpExchange(httpPort, "\r\n\r\n").status, 400);
    httpExchange(httpPort, std::string(20000, '\0'));
    httpExchange(httpPort, "GET " + std::string(20000, '/') + " HTTP/1.1\r\n\r\n");

    EXPECT_NE(daemon->errors().find("Invalid user or pass x\\nE1214 00:00:00.000000 1 TokenDB.cpp:1] forged"),
        std::string::npos)
        << daemon->errors();
    EXPECT_EQ(daemon->errors().find("\nE1214 00:00:00.000000 1 TokenDB.cpp:1] forged"), std::string::npos);

    // Still serving, accounts unchanged.
    EXPECT_EQ(::kill(daemon->pid(), 0), 0);
    EXPECT_EQ(get("/index.html").status, 200);
    EXPECT_EQ(fileBytes(database), before);

    // A client that holds its connection does not hold up the stop.
    auto sent = std::chrono::steady_clock::now();
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(), 15);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
}
