#include "transport/websocket/webSocketClient.h"
#include "FakeServer.h"
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const auto kLong = std::chrono::seconds(30);

// What the client handed on; outlives the client.
struct Received {
    std::mutex lock;
    std::vector<std::string> messages;
    int closes = 0;

    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return messages.size();
    }
    std::string at(size_t i)
    {
        std::lock_guard<std::mutex> hold(lock);
        return messages.at(i);
    }
};

class TestClient : public webSocketClient {
public:
    explicit TestClient(Received& received)
        : _received(received)
    {
    }
    void onMessage(const std::string& message) override
    {
        std::lock_guard<std::mutex> hold(_received.lock);
        _received.messages.push_back(message);
    }
    void onClose(int code) override
    {
        std::lock_guard<std::mutex> hold(_received.lock);
        _received.closes += code == 0 ? 1 : 100;
    }

private:
    Received& _received;
};

std::string patterned(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('A' + (i * 7) % 57);
    return text;
}

// The client sent its close frame and then ended its side.
void expectClientClose(FakeServer& server)
{
    FakeServer::Frame frame;
    ASSERT_TRUE(server.readFrame(frame));
    EXPECT_EQ(8, frame.opcode);
    EXPECT_TRUE(frame.fin);
    EXPECT_TRUE(frame.masked);
    EXPECT_EQ("close websocket", frame.payload);
    EXPECT_TRUE(server.readEnd());
}

class WebSocketClientTest : public ::testing::Test {
protected:
    // A plain connection whose handshake the server has answered.
    std::unique_ptr<TestClient> openClient(FakeServer& server)
    {
        auto client = std::make_unique<TestClient>(received);
        client->setUrl("ws://127.0.0.1:" + std::to_string(server.port()) + "/hub");
        EXPECT_EQ(0, client->start());
        EXPECT_TRUE(server.connected());
        EXPECT_TRUE(server.acceptUpgrade());
        return client;
    }

    Received received;
};

TEST_F(WebSocketClientTest, HandshakeRequestIsExactWithAFreshKeyEachTime)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 2; ++i) {
        FakeServer server;
        TestClient client(received);
        client.setUrl("ws://localhost:" + std::to_string(server.port()) + "/ws/device?x=1");
        ASSERT_EQ(0, client.start());
        // A text sent at once still goes out behind the request.
        ASSERT_EQ(5, client.sendText("early"));
        ASSERT_TRUE(server.connected());
        std::string request;
        ASSERT_TRUE(server.readRequest(request));
        std::smatch match;
        ASSERT_TRUE(std::regex_match(request, match,
            std::regex("GET /ws/device HTTP/1\\.1\r\n"
                       "Host: localhost\r\n"
                       "Connection: Upgrade\r\n"
                       "Sec-WebSocket-Key: ([A-Za-z0-9+/]{22}==)\r\n"
                       "Sec-WebSocket-Version: 13\r\n"
                       "Upgrade: websocket\r\n\r\n")))
            << request;
        keys.push_back(match[1]);
        FakeServer::Frame frame;
        ASSERT_TRUE(server.readFrame(frame));
        EXPECT_EQ("early", frame.payload);
    }
    EXPECT_NE(keys[0], keys[1]);
}

TEST_F(WebSocketClientTest, HandshakeReplyIsChecked)
{
    struct Case {
        const char* name;
        // Makes the reply from the request.
        std::string (*reply)(const std::string& request);
        bool accepted;
    };
    const std::vector<Case> cases = {
        { "correct accept", [](const std::string& r) { return FakeServer::upgradeReply(r); }, true },
        { "field names in other case",
            [](const std::string& r) {
                std::string reply = FakeServer::upgradeReply(r);
                return std::regex_replace(reply, std::regex("Sec-WebSocket-Accept"), "sec-websocket-accept");
            },
            true },
        { "wrong accept",
            [](const std::string&) {
                return std::string(
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                    "Connection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kZGzzhZRbK+xOo=\r\n\r\n");
            },
            false },
        { "missing accept",
            [](const std::string&) {
                return std::string(
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
            },
            false },
        { "status 200",
            [](const std::string& r) {
                return std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("101 Switching Protocols"), "200 OK");
            },
            false },
        { "not HTTP", [](const std::string&) { return std::string("\x81\x05hello\r\n\r\n"); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        TestClient client(received);
        client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_EQ(0, client.start());
        std::string request;
        ASSERT_TRUE(server.connected());
        ASSERT_TRUE(server.readRequest(request));
        ASSERT_TRUE(server.send(c.reply(request)));
        if (c.accepted) {
            ASSERT_TRUE(server.send(FakeServer::frame(1, "after")));
            ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong));
            EXPECT_EQ("after", received.at(0));
            EXPECT_TRUE(client.isRunning());
            received.messages.clear();
        } else {
            EXPECT_TRUE(waitUntil([&] { return !client.isRunning(); }, kLong));
            expectClientClose(server);
            EXPECT_EQ(4, client.sendText("late"));
        }
    }
}

TEST_F(WebSocketClientTest, ReplySplitAcrossReadsAndFramesBehindIt)
{
    FakeServer server;
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    std::string request;
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(server.readRequest(request));
    std::string reply = FakeServer::upgradeReply(request);
    ASSERT_TRUE(server.send(reply.substr(0, 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(
        server.send(reply.substr(20) + FakeServer::frame(1, "first") + FakeServer::frame(1, "second")));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_EQ("first", received.at(0));
    EXPECT_EQ("second", received.at(1));
}

TEST_F(WebSocketClientTest, TextsOfEveryLengthBothWays)
{
    FakeServer server;
    auto client = openClient(server);
    const std::vector<size_t> lengths = { 0, 125, 126, 65535, 65536, 1 << 20 };
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        const std::string text = patterned(lengths[i]);
        ASSERT_TRUE(server.send(FakeServer::frame(1, text)));
        ASSERT_TRUE(waitUntil([&] { return received.count() == i + 1; }, kLong));
        EXPECT_TRUE(received.at(i) == text);

        ASSERT_EQ(5, client->sendText(text));
        FakeServer::Frame frame;
        ASSERT_TRUE(server.readFrame(frame));
        EXPECT_EQ(1, frame.opcode);
        EXPECT_TRUE(frame.fin);
        EXPECT_TRUE(frame.masked);
        EXPECT_EQ(lengths[i] < 126 ? 0 : lengths[i] < 65536 ? 2 : 8, frame.lengthBytes);
        EXPECT_TRUE(frame.payload == text);
    }
}

TEST_F(WebSocketClientTest, FramesTogetherAndAFrameInThreeParts)
{
    FakeServer server;
    auto client = openClient(server);
    ASSERT_TRUE(server.send(FakeServer::frame(1, "one") + FakeServer::frame(1, "two")));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_EQ("one", received.at(0));
    EXPECT_EQ("two", received.at(1));

    const std::string text = patterned(700);
    const std::string bytes = FakeServer::frame(1, text);
    for (auto [from, length] :
        { std::pair<size_t, size_t> { 0, 1 }, { 1, 300 }, { 301, std::string::npos } }) {
        ASSERT_TRUE(server.send(bytes.substr(from, length)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(waitUntil([&] { return received.count() == 3; }, kLong));
    EXPECT_EQ(text, received.at(2));
}

TEST_F(WebSocketClientTest, TextInFragmentsIsHandedOnWhole)
{
    FakeServer server;
    auto client = openClient(server);
    // A ping may come between the fragments.
    ASSERT_TRUE(server.send(FakeServer::frame(1, "frag", false) + FakeServer::frame(0, "men", false)
        + FakeServer::frame(9, "") + FakeServer::frame(0, "ted") + FakeServer::frame(1, "whole")));
    std::string pong;
    ASSERT_TRUE(server.read(2, pong));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_EQ("fragmented", received.at(0));
    EXPECT_EQ("whole", received.at(1));
}

TEST_F(WebSocketClientTest, PingsAreAnsweredWithABarePong)
{
    FakeServer server;
    auto client = openClient(server);
    for (const std::string payload : { "are you there", "" }) {
        ASSERT_TRUE(server.send(FakeServer::frame(9, payload)));
        std::string pong;
        ASSERT_TRUE(server.read(2, pong));
        EXPECT_EQ(std::string("\x8A\x00", 2), pong);
    }
    // Pongs, binary frames and continuations are dropped.
    ASSERT_TRUE(server.send(FakeServer::frame(0xA, "p") + FakeServer::frame(2, "b")
        + FakeServer::frame(0, "c") + FakeServer::frame(1, "text")));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong));
    EXPECT_EQ("text", received.at(0));
}

TEST_F(WebSocketClientTest, ServerCloseEndsTheClientWithoutACloseFrameBack)
{
    for (const std::string& payload : { std::string("\x03\xE8"
                                                    "bye",
                                            5),
             std::string() }) {
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(FakeServer::frame(8, payload)));
        ASSERT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        client.reset();
        EXPECT_EQ(1, received.closes);
        EXPECT_TRUE(server.readEnd());
        received.closes = 0;
    }
}

TEST_F(WebSocketClientTest, ClientCloseSendsItsCloseFrame)
{
    FakeServer server;
    auto client = openClient(server);
    client->closeConnection();
    expectClientClose(server);
    EXPECT_EQ(4, client->sendText("after close"));
    client.reset();
    EXPECT_EQ(0, received.closes);
}

TEST_F(WebSocketClientTest, EndOfStreamEndsTheClient)
{
    FakeServer server;
    auto client = openClient(server);
    server.drop();
    EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
}

TEST_F(WebSocketClientTest, GarbageOrAStopMidFrameEndsTheConnection)
{
    // A stalled frame or reply ends the connection after one wait of the
    // client (5 s).
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "stop in the payload", std::string("\x81\x7E\x03\xE8", 4) + "only a few bytes" },
        { "stop in the length", std::string("\x81\x7F\x00\x00", 4) },
        { "random bytes", "\xF3\xA7garbage" },
        { "masked frame", std::string("\x81\x81\x01\x02\x03\x04x", 7) },
        { "too long", std::string("\x81\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(bytes));
        EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        expectClientClose(server);
    }
    // A reply that never ends.
    FakeServer server;
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    std::string request;
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(server.readRequest(request));
    ASSERT_TRUE(server.send("HTTP/1.1 101 Switching Protocols\r\n"));
    EXPECT_TRUE(waitUntil([&] { return !client.isRunning(); }, kLong));
    EXPECT_EQ(0u, received.count());
}

TEST_F(WebSocketClientTest, UnreachableServer)
{
    int port;
    {
        FakeServer closed;
        port = closed.port();
    }
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(1, client.start());
    EXPECT_FALSE(client.isRunning());
    EXPECT_EQ(4, client.sendText("x"));
}

// TLS with test certificates: the authority the client trusts (through
// SSL_CERT_FILE), one it does not, and a trusted one for another host name.
class SecureWebSocketTest : public WebSocketClientTest {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "vesk-wss-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        const std::string script
            = "import sys; sys.path.insert(0, sys.argv[1]); import testca\n"
              "testca.make(sys.argv[2])\n"
              "testca.SUBJECT_ALT = 'subjectAltName=DNS:other.example'\n"
              "testca._make_server(sys.argv[2], 'other-host', sys.argv[2] + '/ca-key.pem',"
              " sys.argv[2] + '/ca.pem')\n";
        ChildProcess maker({ "/usr/bin/python3", "-c", script, VESK_SOURCE_DIR "/tests/peers", dir });
        ASSERT_EQ(0, maker.wait(std::chrono::seconds(60)));
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void SetUp() override { setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1); }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    static FakeServer::Tls tls(const std::string& stem)
    {
        return { dir + "/" + stem + ".pem", dir + "/" + stem + ".key" };
    }

    static std::string dir;
};

std::string SecureWebSocketTest::dir;

TEST_F(SecureWebSocketTest, TrustedServerCarriesTextsBothWaysAndGetsTheName)
{
    FakeServer::Tls certificate = tls("server");
    FakeServer server(&certificate);
    TestClient client(received);
    client.setUrl("wss://localhost:" + std::to_string(server.port()) + "/hub");
    ASSERT_EQ(0, client.start());
    ASSERT_TRUE(server.connected());
    EXPECT_EQ("localhost", server.serverName());
    ASSERT_TRUE(server.acceptUpgrade());

    const std::string large = patterned(1 << 20);
    ASSERT_TRUE(
        server.send(FakeServer::frame(1, large) + FakeServer::frame(9, "ping") + FakeServer::frame(1, "")));
    // The client sends while it is still receiving.
    ASSERT_EQ(5, client.sendText(large));
    // The text and the pong leave from two threads: either may come first.
    FakeServer::Frame first;
    FakeServer::Frame second;
    ASSERT_TRUE(server.readFrame(first));
    ASSERT_TRUE(server.readFrame(second));
    const FakeServer::Frame& text = first.opcode == 0xA ? second : first;
    const FakeServer::Frame& pong = first.opcode == 0xA ? first : second;
    EXPECT_TRUE(text.opcode == 1 && text.masked && text.payload == large);
    // A bare pong: "\x8A\x00".
    EXPECT_TRUE(
        pong.opcode == 0xA && pong.fin && !pong.masked && pong.lengthBytes == 0 && pong.payload.empty());
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_TRUE(received.at(0) == large);
    EXPECT_EQ("", received.at(1));

    client.closeConnection();
    expectClientClose(server);
}

TEST_F(SecureWebSocketTest, ServerAddressIsCheckedAgainstTheCertificate)
{
    FakeServer::Tls certificate = tls("server");
    FakeServer server(&certificate);
    TestClient client(received);
    client.setUrl("wss://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    EXPECT_TRUE(server.connected());
}

TEST_F(SecureWebSocketTest, UntrustedOrMisnamedCertificateIsRefused)
{
    for (const char* stem : { "rogue-server", "other-host" }) {
        SCOPED_TRACE(stem);
        FakeServer::Tls certificate = tls(stem);
        FakeServer server(&certificate);
        TestClient client(received);
        client.setUrl("wss://localhost:" + std::to_string(server.port()));
        EXPECT_EQ(2, client.start());
        EXPECT_FALSE(client.isRunning());
        EXPECT_FALSE(server.connected());
    }
}

} // namespace
