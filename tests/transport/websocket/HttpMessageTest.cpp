#include "transport/websocket/httpRequest.h"
#include "transport/websocket/httpResponse.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpMessage, UpgradeRequestListsHostAndConnectionFirstWithoutLength)
{
    httpRequest request { httpRequest::Upgrade {} };
    request.setHost("node.example");
    request.setUri("/ws/path");
    request.setSecWebSocketKey("dGhlIHNhbXBsZSBub25jZQ==");
    request.setSecWebSocketVersion("13");
    EXPECT_EQ("GET /ws/path HTTP/1.1\r\n"
              "Host: node.example\r\n"
              "Connection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\n"
              "Upgrade: websocket\r\n"
              "\r\n",
        request.toString());
    EXPECT_EQ(request.toString(), request.getHead());
}

TEST(HttpMessage, OnlyPostCarriesContentLength)
{
    httpRequest post;
    post.setMethod(2);
    EXPECT_EQ("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", post.toString());
    post.setContent("abc");
    EXPECT_EQ("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", post.toString());
    EXPECT_EQ("abc", post.getBody());

    httpRequest get;
    get.setContent("abc");
    EXPECT_EQ("GET / HTTP/1.1\r\n\r\nabc", get.toString());

    httpRequest other;
    for (auto [index, method] :
        { std::pair { 1, "HEAD" }, { 3, "PUT" }, { 7, "TRACE" }, { 8, "GET" }, { -1, "GET" } }) {
        other.setMethod(index);
        EXPECT_EQ(method, other.getMethod());
    }
}

TEST(HttpMessage, TypedFieldsKeepEarlierValueAndAcceptGetsQualities)
{
    httpRequest request;
    request.setUserAgent("vesk");
    request.setUserAgent("");
    EXPECT_EQ("", request.getUserAgent());
    std::string value;
    request.getField("User-Agent", value);
    EXPECT_EQ("vesk", value);

    request.setAccept(1);
    EXPECT_EQ("application/xml;q=0.9,*/*;q=0.8", request.getAccept());
    request.setAccept(3);
    EXPECT_EQ("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", request.getAccept());
    request.setConnection(5);
    EXPECT_EQ("", request.getConnection());
}

TEST(HttpMessage, FieldLookupByBeginningInNameOrder)
{
    httpResponse response;
    response.setField("Sec-WebSocket-Version", "13");
    response.setField("Sec-WebSocket-Accept", "abc=");
    std::string value = "unchanged";
    response.getField("Sec-WebSocket", value);
    EXPECT_EQ("abc=", value);
    response.getField("sec-websocket", value);
    EXPECT_EQ("abc=", value);
    response.getField("X-Missing", value);
    EXPECT_EQ("abc=", value);
}

TEST(HttpMessage, ResponseParsing)
{
    httpResponse response;
    ASSERT_EQ(0,
        response.parse("HTTP/1.1 101 Switching Protocols\r\n"
                       "Upgrade:   websocket  \r\n"
                       "Content-Length: 3\r\n"
                       "no colon here\r\n"
                       "\r\nxyz"));
    EXPECT_EQ("101", response.getStatusCode());
    EXPECT_EQ("1.1", response.getVersion());
    std::string value;
    response.getField("Upgrade", value);
    EXPECT_EQ("websocket", value);
    EXPECT_EQ("3", response.getContentLength());
    EXPECT_EQ("xyz", response.getBody());
    EXPECT_EQ("xyz", response.getContent());

    httpResponse incomplete;
    EXPECT_EQ(-1, incomplete.parse("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"));
    EXPECT_EQ("", incomplete.getStatusCode());
    EXPECT_TRUE(incomplete.fields().empty());

    httpResponse notHttp;
    notHttp.parse("garbage 101 text\r\n\r\n");
    EXPECT_EQ("", notHttp.getStatusCode());
}

TEST(HttpMessage, ResponseSerialisesWithStatus200)
{
    httpResponse response;
    response.parse("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", response.toString());
    response.setContent("hi");
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nServer: x\r\n\r\nhi", response.toString());
}

TEST(HttpMessage, RequestParsing)
{
    httpRequest request("POST /api/v1/x HTTP/1.0\r\nHost: hub\r\nContent-Length: 4\r\n\r\nbody");
    EXPECT_EQ("POST", request.getMethod());
    EXPECT_EQ("/api/v1/x", request.getUri());
    EXPECT_EQ("1.0", request.getVersion());
    std::string host;
    request.getField("Host", host);
    EXPECT_EQ("hub", host);
    EXPECT_EQ("4", request.getContentLength());
    EXPECT_EQ("body", request.getBody());

    httpRequest broken("GET /x FTP/1\r\nHost: hub\r\n\r\n");
    EXPECT_EQ("", broken.getMethod());
    EXPECT_EQ("/", broken.getUri());
}

} // namespace
