#ifndef VESK_HTTP_SOCKET_SOCKETUTILS_H
#define VESK_HTTP_SOCKET_SOCKETUTILS_H

#include <netdb.h>
#include <netinet/in.h>

#include <string>
#include <vector>

// Blocking IPv4 socket with receive time-outs. Subclasses differ only in how
// open() creates and prepares the socket.
class socketUtils {
public:
    enum { ERROR_SOCKET = 100, ERROR_RESOLVE = 101 };

    socketUtils() = default;
    // One owner per descriptor: a copy would close it twice.
    socketUtils(const socketUtils&) = delete;
    socketUtils& operator=(const socketUtils&) = delete;
    virtual ~socketUtils();
    // Creates and prepares the socket; the descriptor, or -1.
    virtual int open() = 0;

    int getErrorCode() const { return _errorCode; }
    // Keeps the first code recorded.
    void setErrorCode(int code);
    void setRemotePort(int port) { _remotePort = port; }
    int getRemotePort() const { return _remotePort; }
    void setLocalPort(int port) { _localPort = port; }
    int getLocalPort() const { return _localPort; }
    void setRemoteAddress(const std::string& address) { _remoteAddress = address; }
    std::string getRemoteAddress() const { return _remoteAddress; }
    void setLocalAddressText(const std::string& address) { _localAddressText = address; }
    std::string getLocalAddressText() const { return _localAddressText; }
    void setHostName(const std::string& name) { _hostName = name; }
    std::string getHostName() const { return _hostName; }
    void setReceiveTimeout(int millis) { _receiveTimeout = millis; }
    int getReceiveTimeout() const { return _receiveTimeout; }
    int getSocketHandle() const { return _socketHandle; }
    // Dotted address of the last resolved host, datagram sender or client.
    std::string getPeerAddress() const { return _peerAddress; }

    // Fill the remote/local socket address from port and dotted text; 0 or -1.
    int setRemoteSockaddr();
    int setLocalAddress();

    // Datagram to the remote socket address; the count, or -1 unless every byte went.
    int sendTo(const std::string& bytes);
    // The count, or -1 when nothing or not everything went.
    static int sendBytes(int fd, const std::string& bytes);
    int send(const std::string& bytes);

    // 1 readable, 0 time-out, -1 error.
    static int waitReadable(int fd, int millis);
    // Waits the receive timeout, then reads once at most maxSize bytes:
    // 1 with bytes and count set (count 0 when the peer closed), else the
    // wait's result (0 time-out), -1 when the read fails, 2 when no buffer.
    int receiveFrom(int fd, std::string& bytes, int maxSize, int& count);
    int receive(std::string& bytes, int& count);
    int receive(int fd, std::string& bytes, int& count);
    // At most 1280 bytes; the sender becomes the remote end (address, port
    // and socket address), so sendTo() answers it. Bytes received, 0
    // time-out, -1 error.
    int receiveDatagram(std::string& bytes);

    // The first address of a host as dotted text, empty when not resolved.
    std::string resolveHost(const std::string& name);
    static std::string addressToString(const in_addr& address);
    static const void* inAddrOf(const sockaddr* address);

    int setNonBlocking();
    int shutdownWrite();
    int closeSocket();

protected:
    // Closes the socket of an earlier open, then creates a new one of the
    // given type (SOCK_STREAM, SOCK_DGRAM); the descriptor, or -1.
    int createSocket(int type);

    int _errorCode = 0;
    std::string _peerAddress;
    int _localPort = 0;
    int _remotePort = 80;
    int _socketHandle = -1;
    int _receiveTimeout = 20000;
    std::string _remoteAddress;
    std::string _localAddressText { "0.0.0.0" };
    std::string _hostName;
    hostent* _hostEntry = nullptr;
    sockaddr_in _remoteSockaddr {};
    sockaddr_in _localSockaddr {};

private:
    hostent _hostStorage {};
    std::vector<char> _hostBuffer;
};

#endif
