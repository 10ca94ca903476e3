/*
 * Sends one running daemon malformed, oversized and SQL-laden requests and checks that it refuses
 * them, keeps serving and leaves its account database byte for byte as it was. The first login has
 * to come before the snapshot, since it creates that file. SlowClient holds an unfinished request
 * open until the test returns, so the closing SIGTERM meets a connection still in use.
 */
#include "VeskHttpdFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, so the caller checks that the first copy is
// not empty before comparing two.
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
        // The blank line that ends the headers is left out, so the request stays unfinished. The
        // minus one below keeps the terminating NUL off the wire.
        const char partial[]
            = "POST /api/v1/info/user/login HTTP/1.1\r\nHost: hub\r\nContent-Length: 100\r\n";
        ::send(_fd, partial, sizeof(partial) - 1, MSG_NOSIGNAL);
    }
    ~SlowClient() { ::close(_fd); }

private:
    int _fd = -1;
};

} // namespace

using VeskHttpdHostile = VeskHttpdFixture;

TEST_F(VeskHttpdHostile, BadRequestsChangeNothingAndTheDaemonKeepsServing)
{
    startDaemon();
    ASSERT_FALSE(login("admin", "admin").empty()); // creates the account database
    const std::string database = root->path("/opt/vesk/db/httpd.db");
    const std::string before = fileBytes(database);
    ASSERT_FALSE(before.empty());

    SlowClient slow(httpPort);
    // From here on this string hides the fixture's login(), so a call to it has to stand above.
    const std::string login = "/api/v1/info/user/login";
    const std::string change = "/api/v1/info/user/changePassword";
    // Replies are compared as exact text, so key order counts: here returnCode comes first, in the
    // password change replies returnCodeName does.
    const std::string refused = R"({ "returnCode": 2, "returnCodeName": "Text_id_login_0006" })";
    struct Case {
        std::string path;
        std::string body;
        std::string reply;
    };
    const Case cases[] = {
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
        // Only the login path may answer with the lock; a password change must match its reply
        // exactly.
        if (c.path != login || reply.body.find("Text_id_login_0009") == std::string::npos) {
            EXPECT_EQ(reply.body, c.reply) << c.body.substr(0, 80);
        }
    }

    // Oversized bodies and headers, a NUL in the path, a chunked body that
    // never ends within the limit.
    HttpReply large = httpExchange(httpPort,
        "POST " + change + " HTTP/1.1\r\nHost: hub\r\nContent-Length: 5000000\r\n\r\n"
            + std::string(100000, 'x'));
    // Only 100000 of the announced 5000000 bytes are sent, so the refusal cannot wait for the
    // whole body.
    EXPECT_EQ(large.status, 413);
    std::string chunked = "POST " + change + " HTTP/1.1\r\nHost: hub\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: 10000 is 65536 bytes, so twenty make 1310720, without the zero
    // chunk that would end the body.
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
    // For these two any reply will do, as long as the daemon survives; that is checked next.
    httpExchange(httpPort, std::string(20000, '\0'));
    httpExchange(httpPort, "GET " + std::string(20000, '/') + " HTTP/1.1\r\n\r\n");

    // Still serving, accounts unchanged.
    EXPECT_EQ(::kill(daemon->pid(), 0), 0);
    // Signal 0 above only shows that the process exists; this shows that it still answers.
    EXPECT_EQ(get("/index.html").status, 200);
    EXPECT_EQ(fileBytes(database), before);

    // A client that holds its connection does not hold up the stop.
    auto sent = std::chrono::steady_clock::now();
    ::kill(daemon->pid(), SIGTERM);
    EXPECT_EQ(daemon->wait(), 15);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
}
