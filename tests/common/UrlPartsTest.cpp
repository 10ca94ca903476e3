#include "common/UrlParts.h"
#include "common/WebServerConfig.h"

#include "support/TestRoot.h"

#include <gtest/gtest.h>

TEST(UrlPartsTest, Parse)
{
    struct Case {
        const char* url;
        const char *scheme, *host;
        int port;
        const char *path, *query;
    } cases[] = {
        { "https://192.0.2.7/a/b?x=1#frag", "https", "192.0.2.7", 443, "/a/b", "x=1" },
        { "http://API.Example.ORG/Path", "http", "api.example.org", 80, "/Path", "" },
        { "ws://10.0.0.2:8081", "ws", "10.0.0.2", 8081, "/", "" },
        { "wss://host", "wss", "host", 443, "/", "" },
        { "host/path", "", "host", 80, "/path", "" },
        { "http://host:abc/x", "http", "host", 0, "/x", "" },
        { "http://host:/x", "http", "host", 80, "/x", "" },
        { " \t wss://h:9443/q?a=1?b=2#x?y \r\n", "wss", "h", 9443, "/q", "a=1?b=2" },
        { "", "", "", 80, "/", "" },
    };
    for (const Case& c : cases) {
        UrlParts parts = UrlParts::parse(c.url);
        EXPECT_EQ(c.scheme, parts.scheme) << c.url;
        EXPECT_EQ(c.host, parts.host) << c.url;
        EXPECT_EQ(c.port, parts.port) << c.url;
        EXPECT_EQ(c.path, parts.path) << c.url;
        EXPECT_EQ(c.query, parts.query) << c.url;
    }
}

TEST(UrlPartsTest, TieTakesAllFiveMembers)
{
    std::string scheme, host, path, query;
    int port = 0;
    UrlParts parts = UrlParts::parse("https://h:1/p?q");
    std::tie(scheme, host, port, path, query) = parts.tie();
    EXPECT_EQ("https", scheme);
    EXPECT_EQ("h", host);
    EXPECT_EQ(1, port);
    EXPECT_EQ("/p", path);
    EXPECT_EQ("q", query);
}

TEST(WebServerConfigTest, LoadsWithDefaults)
{
    TestRoot root;
    root.writeFile("/opt/vesk/config/web.ini", "[BASIC]\nPORT=9000\nWEB_DIR=/srv/www\n");
    WebServerConfig config;
    ASSERT_EQ(0, config.load("/opt/vesk/config/web.ini"));
    EXPECT_EQ(9000, config.getPort());
    EXPECT_EQ("/srv/www", config.getWebDir());
    EXPECT_EQ("127.0.0.1", config.getBindAddress());
    EXPECT_FALSE(config.isSingleThreaded());
    EXPECT_FALSE(config.isPlainHttp());

    root.writeFile("/opt/vesk/config/plain.ini",
        "[BASIC]\nMULTI_THREADING=0\nBIND_ADDRESS=0.0.0.0\n[SECURITY]\nHTTPS=0\n");
    ASSERT_EQ(0, config.load("/opt/vesk/config/plain.ini"));
    EXPECT_EQ(8080, config.getPort());
    EXPECT_EQ("0.0.0.0", config.getBindAddress());
    EXPECT_TRUE(config.isSingleThreaded());
    EXPECT_TRUE(config.isPlainHttp());

    // A file that does not parse changes nothing.
    root.writeFile("/opt/vesk/config/broken.ini", "[BASIC\nPORT=1\n");
    EXPECT_EQ(-1, config.load("/opt/vesk/config/broken.ini"));
    EXPECT_EQ(-1, config.load("/opt/vesk/config/missing.ini"));
    EXPECT_EQ(8080, config.getPort());
    EXPECT_TRUE(config.isPlainHttp());
}
