/*
 * Tests how ApiServer turns a request into a reply by calling route() directly, with no socket or
 * daemon. The fixture fills a temporary root with files and a fake manager client with items, then
 * has the server load them. Each reply is either a file with extra headers or raw response text,
 * and both are compared exactly. A changed HTTPS switch is followed by a reload call, while the
 * login switch is expected to work at once.
 */
#include "httpd/ApiServer.h"
#include "httpd/TokenDB.h"
#include "support/FakeManagerClient.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class ApiServerRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/opt/vesk/www/index.html", "<html></html>");
        root.writeFile("/opt/vesk/www/js/app.js", "plain");
        // The twin has different contents and is what a request for app.js must yield; other.js
        // has no twin and is served as it is.
        root.writeFile("/opt/vesk/www/js/app.js.gz.js", "zipped");
        root.writeFile("/opt/vesk/www/js/other.js", "other");
        root.writeFile("/opt/vesk/www/lang/en.json", "{}");
        root.writeFile("/opt/vesk/www/lang/en.json.gz.js", "zipped json");
        // Lies outside the web root, as the target for the paths with ".." and for the symbolic
        // link.
        root.writeFile("/opt/vesk/secret.txt", "outside");
        ::symlink(root.path("/opt/vesk/secret.txt").c_str(), root.path("/opt/vesk/www/link.txt").c_str());
        client.putItem(102, "PortalHttpsEnabled", "false");
        client.putItem(103, "LoginPageEnabled", "false");
        // Both load calls come after the items and files are in place.
        server.reloadPortalHttpsEnabled();
        server.loadWebRoot();
    }
    // The token store is one instance for the whole process, so it is dropped here to keep one
    // test's state out of the next.
    void TearDown() override { TokenDB::destroyInstance(); }

    ApiServer::Reply get(const std::string& path, bool secure = false)
    {
        ApiServer::Request request;
        request.method = "GET";
        request.path = path;
        request.secure = secure;
        request.host = "hub.lan:8080";
        request.hasHost = true;
        return server.route(request);
    }

    // Members are destroyed in reverse order, so the server goes before the client it points to
    // and the root directory goes last.
    TestRoot root;
    FakeManagerClient client { 6 };
    ApiServer server { &client };
};

const char kToPortal[] = "HTTP/1.1 302 Found\r\nLocation: /index.html\r\nContent-Length: 0\r\n\r\n";

} // namespace

TEST_F(ApiServerRoutingTest, ServesOnlyFilesFoundInTheWebRoot)
{
    struct Case {
        const char* path;
        const char* file; // under the web root; null for the redirect to the portal
        const char* headers;
    };
    // Paths must match exactly: another letter case, a trailing or doubled slash, or a directory
    // leads to the redirect and not to a nearby file.
    const Case cases[] = {
        { "/index.html", "/index.html", "" },
        { "/js/app.js", "/js/app.js.gz.js", "Content-Encoding: gzip \r\n" },
        { "/js/other.js", "/js/other.js", "" },
        { "/lang/en.json", "/lang/en.json.gz.js", "Content-Encoding: gzip \r\n" },
        { "/js/app.js.gz.js", "/js/app.js.gz.js", "" }, // its own twin would end in .gz.js.gz.js
        { "/", nullptr, "" },
        { "/generate_204", nullptr, "" },
        { "/api/v1", nullptr, "" },
        { "/index.html/", nullptr, "" },
        { "/INDEX.HTML", nullptr, "" },
        { "/../secret.txt", nullptr, "" },
        { "/js/../../secret.txt", nullptr, "" },
        { "/link.txt", nullptr, "" }, // links are not followed out of the root
        { "//index.html", nullptr, "" },
        { "/js", nullptr, "" },
    };
    for (const Case& c : cases) {
        ApiServer::Reply reply = get(c.path, true);
        if (c.file == nullptr) {
            EXPECT_EQ(reply.kind, ApiServer::Reply::Raw) << c.path;
            EXPECT_EQ(reply.raw, kToPortal) << c.path;
        } else {
            EXPECT_EQ(reply.kind, ApiServer::Reply::File) << c.path;
            EXPECT_EQ(reply.file, root.path(std::string("/opt/vesk/www") + c.file)) << c.path;
            EXPECT_EQ(reply.extraHeaders, c.headers) << c.path;
        }
    }
}

// The redirect itself needs an HTTPS listener (VeskHttpdProcess tests).
TEST_F(ApiServerRoutingTest, WithoutAnHttpsListenerTheSwitchLeavesPlainHttpServed)
{
    client.putItem(102, "PortalHttpsEnabled", "true");
    server.reloadPortalHttpsEnabled();
    ASSERT_FALSE(server.isHttpsServing());

    EXPECT_EQ(get("/index.html").kind, ApiServer::Reply::File);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the reply.
    EXPECT_EQ(get("/api/v1/info/user").raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // This request sets no host, unlike those from get(), and must still be answered normally.
    ApiServer::Request request;
    request.method = "GET";
    request.path = "/api/v1/info/user";
    EXPECT_EQ(server.route(request).raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(ApiServerRoutingTest, ApiStatusesBecomeRawReplies)
{
    struct Case {
        const char* method;
        const char* path;
        const char* authorization;
        std::string reply;
    };
    const std::string notImplemented = "HTTP/1.0 501 Not Implemented\r\nContent-Length: 0\r\n\r\n";
    const std::string empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // Methods are case-sensitive, so "get" gets 501. "/api/v1x" is answered as an API path,
    // although "/api/v1" alone redirects to the portal. In the logout reply the chunk size 17 is
    // hexadecimal: the JSON text has 23 bytes.
    const Case cases[] = {
        { "GET", "/api/v1/device/dataCollection", "", empty },
        { "POST", "/api/v1/device/history", "", empty },
        { "PUT", "/api/v1/device/buttons", "", notImplemented },
        { "DELETE", "/api/v1/device/buttons", "", notImplemented },
        { "HEAD", "/api/v1/device/buttons", "", notImplemented },
        { "get", "/api/v1/device/buttons", "", notImplemented },
        { "GET", "/api/v1x", "", notImplemented },
        { "GET", "/api/v1/info/user/", "", notImplemented },
        { "POST", "/api/v1/info/user/logout", "",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n17\r\n{\"return\":\"Logged "
            "out\"}\r\n0\r\n\r\n" },
    };
    for (const Case& c : cases) {
        ApiServer::Request request;
        request.method = c.method;
        request.path = c.path;
        request.authorization = c.authorization;
        EXPECT_EQ(server.route(request).raw, c.reply) << c.method << " " << c.path;
    }
    // Switched on only after the table, whose rows carry no authorization and expect the login
    // page to be off.
    client.putItem(103, "LoginPageEnabled", "true");
    ApiServer::Request request;
    request.method = "GET";
    request.path = "/api/v1/device/buttons";
    EXPECT_EQ(server.route(request).raw, "HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
}

TEST(ApiServerReply, ChunkedReplyCarriesTheTextUnchanged)
{
    // Empty text must not be sent in chunks, as a chunk of size 0 marks the end of the body.
    EXPECT_EQ(ApiServer::sendResponse(""), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // The size 10 is hexadecimal for the text's 16 bytes. The percent signs would be altered if
    // the text were used as a printf format.
    EXPECT_EQ(ApiServer::sendResponse("100% {\"a\": \"%s\"}"),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n100% {\"a\": \"%s\"}\r\n0\r\n\r\n");
}
