/*
 * Implements the descriptor, address and transfer handling that the open() methods build on.
 * createSocket() stores the one owned descriptor, and the address setters turn port and text into
 * the structures used by bind() and sendto(). Receiving waits with poll() first, so the time-out
 * applies without changing the socket. _remoteSockaddr is shared state: setRemoteSockaddr() fills
 * it from the settings, and receiveDatagram() overwrites it with the sender.
 */
#include "http/socket/socketUtils.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

socketUtils::~socketUtils()
{
    VESK_LOG_INFO("socketUtils Destructor\n");
    closeSocket();
}

void socketUtils::setErrorCode(int code)
{
    if (_errorCode == 0)
        _errorCode = code;
}

int socketUtils::createSocket(int type)
{
    // Lets open() be called again without leaking the earlier descriptor.
    closeSocket();
    _socketHandle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return _socketHandle;
}

int socketUtils::setRemoteSockaddr()
{
    _remoteSockaddr = sockaddr_in {};
    _remoteSockaddr.sin_family = AF_INET;
    _remoteSockaddr.sin_port = htons(static_cast<uint16_t>(_remotePort));
    // inet_aton() returns nonzero on success, the reverse of the 0 or -1 given here. It parses
    // numeric addresses only, so a host name must go through resolveHost() first.
    return inet_aton(_remoteAddress.c_str(), &_remoteSockaddr.sin_addr) ? 0 : -1;
}

int socketUtils::setLocalAddress()
{
    _localSockaddr = sockaddr_in {};
    _localSockaddr.sin_family = AF_INET;
    _localSockaddr.sin_port = htons(static_cast<uint16_t>(_localPort));
    return inet_aton(_localAddressText.c_str(), &_localSockaddr.sin_addr) ? 0 : -1;
}

int socketUtils::sendTo(const std::string& bytes)
{
    // Only the text is checked, but the datagram goes to _remoteSockaddr: after
    // setRemoteAddress(), setRemoteSockaddr() must run before the new address takes effect.
    if (_remoteAddress.empty())
        return -1;
    ssize_t sent = ::sendto(_socketHandle, bytes.data(), bytes.size(), MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*>(&_remoteSockaddr), sizeof(_remoteSockaddr));
    return sent == static_cast<ssize_t>(bytes.size()) ? static_cast<int>(sent) : -1;
}

int socketUtils::sendBytes(int fd, const std::string& bytes)
{
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_CONFIRM);
    // After a partial send some bytes are already on their way, so -1 does not mean that nothing
    // was sent. An empty string also gives -1 here, whereas sendTo() returns 0 for it.
    if (sent <= 0 || sent != static_cast<ssize_t>(bytes.size()))
        return -1;
    return static_cast<int>(sent);
}

int socketUtils::send(const std::string& bytes)
{
    return sendBytes(_socketHandle, bytes);
}

int socketUtils::waitReadable(int fd, int millis)
{
    if (fd < 0)
        return -1;
    pollfd entry { fd, POLLIN, 0 };
    int ready;
    // A negative time-out becomes 0, since poll() would take it as waiting forever. A signal
    // restarts the wait with the full time.
    do
        ready = ::poll(&entry, 1, millis < 0 ? 0 : millis);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    // A hang-up or socket error also makes poll() return above 0; the read that follows tells
    // which it was.
    return ready > 0 ? 1 : 0;
}

int socketUtils::receiveFrom(int fd, std::string& bytes, int maxSize, int& count)
{
    bytes.clear();
    count = 0;
    int ready = waitReadable(fd, static_cast<int>(VeskEnvironment::scaledMillis(_receiveTimeout)));
    if (ready != 1)
        return ready;
    if (maxSize <= 0)
        return 2;
    char* buffer = new (std::nothrow) char[maxSize];
    if (!buffer)
        return 2;
    ssize_t got = ::read(fd, buffer, static_cast<size_t>(maxSize));
    if (got >= 0) {
        bytes.assign(buffer, static_cast<size_t>(got));
        count = static_cast<int>(got);
    }
    delete[] buffer;
    return got < 0 ? -1 : 1;
}

int socketUtils::receive(std::string& bytes, int& count)
{
    return receiveFrom(_socketHandle, bytes, 1024, count);
}

int socketUtils::receive(int fd, std::string& bytes, int& count)
{
    return receiveFrom(fd, bytes, 1024, count);
}

int socketUtils::receiveDatagram(std::string& bytes)
{
    bytes.clear();
    int ready = waitReadable(_socketHandle, static_cast<int>(VeskEnvironment::scaledMillis(_receiveTimeout)));
    if (ready != 1)
        return ready;
    // A datagram above 1280 bytes is cut and its rest discarded. An empty one returns 0 like a
    // time-out, but still updates the remote end.
    char buffer[1280];
    socklen_t length = sizeof(_remoteSockaddr);
    ssize_t got = ::recvfrom(
        _socketHandle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&_remoteSockaddr), &length);
    if (got < 0)
        return -1;
    bytes.assign(buffer, static_cast<size_t>(got));
    // The sender becomes the remote end, address text included, so that
    // sendTo() answers it.
    _peerAddress = addressToString(_remoteSockaddr.sin_addr);
    _remoteAddress = _peerAddress;
    _remotePort = ntohs(_remoteSockaddr.sin_port);
    return static_cast<int>(got);
}

std::string socketUtils::resolveHost(const std::string& name)
{
    _hostEntry = nullptr;
    _hostBuffer.assign(1024, '\0');
    hostent* result = nullptr;
    int error = 0;
    // ERANGE means the buffer is too small, so it doubles from 1024 up to 65536 bytes before
    // giving up.
    while (::gethostbyname_r(
               name.c_str(), &_hostStorage, _hostBuffer.data(), _hostBuffer.size(), &result, &error)
            == ERANGE
        && _hostBuffer.size() < 65536)
        _hostBuffer.resize(_hostBuffer.size() * 2);
    if (!result || result->h_addrtype != AF_INET || !result->h_addr_list[0])
        return std::string();
    // The entry points into _hostStorage and _hostBuffer, so it holds only until the next
    // resolveHost().
    _hostEntry = result;
    in_addr first;
    std::copy_n(result->h_addr_list[0], sizeof(first), reinterpret_cast<char*>(&first));
    _peerAddress = addressToString(first);
    return _peerAddress;
}

std::string socketUtils::addressToString(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

const void* socketUtils::inAddrOf(const sockaddr* address)
{
    // Families other than AF_INET are read as IPv6, so callers must pass one of these two.
    if (address->sa_family == AF_INET)
        return &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    return &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
}

int socketUtils::setNonBlocking()
{
    int on = 1;
    return ::ioctl(_socketHandle, FIONBIO, &on);
}

int socketUtils::shutdownWrite()
{
    // Sends the peer an end of stream while this side can still receive.
    if (_socketHandle >= 0)
        ::shutdown(_socketHandle, SHUT_WR);
    return 0;
}

int socketUtils::closeSocket()
{
    if (_socketHandle < 0)
        return 0;
    VESK_LOG_INFO("closeSocket _socketHandle =%d\n", _socketHandle);
    int result = ::close(_socketHandle);
    // Cleared even when close() fails, so that a later call or the destructor cannot close a
    // number the system has since given to another file.
    _socketHandle = -1;
    return result;
}
