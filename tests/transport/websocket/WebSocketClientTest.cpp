#include "transport/websocket/webSocketClient.h"
#include "FakeServer.h"
#include "support/ChildProcess.h"
#include "support/PeerPort.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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
    ~TestClient() override { closeConnection(); }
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

std::string closeCode(int code)
{
    return { static_cast<char>(code >> 8), static_cast<char>(code & 0xFF) };
}

// The client sent its close frame with this code and then ended its side.
void expectClientClose(FakeServer& server, int code = 1000)
{
    FakeServer::Frame frame;
    ASSERT_TRUE(server.readFrame(frame));
    EXPECT_EQ(8, frame.opcode);
    EXPECT_TRUE(frame.fin);
    EXPECT_TRUE(frame.masked);
    EXPECT_EQ(closeCode(code), frame.payload.substr(0, 2));
    if (code == 1000) {
        EXPECT_EQ("close websocket", frame.payload.substr(2));
    }
    EXPECT_TRUE(server.readEnd());
    // Over TLS the session's own alert comes before the end of the stream.
    if (server.secure()) {
        EXPECT_TRUE(server.closeNotified());
    }
}

// Sets VESK_TIME_SCALE while it lives.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(const char* scale)
    {
        if (const char* was = getenv("VESK_TIME_SCALE"))
            _was = was;
        setenv("VESK_TIME_SCALE", scale, 1);
    }
    ~ScopedTimeScale()
    {
        if (_was)
            setenv("VESK_TIME_SCALE", _was->c_str(), 1);
        else
            unsetenv("VESK_TIME_SCALE");
    }

private:
    std::optional<std::string> _was;
};

// A connection from this host to the loopback port waits for the server's
// answer to its SYN.
bool connectPending(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = remote.find(':');
        if (state == "02" && colon != std::string::npos
            && std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// A pong with the ping's payload, masked as every frame from a client.
void expectPong(FakeServer& server, const std::string& payload)
{
    FakeServer::Frame frame;
    ASSERT_TRUE(server.readFrame(frame));
    EXPECT_EQ(0xA, frame.opcode);
    EXPECT_TRUE(frame.fin);
    EXPECT_TRUE(frame.masked);
    EXPECT_EQ(4u, frame.key.size());
    EXPECT_EQ(payload, frame.payload);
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
    // The client has taken the server's reply: a text sent after it has come.
    void waitOpen(FakeServer& server)
    {
        ASSERT_TRUE(server.send(FakeServer::frame(1, "open")));
        ASSERT_TRUE(waitUntil(
            [&] { return received.count() > 0 && received.at(received.count() - 1) == "open"; }, kLong));
        std::lock_guard<std::mutex> hold(received.lock);
        received.messages.pop_back();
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
        // A text sent at once waits for the reply.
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
        ASSERT_TRUE(server.send(FakeServer::upgradeReply(request)));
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
        { "Upgrade and Connection in other case, Connection a list",
            [](const std::string& r) {
                std::string reply = std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("Upgrade: websocket"), "upgrade: WebSocket");
                return std::regex_replace(
                    reply, std::regex("Connection: Upgrade"), "connection: keep-alive, upgrade");
            },
            true },
        { "no Upgrade field",
            [](const std::string& r) {
                return std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("Upgrade: websocket\r\n"), "");
            },
            false },
        { "upgrade to another protocol",
            [](const std::string& r) {
                return std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("Upgrade: websocket"), "Upgrade: h2c");
            },
            false },
        { "no Connection field",
            [](const std::string& r) {
                return std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("Connection: Upgrade\r\n"), "");
            },
            false },
        { "Connection without upgrade",
            [](const std::string& r) {
                return std::regex_replace(FakeServer::upgradeReply(r), std::regex("Connection: Upgrade"),
                    "Connection: keep-alive, upgrades");
            },
            false },
        { "status 200",
            [](const std::string& r) {
                return std::regex_replace(
                    FakeServer::upgradeReply(r), std::regex("101 Switching Protocols"), "200 OK");
            },
            false },
        { "not HTTP", [](const std::string&) { return std::string("\x81\x05hello\r\n\r\n"); }, false },
        { "HTTP/1.0",
            [](const std::string& r) {
                return std::regex_replace(FakeServer::upgradeReply(r), std::regex("HTTP/1.1"), "HTTP/1.0");
            },
            false },
        { "an extension not asked for",
            [](const std::string& r) {
                return std::regex_replace(FakeServer::upgradeReply(r), std::regex("\r\n\r\n"),
                    "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n");
            },
            false },
        { "a subprotocol not asked for",
            [](const std::string& r) {
                return std::regex_replace(FakeServer::upgradeReply(r), std::regex("\r\n\r\n"),
                    "\r\nSec-WebSocket-Protocol: chat\r\n\r\n");
            },
            false },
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
            // No websocket frame goes onto a connection that stayed HTTP.
            EXPECT_TRUE(server.readEnd());
            EXPECT_EQ(4, client.sendText("late"));
        }
    }
}

TEST_F(WebSocketClientTest, TextsWaitForTheAcceptedHandshake)
{
    FakeServer server;
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    ASSERT_EQ(5, client.sendText("early"));
    std::string request;
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(server.readRequest(request));
    ASSERT_TRUE(server.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    // The refused handshake ends the connection: the text never left.
    EXPECT_TRUE(server.readEnd());
}

TEST_F(WebSocketClientTest, ATrickledHandshakeReplyHasOneDeadline)
{
    FakeServer server;
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    std::string request;
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(server.readRequest(request));
    // A byte a second, each well within the wait for the next read, but the
    // whole reply (10 s) is long past after 40 of its bytes.
    const std::string reply = FakeServer::upgradeReply(request);
    size_t sent = 0;
    while (sent < 40 && client.isRunning()) {
        if (server.send(reply.substr(sent, 1)))
            ++sent;
        waitUntil([&] { return !client.isRunning(); }, std::chrono::seconds(1));
    }
    EXPECT_FALSE(client.isRunning()) << sent << " bytes of the reply sent";
    EXPECT_TRUE(server.readEnd());
    EXPECT_EQ(0u, received.count());
}

TEST_F(WebSocketClientTest, AReadEqualToTheFormerEndMarkerIsPlainData)
{
    // The 32 letters and digits the client once queued to end its thread.
    const std::string marker = "Wq7Xm2Lr9TzK4vNc8BpD3hFs6YgJ1eAu";
    FakeServer server;
    auto client = openClient(server);
    ASSERT_TRUE(server.send(std::string("\x81\x20", 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(server.send(marker));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong));
    EXPECT_EQ(marker, received.at(0));
    EXPECT_TRUE(client->isRunning());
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

TEST_F(WebSocketClientTest, FramesInTheSameReadAsTheReplyAreKept)
{
    // A 101 has no body, whatever fields it carries: every byte after its
    // head is websocket frames.
    const std::vector<std::pair<const char*, std::string>> fields = {
        { "no length field", "" },
        { "Content-Length 0", "Content-Length: 0\r\n" },
        { "Transfer-Encoding", "Transfer-Encoding: chunked\r\n" },
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        received.messages.clear();
        FakeServer server;
        TestClient client(received);
        client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_EQ(0, client.start());
        std::string request;
        ASSERT_TRUE(server.connected());
        ASSERT_TRUE(server.readRequest(request));
        std::string reply = FakeServer::upgradeReply(request);
        reply.insert(reply.size() - 2, field);
        ASSERT_TRUE(server.send(reply + FakeServer::frame(1, "first") + FakeServer::frame(1, "second")));
        EXPECT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong))
            << received.count() << " messages";
        if (received.count() == 2) {
            EXPECT_EQ("first", received.at(0));
            EXPECT_EQ("second", received.at(1));
        }
    }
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
    expectPong(server, "");
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_EQ("fragmented", received.at(0));
    EXPECT_EQ("whole", received.at(1));
}

TEST_F(WebSocketClientTest, PingsAreAnsweredWithAMaskedPongOfTheirPayload)
{
    FakeServer server;
    auto client = openClient(server);
    for (const std::string& payload :
        { std::string("are you there"), std::string(), std::string("\x00\xFF\x80\x0A", 4), patterned(125) }) {
        ASSERT_TRUE(server.send(FakeServer::frame(9, payload)));
        expectPong(server, payload);
    }
    // Pongs and binary messages, whole or in fragments, are dropped.
    ASSERT_TRUE(server.send(FakeServer::frame(0xA, "p") + FakeServer::frame(2, "b")
        + FakeServer::frame(2, "b", false) + FakeServer::frame(0, "c") + FakeServer::frame(1, "text")));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong));
    EXPECT_EQ("text", received.at(0));
}

TEST_F(WebSocketClientTest, AServerCloseIsAnsweredOrFailsTheConnection)
{
    struct Case {
        const char* name;
        std::string payload;
        // The payload of the client's close frame; none when failed is set.
        std::string answer;
        int failed;
    };
    const std::string bye = closeCode(1000) + "bye";
    const std::vector<Case> cases = {
        { "code and reason", bye, closeCode(1000), 0 },
        { "no payload", "", "", 0 },
        { "going away", closeCode(1001), closeCode(1001), 0 },
        { "code 1014", closeCode(1014) + "x", closeCode(1014), 0 },
        { "code of an application", closeCode(4001) + "\xE2\x82\xAC", closeCode(4001), 0 },
        { "one byte", std::string(1, '\x03'), "", 1002 },
        { "code 999", closeCode(999), "", 1002 },
        { "code 1004", closeCode(1004), "", 1002 },
        { "code 1005", closeCode(1005), "", 1002 },
        { "code 1006", closeCode(1006), "", 1002 },
        { "code 1015", closeCode(1015), "", 1002 },
        { "code 2999", closeCode(2999), "", 1002 },
        { "code 5000", closeCode(5000), "", 1002 },
        { "reason not UTF-8", closeCode(1000) + "b\xC0\xAFye", "", 1007 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(FakeServer::frame(8, c.payload)));
        if (c.failed) {
            expectClientClose(server, c.failed);
        } else {
            FakeServer::Frame frame;
            ASSERT_TRUE(server.readFrame(frame));
            EXPECT_TRUE(frame.opcode == 8 && frame.fin && frame.masked);
            EXPECT_EQ(c.answer, frame.payload);
        }
        ASSERT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        // Nothing follows the close frame, a text sent later neither.
        EXPECT_EQ(4, client->sendText("after the close"));
        EXPECT_TRUE(server.readEnd());
        client.reset();
        EXPECT_EQ(c.failed ? 0 : 1, received.closes);
        received.closes = 0;
    }
}

TEST_F(WebSocketClientTest, ClientCloseSendsItsCloseFrame)
{
    FakeServer server;
    auto client = openClient(server);
    waitOpen(server);
    client->closeConnection();
    expectClientClose(server);
    EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
    EXPECT_EQ(4, client->sendText("after close"));
    client.reset();
    EXPECT_EQ(0, received.closes);
}

TEST_F(WebSocketClientTest, ClosingBeforeTheReplySendsNothingButTheRequest)
{
    // Until the server has answered, nothing but the request goes onto the
    // connection: closing or destroying the client just ends it.
    for (bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        FakeServer server;
        auto client = std::make_unique<TestClient>(received);
        client->setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_EQ(0, client->start());
        ASSERT_EQ(5, client->sendText("early"));
        std::string request;
        ASSERT_TRUE(server.connected());
        ASSERT_TRUE(server.readRequest(request));
        if (destroy) {
            client.reset();
        } else {
            client->closeConnection();
            EXPECT_FALSE(client->isRunning());
            EXPECT_EQ(4, client->sendText("late"));
        }
        std::string after;
        EXPECT_TRUE(server.readToEnd(after));
        EXPECT_EQ("", after);
    }
}

// What a client's callbacks and its destructor saw; outlives the client.
struct Lifetime {
    std::mutex lock;
    bool inCallback = false;
    bool destroyed = false;
    // Callbacks that were still running when the client's class was gone.
    int lateCallbacks = 0;
};

// Takes a while in each callback; its destructor may close the connection
// first.
class SlowClient : public webSocketClient {
public:
    SlowClient(Lifetime& life, bool closeFirst)
        : _life(life)
        , _closeFirst(closeFirst)
    {
    }
    ~SlowClient() override
    {
        if (_closeFirst)
            closeConnection();
        std::lock_guard<std::mutex> hold(_life.lock);
        _life.destroyed = true;
    }
    void onMessage(const std::string&) override { slowly(); }
    void onClose(int) override { slowly(); }

private:
    void slowly()
    {
        Lifetime& life = _life;
        {
            std::lock_guard<std::mutex> hold(life.lock);
            life.inCallback = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard<std::mutex> hold(life.lock);
        if (life.destroyed)
            ++life.lateCallbacks;
    }

    Lifetime& _life;
    const bool _closeFirst;
};

TEST_F(WebSocketClientTest, NoCallbackRunsOnAClientItsOwnerMayHaveDestroyed)
{
    // The owner destroys the client once it no longer runs after the
    // server's close, or in the middle of a text with a destructor that
    // closes first.
    for (bool midText : { false, true }) {
        SCOPED_TRACE(midText ? "mid text" : "after the server's close");
        Lifetime life;
        FakeServer server;
        auto client = std::make_unique<SlowClient>(life, midText);
        client->setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_EQ(0, client->start());
        ASSERT_TRUE(server.connected());
        ASSERT_TRUE(server.acceptUpgrade());
        if (midText) {
            ASSERT_TRUE(server.send(FakeServer::frame(1, "text")));
            ASSERT_TRUE(waitUntil(
                [&] {
                    std::lock_guard<std::mutex> hold(life.lock);
                    return life.inCallback;
                },
                kLong));
        } else {
            ASSERT_TRUE(server.send(FakeServer::frame(8, closeCode(1000))));
            ASSERT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        }
        client.reset();
        std::lock_guard<std::mutex> hold(life.lock);
        EXPECT_TRUE(life.inCallback);
        EXPECT_EQ(0, life.lateCallbacks);
    }
}

// Holds a callback until released; outlives the client.
struct Gate {
    void enter()
    {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, kLong, [&] { return entered; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};

// Closes the connection from its own thread when the text "close now"
// comes; holds its own thread in the callback of the text "hold" until the
// gate opens.
class ClosingClient : public TestClient {
public:
    ClosingClient(Received& received, Gate& gate)
        : TestClient(received)
        , _gate(gate)
    {
    }
    ~ClosingClient() override
    {
        _gate.release();
        closeConnection();
    }
    void onMessage(const std::string& message) override
    {
        TestClient::onMessage(message);
        if (message == "close now")
            closeConnection();
        else if (message == "hold")
            _gate.enter();
    }

private:
    Gate& _gate;
};

TEST_F(WebSocketClientTest, ClosesFromManyThreadsAtOnceEachReturnOnceTheConnectionHasEnded)
{
    // Each trial races two threads that close at the same moment, before
    // the reply or on an open connection, in some trials also against the
    // client's own thread closing from its callback; the destructor closes
    // once more. In the first trials the client's own thread is held in a
    // callback: the close frame goes out, but neither closer returns before
    // the callback is let go. A close that never returns ends the test
    // program after kLong instead of blocking it.
    const int trials = 300;
    const int heldTrials = 3;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const bool held = trial < heldTrials;
        const bool open = held || trial % 3 != 0;
        const bool fromCallback = !held && trial % 3 == 2;
        FakeServer server;
        Gate gate;
        auto client = std::make_unique<ClosingClient>(received, gate);
        client->setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
        ASSERT_EQ(0, client->start());
        ASSERT_TRUE(server.connected());
        if (open) {
            ASSERT_TRUE(server.acceptUpgrade());
            waitOpen(server);
        }
        if (held) {
            ASSERT_TRUE(server.send(FakeServer::frame(1, "hold")));
            ASSERT_TRUE(gate.waitEntered());
        }
        std::atomic<int> ready { 0 };
        std::atomic<int> returned { 0 };
        // Closers that returned while the client's own thread still ran.
        std::atomic<int> early { 0 };
        std::vector<std::thread> closers;
        for (int i = 0; i < 2; ++i)
            closers.emplace_back([&] {
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                client->closeConnection();
                if (client->isRunning())
                    ++early;
                ++returned;
            });
        if (fromCallback)
            server.send(FakeServer::frame(1, "close now"));
        if (held) {
            // A closer is inside: its close frame has gone out.
            FakeServer::Frame frame;
            EXPECT_TRUE(server.readFrame(frame));
            EXPECT_EQ(8, frame.opcode);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(0, returned.load()) << "a closer returned while the callback was held";
            gate.release();
        }
        if (!waitUntil([&] { return returned == 2; }, kLong)) {
            // The hung thread cannot be joined.
            std::fprintf(
                stderr, "trial %d: %d of 2 closeConnection() calls returned\n", trial, returned.load());
            std::abort();
        }
        for (std::thread& closer : closers)
            closer.join();
        EXPECT_EQ(0, early.load());
        EXPECT_FALSE(client->isRunning());
        client.reset();
        if (held) {
            EXPECT_TRUE(server.readEnd());
        } else if (open) {
            // One close frame, whoever closed first, and nothing after it.
            expectClientClose(server);
        }
        if (HasFailure())
            break;
    }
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
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    const std::vector<Case> cases = {
        { "stop in the payload", std::string("\x81\x7E\x03\xE8", 4) + "only a few bytes", 1002 },
        { "stop in the length", std::string("\x81\x7F\x00\x00", 4), 1002 },
        { "random bytes", "\xF3\xA7garbage", 1002 },
        { "masked frame", std::string("\x81\x81\x01\x02\x03\x04x", 7), 1002 },
        { "too long", std::string("\x81\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), 1009 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(c.bytes));
        EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        expectClientClose(server, c.code);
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

TEST_F(WebSocketClientTest, FragmentsAndControlFramesOutOfOrderFailTheConnection)
{
    using F = FakeServer;
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "text inside a text in fragments", F::frame(1, "a", false) + F::frame(1, "b") + F::frame(0, "c") },
        { "binary inside a text in fragments",
            F::frame(1, "a", false) + F::frame(2, "b") + F::frame(0, "c") },
        { "text inside a binary in fragments",
            F::frame(2, "a", false) + F::frame(1, "b") + F::frame(0, "c") },
        { "continuation without a start", F::frame(0, "c") + F::frame(1, "after") },
        { "ping in fragments", F::frame(9, "x", false) + F::frame(0, "y") + F::frame(1, "after") },
        { "ping over 125 bytes", F::frame(9, std::string(126, 'p')) + F::frame(1, "after") },
        { "close in fragments", F::frame(8, closeCode(1000), false) + F::frame(1, "after") },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(bytes));
        EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        // No pong and no text before the close frame.
        expectClientClose(server, 1002);
        EXPECT_EQ(0u, received.count());
    }
}

TEST_F(WebSocketClientTest, TextThatIsNotUtf8FailsTheConnection)
{
    using F = FakeServer;
    const std::vector<std::pair<const char*, std::string>> bad = {
        { "stray continuation byte", F::frame(1, "a\x80z") },
        { "overlong slash", F::frame(1, "\xC0\xAF") },
        { "surrogate", F::frame(1, "\xED\xA0\x80") },
        { "above U+10FFFF", F::frame(1, "\xF4\x90\x80\x80") },
        { "cut short at the end", F::frame(1, "euro \xE2\x82") },
        { "cut short across fragments", F::frame(1, "euro \xE2", false) + F::frame(0, "\x82") },
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        FakeServer server;
        auto client = openClient(server);
        ASSERT_TRUE(server.send(bytes + F::frame(1, "after")));
        EXPECT_TRUE(waitUntil([&] { return !client->isRunning(); }, kLong));
        expectClientClose(server, 1007);
        EXPECT_EQ(0u, received.count());
    }
    // A character split between fragments is whole in the message; binary
    // messages are not texts.
    FakeServer server;
    auto client = openClient(server);
    ASSERT_TRUE(server.send(F::frame(1, "\xE2", false) + F::frame(0, "\x82\xAC") + F::frame(2, "\xFF")
        + F::frame(1, "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF")));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_EQ("\xE2\x82\xAC", received.at(0));
    EXPECT_EQ("\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", received.at(1));
    EXPECT_TRUE(client->isRunning());
}

TEST_F(WebSocketClientTest, LongTextReachesASlowReaderWhole)
{
    // The whole send takes far longer than the send time-out (5 s), yet
    // every part of it goes out within it.
    FakeServer server;
    auto client = openClient(server);
    const std::string text = patterned(24u << 20);
    ASSERT_EQ(5, client->sendText(text));
    std::string head;
    ASSERT_TRUE(server.read(14, head));
    EXPECT_EQ(std::string("\x81\xFF\x00\x00\x00\x00\x01\x80\x00\x00", 10), head.substr(0, 10));
    const std::string key = head.substr(10);
    std::string payload;
    while (payload.size() < text.size()) {
        std::string part;
        ASSERT_TRUE(server.read(std::min<size_t>(32u << 10, text.size() - payload.size()), part))
            << "after " << payload.size() << " bytes";
        payload += part;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
    EXPECT_TRUE(payload == text);
    EXPECT_TRUE(client->isRunning());
}

TEST_F(WebSocketClientTest, AFailedWriteEndsTheConnectionWithoutACloseFrame)
{
    // The server takes nothing: the long text's write fails once the send
    // time-out (5 s) passes without progress. While the owner destroys the
    // client the server reads again: it gets the front of the text and then
    // the end of the stream, no close frame written into the dead connection.
    FakeServer server;
    auto client = openClient(server);
    const std::string text = patterned(24u << 20);
    ASSERT_EQ(5, client->sendText(text));
    // Each send waits the time-out before it returns what went out by then.
    ASSERT_TRUE(waitUntil([&] { return !client->isRunning(); }, std::chrono::seconds(120)));
    std::thread owner([&] { client.reset(); });
    std::string bytes;
    const bool ended = server.readToEnd(bytes);
    owner.join();
    EXPECT_TRUE(ended);
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(std::string("\x81\xFF\x00\x00\x00\x00\x01\x80\x00\x00", 10), bytes.substr(0, 10));
    const std::string key = bytes.substr(10, 4);
    std::string payload = bytes.substr(14);
    ASSERT_LT(payload.size(), text.size());
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
    size_t same = 0;
    while (same < payload.size() && payload[same] == text[same])
        ++same;
    EXPECT_EQ(payload.size(), same) << payload.size() - same << " bytes after the front of the text";
}

// Holds the client's own thread in its first onMessage until released and
// counts the messages equal to the expected text; outlives the client.
struct HeldMessages {
    explicit HeldMessages(const std::string& text)
        : expected(text)
    {
    }
    void release()
    {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        released.notify_all();
    }
    std::pair<size_t, size_t> counts()
    {
        std::lock_guard<std::mutex> hold(lock);
        return { matches, others };
    }

    const std::string expected;
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    size_t matches = 0;
    size_t others = 0;
};

class HeldClient : public webSocketClient {
public:
    explicit HeldClient(HeldMessages& held)
        : _held(held)
    {
    }
    ~HeldClient() override
    {
        _held.release();
        closeConnection();
    }
    void onMessage(const std::string& message) override
    {
        std::unique_lock<std::mutex> hold(_held.lock);
        _held.released.wait(hold, [&] { return _held.open; });
        if (message == _held.expected)
            ++_held.matches;
        else
            ++_held.others;
    }

private:
    HeldMessages& _held;
};

TEST_F(WebSocketClientTest, ASlowApplicationStopsTheReadingInsteadOfQueueing)
{
    const std::string text = patterned(64u << 10);
    const std::string frame = FakeServer::frame(1, text);
    FakeServer server;
    HeldMessages held(text);
    HeldClient client(held);
    client.setUrl("ws://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(0, client.start());
    ASSERT_TRUE(server.connected());
    ASSERT_TRUE(server.acceptUpgrade());
    // Up to 160 MiB while the application takes nothing: the client stops
    // reading after a few MiB (socket buffers and its bounded queue), so the
    // server's sends stall.
    const size_t limit = 2560;
    size_t frames = 0;
    size_t sent = 0;
    size_t last = frame.size();
    while (frames < limit && last == frame.size()) {
        last = server.sendUntilStalled(frame, std::chrono::seconds(2));
        sent += last;
        ++frames;
    }
    RecordProperty("bytesTakenWhileHeld", static_cast<int>(sent));
    EXPECT_LT(sent, 64u << 20);
    // Let go: everything arrives whole, the frame cut by the stall too.
    held.release();
    ASSERT_TRUE(server.send(frame.substr(last)));
    ASSERT_TRUE(waitUntil([&] { return held.counts().first == frames; }, std::chrono::seconds(120)));
    EXPECT_EQ(0u, held.counts().second);
    EXPECT_TRUE(client.isRunning());
}

// A strict RFC 6455 server (python3-websockets) on loopback; its record
// lists what it saw.
class StrictServer {
public:
    explicit StrictServer(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = { "/usr/bin/python3", VESK_SOURCE_DIR "/tests/peers/wsstrict.py",
            "--port-file", _dir.path("/port"), "--record", _dir.path("/record") };
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess::Options run;
        run.io = ChildProcess::Io::Capture;
        run.outputDir = _dir.dir();
        _peer = std::make_unique<ChildProcess>(argv, run);
    }
    int port() { return waitForPeerPort(*_peer, _dir.path("/port"), "the strict WebSocket server"); }
    std::string record()
    {
        std::ifstream in(_dir.path("/record"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool closed()
    {
        return waitUntil([&] { return record().find("closed") != std::string::npos; }, kLong);
    }

private:
    TestRoot _dir;
    std::unique_ptr<ChildProcess> _peer;
};

TEST_F(WebSocketClientTest, AStrictServerKeepsTheConnectionThroughPingTextAndClose)
{
    StrictServer peer;
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(peer.port()) + "/strict");
    ASSERT_EQ(0, client.start());
    // The server sent an empty ping and one of 4 random bytes and took the
    // client's pongs.
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong)) << peer.record();
    EXPECT_EQ("pong received", received.at(0));
    const std::string longText = patterned(70000);
    ASSERT_EQ(5, client.sendText("hello"));
    ASSERT_EQ(5, client.sendText(longText));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 3; }, kLong)) << peer.record();
    EXPECT_EQ("hello", received.at(1));
    EXPECT_TRUE(received.at(2) == longText);
    client.closeConnection();
    ASSERT_TRUE(peer.closed());
    const std::string expected
        = "open\npong 0\npong 4\ntext hello\ntext " + longText + "\nclosed 1000 close websocket\n";
    EXPECT_TRUE(peer.record() == expected) << peer.record().substr(0, 200);
}

TEST_F(WebSocketClientTest, AStrictServerClosingFirstGetsItsCodeBack)
{
    StrictServer peer({ "--close-first", "4001" });
    TestClient client(received);
    client.setUrl("ws://127.0.0.1:" + std::to_string(peer.port()) + "/strict");
    ASSERT_EQ(0, client.start());
    ASSERT_TRUE(waitUntil([&] { return !client.isRunning(); }, kLong)) << peer.record();
    EXPECT_EQ(1, received.closes);
    EXPECT_EQ(4, client.sendText("after the close"));
    // The server took the client's close frame, not the end of the stream.
    ASSERT_TRUE(peer.closed());
    EXPECT_EQ("open\npong 0\npong 4\nclosed 4001 \n", peer.record());
    ASSERT_EQ(1u, received.count());
    EXPECT_EQ("pong received", received.at(0));
}

TEST_F(WebSocketClientTest, ARefusedUrlMakesStartFail)
{
    // A listener at the port the URL seems to name gets no connection.
    FakeServer server;
    const std::string port = std::to_string(server.port());
    for (const std::string& url : { "ws://127.0.0.1:" + port + "x", "ws://127.0.0.1:" + port + ":80",
             "ws://127.0.0.1:" + std::to_string(server.port() + 65536),
             std::string("ws://[127.0.0.1:") + port }) {
        SCOPED_TRACE(url);
        TestClient client(received);
        EXPECT_FALSE(client.setUrl(url));
        EXPECT_EQ(1, client.start());
        EXPECT_FALSE(client.isRunning());
    }
    EXPECT_FALSE(server.connected());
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
    EXPECT_TRUE(
        pong.opcode == 0xA && pong.fin && pong.masked && pong.lengthBytes == 0 && pong.payload == "ping");
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }, kLong));
    EXPECT_TRUE(received.at(0) == large);
    EXPECT_EQ("", received.at(1));

    client.closeConnection();
    expectClientClose(server);
}

TEST_F(SecureWebSocketTest, NoTextFollowsTheCloseFrame)
{
    // Texts still queued when the client closes are dropped, over TLS and
    // plain TCP; each trial races the close against the send thread, which
    // writes the next text as soon as the close frame has left the socket.
    // The close comes a little later from trial to trial, so it lands before,
    // among and after the texts; trials stop early once the budget is spent.
    FakeServer::Tls certificate = tls("server");
    const int texts = 300;
    const int trials = 40;
    const auto budget = std::chrono::seconds(20);
    for (bool secure : { true, false }) {
        const auto due = std::chrono::steady_clock::now() + budget;
        int amid = 0;
        int trial = 0;
        for (; trial < trials && std::chrono::steady_clock::now() < due; ++trial) {
            SCOPED_TRACE(std::string(secure ? "TLS" : "plain") + " trial " + std::to_string(trial));
            auto server
                = secure ? std::make_unique<FakeServer>(&certificate) : std::make_unique<FakeServer>();
            TestClient client(received);
            client.setUrl((secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(server->port()));
            ASSERT_EQ(0, client.start());
            ASSERT_TRUE(server->connected());
            ASSERT_TRUE(server->acceptUpgrade());
            // Open once this text has come.
            ASSERT_TRUE(server->send(FakeServer::frame(1, "open")));
            ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }, kLong));
            received.messages.clear();
            for (int i = 0; i < texts; ++i)
                ASSERT_EQ(5, client.sendText("text " + std::to_string(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (trial % 10)));
            client.closeConnection();
            // The texts before the close frame in order, none after it.
            FakeServer::Frame frame;
            int before = 0;
            while (server->readFrame(frame) && frame.opcode == 1) {
                EXPECT_EQ("text " + std::to_string(before), frame.payload);
                ++before;
            }
            EXPECT_EQ(8, frame.opcode) << "after " << before << " texts";
            int after = 0;
            while (server->readFrame(frame))
                ++after;
            EXPECT_EQ(0, after) << "frames after the close frame, " << before << " texts before it";
            if (before > 0 && before < texts)
                ++amid;
        }
        RecordProperty(secure ? "tlsTrials" : "plainTrials", trial);
        RecordProperty(secure ? "tlsClosesAmidTexts" : "plainClosesAmidTexts", amid);
    }
}

TEST_F(SecureWebSocketTest, ACloseAtAnyMomentOfStartEndsIt)
{
    // Every wait of start() lasts a minute here: a start() that went on
    // waiting after the close would outlast kLong. The close comes while
    // start() waits for the server's answer to the TCP connect (a listener
    // whose queue is full), for the TLS handshake (a server that holds it)
    // or, after start() has returned, for the 101 reply.
    ScopedTimeScale scale("12");
    enum Moment { CONNECT, HANDSHAKE, REPLY };
    struct Case {
        const char* name;
        Moment moment;
        bool secure;
    };
    const Case cases[] = {
        { "TCP connect", CONNECT, false },
        { "TCP connect before TLS", CONNECT, true },
        { "TLS handshake", HANDSHAKE, true },
        { "101 reply", REPLY, false },
        { "101 reply over TLS", REPLY, true },
    };
    FakeServer::Tls certificate = tls("server");
    FakeServer::Tls heldHandshake = certificate;
    heldHandshake.held = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.messages.clear();
        std::unique_ptr<FakeServer> server;
        int listener = -1;
        int filler = -1;
        int port = 0;
        if (c.moment == CONNECT) {
            // One connection fills the queue of a listener with no room.
            listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(address);
            ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
            ASSERT_EQ(0, ::listen(listener, 0));
            ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
            ASSERT_EQ(0, ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
            port = ntohs(address.sin_port);
        } else {
            const FakeServer::Tls* how = c.moment == HANDSHAKE ? &heldHandshake
                : c.secure                                     ? &certificate
                                                               : nullptr;
            server = std::make_unique<FakeServer>(how);
            port = server->port();
        }
        TestClient client(received);
        client.setUrl((c.secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(port));
        std::atomic<bool> started { false };
        int result = -1;
        std::thread starter([&] {
            result = client.start();
            started = true;
        });
        std::string request;
        if (c.moment == CONNECT) {
            EXPECT_TRUE(waitUntil([&] { return connectPending(port); }, kLong));
        } else if (c.moment == HANDSHAKE) {
            EXPECT_TRUE(server->tcpAccepted());
        } else {
            EXPECT_TRUE(waitUntil([&] { return started.load(); }, kLong));
            EXPECT_TRUE(server->connected());
            EXPECT_TRUE(server->readRequest(request));
        }
        client.closeConnection();
        EXPECT_FALSE(client.isRunning());
        EXPECT_TRUE(waitUntil([&] { return started.load(); }, kLong)) << "start() still waits";
        if (server)
            server->releaseHandshake();
        starter.join();
        EXPECT_EQ(4, client.sendText("late"));
        if (c.moment == REPLY) {
            EXPECT_EQ(0, result);
            // What the server sends now reaches no callback, and the client
            // sent nothing but its request.
            server->send(FakeServer::upgradeReply(request) + FakeServer::frame(1, "late"));
            std::string after;
            EXPECT_TRUE(server->readToEnd(after));
            EXPECT_EQ("", after);
            if (c.secure) {
                EXPECT_TRUE(server->closeNotified());
            }
        } else {
            EXPECT_NE(0, result);
            EXPECT_EQ(-1, client.getSocketHandle()) << "the connection stays open";
            if (server) {
                // The handshake let go finds the connection gone.
                EXPECT_FALSE(server->connected());
            }
        }
        EXPECT_EQ(0u, received.count());
        EXPECT_EQ(0, received.closes);
        if (listener >= 0) {
            ::close(filler);
            ::close(listener);
        }
    }
}

TEST_F(SecureWebSocketTest, ACloseAsStartEndsItsWaitsLeavesNothingRunning)
{
    // The close comes just as the connect or the TLS handshake completes,
    // a little later from trial to trial: whether start() fails or has
    // started the connection, nothing runs once both have returned.
    FakeServer::Tls certificate = tls("server");
    const int trials = 200;
    const auto budget = std::chrono::seconds(15);
    for (bool secure : { false, true }) {
        const auto due = std::chrono::steady_clock::now() + budget;
        int failed = 0;
        int trial = 0;
        for (; trial < trials && std::chrono::steady_clock::now() < due; ++trial) {
            SCOPED_TRACE(std::string(secure ? "TLS" : "plain") + " trial " + std::to_string(trial));
            auto server
                = secure ? std::make_unique<FakeServer>(&certificate) : std::make_unique<FakeServer>();
            TestClient client(received);
            client.setUrl((secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(server->port()));
            int result = -1;
            std::thread starter([&] { result = client.start(); });
            server->tcpAccepted();
            if (secure)
                server->connected();
            std::this_thread::sleep_for(std::chrono::microseconds(20 * (trial % 10)));
            client.closeConnection();
            starter.join();
            EXPECT_FALSE(client.isRunning()) << "start() returned " << result;
            if (result != 0)
                ++failed;
            if (HasFailure())
                break;
        }
        RecordProperty(secure ? "tlsTrials" : "plainTrials", trial);
        RecordProperty(secure ? "tlsStartsFailed" : "plainStartsFailed", failed);
    }
    EXPECT_EQ(0u, received.count());
}

TEST_F(SecureWebSocketTest, ATlsCloseSendsCloseNotifyBeforeTheEndOfTheStream)
{
    // Whoever closes first, the session ends with its alert: a strict server
    // sees no unexpected end of the stream.
    for (bool serverFirst : { false, true }) {
        SCOPED_TRACE(serverFirst ? "the server closes first" : "the client closes first");
        FakeServer::Tls certificate = tls("server");
        FakeServer server(&certificate);
        TestClient client(received);
        client.setUrl("wss://localhost:" + std::to_string(server.port()));
        ASSERT_EQ(0, client.start());
        ASSERT_TRUE(server.connected());
        ASSERT_TRUE(server.acceptUpgrade());
        waitOpen(server);
        if (serverFirst) {
            ASSERT_TRUE(server.send(FakeServer::frame(8, closeCode(4001))));
            expectClientClose(server, 4001);
            EXPECT_TRUE(waitUntil([&] { return !client.isRunning(); }, kLong));
        } else {
            client.closeConnection();
            expectClientClose(server);
        }
    }
}

TEST_F(SecureWebSocketTest, AServerBelowTls12IsRefusedBeforeAnythingIsSent)
{
    // Servers that speak only TLS 1.0 or only TLS 1.1, with a cipher of that
    // time for their P-256 key.
    for (int version : { TLS1_VERSION, TLS1_1_VERSION }) {
        SCOPED_TRACE(version == TLS1_VERSION ? "TLS 1.0" : "TLS 1.1");
        FakeServer::Tls old = tls("server");
        old.version = version;
        old.ciphers = "ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0";
        FakeServer server(&old);
        TestClient client(received);
        client.setUrl("wss://localhost:" + std::to_string(server.port()));
        EXPECT_EQ(2, client.start());
        EXPECT_FALSE(client.isRunning());
        // No session, so no upgrade request reached the server.
        EXPECT_FALSE(server.connected());
        EXPECT_EQ(4, client.sendText("x"));
    }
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
