/*
 * Exercises the UDP, broadcast and TCP socket classes with real sockets, mostly on loopback. A
 * server binds a port the kernel picks, boundPort() reads that port back, and the client is aimed
 * at it, so the server has to be opened first. The cases then compare byte counts, peer addresses,
 * waits and the values returned on failure. Tests that depend on a wait shorten it through
 * VESK_TIME_SCALE for their own scope. The last test counts the process's descriptors to show that
 * opening a socket again leaks none.
 */
#include "http/socket/TCPUtilsClient.h"
#include "http/socket/TCPUtilsServer.h"
#include "http/socket/UDPUtilsClient.h"
#include "http/socket/UDPUtilsServer.h"
#include "http/socket/broadCastUtilsClient.h"
#include "http/socket/broadCastUtilsServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>

namespace {

// Asks the kernel for the local port of a bound socket. If the call fails, the zeroed address
// makes the result 0.
int boundPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Scales the sockets' waits for one test.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(const char* scale) { setenv("VESK_TIME_SCALE", scale, 1); }
    // The variable is removed, not put back to an earlier value, so these scopes must not be
    // nested.
    ~ScopedTimeScale() { unsetenv("VESK_TIME_SCALE"); }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A UDP server on a free loopback port and a client aimed at it.
template <typename Server, typename Client> struct DatagramPair {
    Server server;
    Client client;
    // The checks are EXPECT because ASSERT returns from the function and can't be used in a
    // constructor. A test therefore runs on after a failed open, already marked as failed.
    DatagramPair()
    {
        server.setLocalAddressText("127.0.0.1");
        // Port 0 lets the kernel choose a free port. The number is known only after open(), which
        // is why the client is set up second.
        server.setLocalPort(0);
        server.setReceiveTimeout(2000);
        EXPECT_GE(server.open(), 0);
        client.setRemoteAddress("127.0.0.1");
        client.setRemotePort(boundPort(server.getSocketHandle()));
        client.setReceiveTimeout(2000);
        EXPECT_GE(client.open(), 0);
    }
};

} // namespace

TEST(SocketUtilsTest, ErrorCodeKeepsTheFirst)
{
    UDPUtilsClient socket;
    socket.setErrorCode(socketUtils::ERROR_SOCKET);
    socket.setErrorCode(socketUtils::ERROR_RESOLVE);
    // 100 is the number expected for ERROR_SOCKET; the later ERROR_RESOLVE must not replace it.
    EXPECT_EQ(100, socket.getErrorCode());
}

TEST(SocketUtilsTest, BadAddressesAreRefused)
{
    UDPUtilsClient client;
    EXPECT_EQ(-1, client.sendTo("x"));
    client.setRemoteAddress("not-an-address");
    EXPECT_EQ(-1, client.open());

    UDPUtilsServer server;
    // Not an IPv4 address, since 300 is above an octet's limit of 255.
    server.setLocalAddressText("127.0.0.300");
    EXPECT_EQ(-1, server.open());

    broadCastUtilsServer broadcastServer;
    broadcastServer.setLocalAddressText("");
    EXPECT_EQ(-1, broadcastServer.open());
}

TEST(SocketUtilsTest, DatagramsAreAnsweredToTheSender)
{
    DatagramPair<UDPUtilsServer, UDPUtilsClient> pair;
    // The length is given because the literal holds a zero byte: built from the literal alone, the
    // string would end after "he".
    std::string hello("he\0llo", 6);
    ASSERT_EQ(6, pair.client.sendTo(hello));

    std::string bytes;
    ASSERT_EQ(6, pair.server.receiveDatagram(bytes));
    EXPECT_EQ(hello, bytes);
    EXPECT_EQ("127.0.0.1", pair.server.getPeerAddress());
    EXPECT_EQ(boundPort(pair.client.getSocketHandle()), pair.server.getRemotePort());

    // No address is set on the server for this; the reply goes to the sender of the datagram just
    // received.
    ASSERT_EQ(5, pair.server.sendTo("reply"));
    // receive() returns a status and puts the size in count, while receiveDatagram() returns the
    // size itself. Starting at -1 shows that count really is written.
    int count = -1;
    ASSERT_EQ(1, pair.client.receive(bytes, count));
    EXPECT_EQ(5, count);
    EXPECT_EQ("reply", bytes);
}

TEST(SocketUtilsTest, LongDatagramIsCutAt1280Bytes)
{
    DatagramPair<UDPUtilsServer, UDPUtilsClient> pair;
    ASSERT_EQ(1500, pair.client.sendTo(std::string(1500, 'd')));
    std::string bytes;
    // The datagram is sent whole, but only its first 1280 bytes are delivered and the other 220
    // are lost.
    EXPECT_EQ(1280, pair.server.receiveDatagram(bytes));
    EXPECT_EQ(std::string(1280, 'd'), bytes);
}

TEST(SocketUtilsTest, BroadcastPairOnLoopback)
{
    DatagramPair<broadCastUtilsServer, broadCastUtilsClient> pair;
    ASSERT_EQ(4, pair.client.sendTo("ping"));
    std::string bytes;
    EXPECT_EQ(4, pair.server.receiveDatagram(bytes));
    EXPECT_EQ("ping", bytes);
}

TEST(SocketUtilsTest, ReceiveTimesOutAfterTheDefaultWait)
{
    ScopedTimeScale scale("0.01");
    DatagramPair<UDPUtilsServer, UDPUtilsClient> pair;
    // Scaled by 0.01, 20000 ms becomes 200 ms. The lower bound of 0.19 s allows a little rounding,
    // and the upper bound of 5 s leaves room for a busy machine yet stays far below the unscaled
    // 20 s.
    pair.server.setReceiveTimeout(20000);
    pair.client.setReceiveTimeout(20000);

    auto start = std::chrono::steady_clock::now();
    // Old contents in both outputs show that a timeout clears them and does not just return 0.
    std::string bytes = "stale";
    int count = 7;
    EXPECT_EQ(0, pair.client.receive(bytes, count));
    double waited = secondsSince(start);
    EXPECT_GE(waited, 0.19);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ("", bytes);
    EXPECT_EQ(0, count);

    bytes = "stale";
    EXPECT_EQ(0, pair.server.receiveDatagram(bytes));
    EXPECT_EQ("", bytes);
}

TEST(SocketUtilsTest, TcpClientAndServerExchangeBytes)
{
    TCPUtilsServer server;
    server.setLocalAddressText("127.0.0.1");
    ASSERT_GE(server.open(), 0);

    TCPUtilsClient client;
    client.setHostName("127.0.0.1");
    client.setRemotePort(boundPort(server.getSocketHandle()));
    client.setReceiveTimeout(2000);
    ASSERT_GE(client.open(), 0);
    EXPECT_EQ("127.0.0.1", client.getPeerAddress());

    // The kernel completes the handshake from the listen queue, so the client's open() above
    // succeeds on this same thread before the accept. The returned descriptor belongs to the test,
    // which closes it itself.
    int accepted = server.acceptClient();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ("127.0.0.1", server.getPeerAddress());
    EXPECT_EQ(boundPort(client.getSocketHandle()), server.getRemotePort());

    std::string request("GET\0/", 5);
    ASSERT_EQ(5, client.send(request));
    std::string bytes;
    int count = 0;
    ASSERT_EQ(1, server.receive(accepted, bytes, count));
    EXPECT_EQ(request, bytes);

    // Sent through the accepted descriptor, as the server object's own handle is the listening
    // socket.
    ASSERT_EQ(2, socketUtils::sendBytes(accepted, "ok"));
    ASSERT_EQ(1, client.receive(bytes, count));
    EXPECT_EQ("ok", bytes);

    // After the client's shutdown the server reads an end: 1 with no bytes.
    EXPECT_EQ(0, client.shutdownWrite());
    server.setReceiveTimeout(2000);
    ASSERT_EQ(1, server.receive(accepted, bytes, count));
    EXPECT_EQ(0, count);
    ::close(accepted);

    EXPECT_EQ(-1, socketUtils::sendBytes(client.getSocketHandle(), ""));
    client.closeSocket();
    EXPECT_EQ(-1, client.getSocketHandle());
    EXPECT_EQ(-1, client.send("x"));
}

TEST(SocketUtilsTest, TcpServerRefusesAPortInUse)
{
    TCPUtilsServer first;
    first.setLocalAddressText("127.0.0.1");
    ASSERT_GE(first.open(), 0);
    TCPUtilsServer second;
    second.setLocalAddressText("127.0.0.1");
    second.setLocalPort(boundPort(first.getSocketHandle()));
    EXPECT_EQ(-1, second.open());
}

TEST(SocketUtilsTest, TcpClientFailsOnRefusedAndSilentPeers)
{
    ScopedTimeScale scale("0.1");

    // A port without a listener refuses at once.
    int port;
    {
        // Listening for a moment yields a port number that was free; leaving the block destroys
        // the server and gives the port up.
        TCPUtilsServer gone;
        gone.setLocalAddressText("127.0.0.1");
        ASSERT_GE(gone.open(), 0);
        port = boundPort(gone.getSocketHandle());
    }
    TCPUtilsClient refused;
    refused.setHostName("127.0.0.1");
    refused.setRemotePort(port);
    EXPECT_EQ(-1, refused.open());
    // A refusal leaves the last error at 0, while the timed-out connect below reports 110.
    EXPECT_EQ(0, refused.getLastError());

    // A listener whose queue is full never answers the handshake.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // On Linux a backlog of 0 still queues one connection. The filler takes that place and is
    // never accepted, so the next handshake gets no answer.
    ASSERT_EQ(0, ::listen(listener, 0));
    TCPUtilsClient filler;
    filler.setHostName("127.0.0.1");
    filler.setRemotePort(boundPort(listener));
    ASSERT_GE(filler.open(), 0);

    TCPUtilsClient silent;
    silent.setHostName("127.0.0.1");
    silent.setRemotePort(boundPort(listener));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, silent.open());
    double waited = secondsSince(start);
    EXPECT_EQ(110, silent.getLastError());
    EXPECT_EQ(-1, silent.getSocketHandle());
    // At a scale of 0.1 these bounds stand for an unscaled wait between 4.5 and 30 s.
    EXPECT_GE(waited, 0.45);
    EXPECT_LT(waited, 3.0);
    ::close(listener);
}

namespace {

// Probes each number below 4096; F_GETFD fails on one that is not open.
int openDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            ++count;
    return count;
}

} // namespace

// Opening again, after a failed open or to retry, must not leave the earlier
// socket behind.
TEST(SocketUtilsTest, OpeningAgainReleasesTheEarlierSocket)
{
    UDPUtilsClient badAddress;
    badAddress.setRemoteAddress("not-an-address");
    UDPUtilsServer udpServer;
    udpServer.setLocalAddressText("127.0.0.1");
    TCPUtilsServer tcpServer;
    tcpServer.setLocalAddressText("127.0.0.1");
    broadCastUtilsClient broadcastClient;
    broadcastClient.setRemoteAddress("127.255.255.255");
    TCPUtilsClient unresolved;
    unresolved.setHostName("no-such-host.invalid");

    // Covers both outcomes of open(): two sockets fail, on a malformed address and on a name in
    // the reserved .invalid domain, and the others are expected to open.
    socketUtils* sockets[] = { &badAddress, &udpServer, &tcpServer, &broadcastClient, &unresolved };
    for (socketUtils* socket : sockets) {
        socket->open();
        // Counted after the first open, because a socket that opened rightly holds one descriptor.
        // A leak on each retry would raise the count by 3.
        int before = openDescriptors();
        for (int i = 0; i < 3; ++i)
            socket->open();
        EXPECT_EQ(before, openDescriptors()) << typeid(*socket).name();
    }
}
