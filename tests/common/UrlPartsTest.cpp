/*
 * Checks how a URL is split into its parts and how the web server settings are read from an ini
 * file. The URL test compares each field for each row, including what is left in the fields when a
 * URL is refused. The settings test loads several files into one object in turn, so the order of
 * the loads matters: it shows what a later load resets and what a failed one leaves alone.
 */
#include "common/UrlParts.h"
#include "common/WebServerConfig.h"

#include "support/TestRoot.h"

#include <gtest/gtest.h>

TEST(UrlPartsTest, Parse)
{
    // Scheme and host come back in lower case, the path keeps its case. White space around the URL
    // and everything from '#' on is dropped, and the query starts at the first '?', so later ones
    // belong to it.
    struct Case {
        const char* url;
        const char *scheme, *host;
        // Without a number the scheme decides: 443 for https and wss, otherwise 80, also when
        // there is no scheme. A refused URL has port 0 and no host, yet keeps its scheme and path.
        // The row with 4294967376 is 2^32 + 80, which would pass as port 80 if the value were cut
        // to 32 bits before the range check.
        int port;
        const char *path, *query;
        bool valid;
    } cases[] = {
        { "https://192.0.2.7/a/b?x=1#frag", "https", "192.0.2.7", 443, "/a/b", "x=1", true },
        { "http://API.Example.ORG/Path", "http", "api.example.org", 80, "/Path", "", true },
        { "ws://10.0.0.2:8081", "ws", "10.0.0.2", 8081, "/", "", true },
        { "wss://host", "wss", "host", 443, "/", "", true },
        { "host/path", "", "host", 80, "/path", "", true },
        { "http://host:/x", "http", "host", 80, "/x", "", true },
        { " \t wss://h:9443/q?a=1?b=2#x?y \r\n", "wss", "h", 9443, "/q", "a=1?b=2", true },
        { "", "", "", 80, "/", "", true },
        // IPv6 literals: the host up to the bracket, the port only after it.
        { "http://[::1]:8080/path", "http", "::1", 8080, "/path", "", true },
        { "wss://[2001:DB8::7]/ws", "wss", "2001:db8::7", 443, "/ws", "", true },
        { "ws://[::ffff:127.0.0.1]", "ws", "::ffff:127.0.0.1", 80, "/", "", true },
        { "http://[::1]:/x", "http", "::1", 80, "/x", "", true },
        { "http://[::1/x", "http", "", 0, "/x", "", false },
        { "http://[::1]8080/x", "http", "", 0, "/x", "", false },
        // Ports from 1 to 65535 in digits only.
        { "http://host:1/x", "http", "host", 1, "/x", "", true },
        { "http://host:65535/x", "http", "host", 65535, "/x", "", true },
        { "http://host:00443/x", "http", "host", 443, "/x", "", true },
        { "http://host:abc/x", "http", "", 0, "/x", "", false },
        { "http://host:0/x", "http", "", 0, "/x", "", false },
        { "http://host:65536/x", "http", "", 0, "/x", "", false },
        { "http://host:4294967376/x", "http", "", 0, "/x", "", false },
        { "http://host:-1/x", "http", "", 0, "/x", "", false },
        { "http://host:+80/x", "http", "", 0, "/x", "", false },
        { "http://host: 80/x", "http", "", 0, "/x", "", false },
        { "http://host:80a/x", "http", "", 0, "/x", "", false },
        { "http://host:80:81/x", "http", "", 0, "/x", "", false },
        { "ws://[::1]:70000", "ws", "", 0, "/", "", false },
    };
    for (const Case& c : cases) {
        UrlParts parts = UrlParts::parse(c.url);
        EXPECT_EQ(c.scheme, parts.scheme) << c.url;
        EXPECT_EQ(c.host, parts.host) << c.url;
        EXPECT_EQ(c.port, parts.port) << c.url;
        EXPECT_EQ(c.path, parts.path) << c.url;
        EXPECT_EQ(c.query, parts.query) << c.url;
        EXPECT_EQ(c.valid, parts.valid) << c.url;
    }
}

TEST(UrlPartsTest, TieTakesAllFiveMembers)
{
    std::string scheme, host, path, query;
    int port = 0;
    UrlParts parts = UrlParts::parse("https://h:1/p?q");
    // The locals must stand in the order of the tuple. The valid flag is not part of it, so code
    // that takes the parts this way has to check valid separately.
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
    // From here on the values are defaults, as the file names only a port and a directory.
    EXPECT_EQ("127.0.0.1", config.getBindAddress());
    EXPECT_FALSE(config.isSingleThreaded());
    EXPECT_FALSE(config.isPlainHttp());

    root.writeFile("/opt/vesk/config/plain.ini",
        "[BASIC]\nMULTI_THREADING=0\nBIND_ADDRESS=0.0.0.0\n[SECURITY]\nHTTPS=0\n");
    ASSERT_EQ(0, config.load("/opt/vesk/config/plain.ini"));
    // The 9000 of the first file is gone: a load that succeeds starts from the defaults and does
    // not build on earlier values.
    EXPECT_EQ(8080, config.getPort());
    EXPECT_EQ("0.0.0.0", config.getBindAddress());
    EXPECT_TRUE(config.isSingleThreaded());
    EXPECT_TRUE(config.isPlainHttp());

    // A file that does not parse changes nothing.
    root.writeFile("/opt/vesk/config/broken.ini", "[BASIC\nPORT=1\n");
    EXPECT_EQ(-1, config.load("/opt/vesk/config/broken.ini"));
    EXPECT_EQ(-1, config.load("/opt/vesk/config/missing.ini"));
    // Still the values from plain.ini, neither the 1 in the broken file nor a return to defaults;
    // isPlainHttp shows the same, as its default is false.
    EXPECT_EQ(8080, config.getPort());
    EXPECT_TRUE(config.isPlainHttp());
}
