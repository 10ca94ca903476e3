/*
 * Opens a TCP connection with a time limit and an optional way to cancel it. The socket connects
 * in non-blocking mode while poll waits for it or for the wake descriptor, and is handed back in
 * blocking mode. Failures return -1.
 */
#include "http/socket/TCPUtilsClient.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

TCPUtilsClient::~TCPUtilsClient() = default;

int TCPUtilsClient::open()
{
    // -1 means there is no wake descriptor.
    return open(-1);
}

int TCPUtilsClient::open(int wakeFd)
{
    createSocket(SOCK_STREAM);
    if (_socketHandle < 0) {
        setErrorCode(ERROR_SOCKET);
        return -1;
    }
    if (resolveHost(_hostName).empty()) {
        setErrorCode(ERROR_RESOLVE);
        return -1;
    }
    _remoteSockaddr = sockaddr_in {};
    _remoteSockaddr.sin_family = AF_INET;
    inet_aton(_peerAddress.c_str(), &_remoteSockaddr.sin_addr);
    _remoteSockaddr.sin_port = htons(static_cast<uint16_t>(_remotePort));

    setNonBlocking();
    if (::connect(_socketHandle, reinterpret_cast<const sockaddr*>(&_remoteSockaddr), sizeof(_remoteSockaddr))
            < 0
        && errno != EINPROGRESS)
        return -1;

    pollfd entries[] = { { _socketHandle, POLLIN | POLLOUT, 0 }, { wakeFd, POLLIN, 0 } };
    const pollfd& entry = entries[0];
    int ready;
    // A signal restarts the wait with the full time limit. Without a wake descriptor only the
    // first entry is polled, and the second keeps revents 0.
    do
        ready = ::poll(entries, wakeFd < 0 ? 1 : 2, static_cast<int>(VeskEnvironment::scaledMillis(5000)));
    while (ready < 0 && errno == EINTR);
    // Cancelling wins even when the connection completes in the same poll.
    if (ready > 0 && entries[1].revents != 0) {
        closeSocket();
        VESK_LOG_INFO("connect given up\n");
        return -1;
    }
    if (ready == 0) {
        closeSocket();
        errno = ETIMEDOUT;
        _lastError = ETIMEDOUT;
        VESK_LOG_ERROR("select error ETIMEDOUT  Connection timed out \n");
        return -1;
    }
    if (ready < 0 || !(entry.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP))) {
        VESK_LOG_INFO("select error: sockfd not set\n");
        return -1;
    }
    // A failed connect also makes the socket ready, so SO_ERROR tells success from failure; its
    // code is passed on in errno after the close.
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (::getsockopt(_socketHandle, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
        closeSocket();
        VESK_LOG_ERROR("Solaris pending error\n");
        return -1;
    }
    int off = 0;
    ::ioctl(_socketHandle, FIONBIO, &off);
    if (pending != 0) {
        closeSocket();
        errno = pending;
        return -1;
    }
    return _socketHandle;
}
