/*
 * Provides a listening IPv4 TCP socket and accepts clients from it. open() creates the socket,
 * fills the local address and then calls bindAndListen(), which acceptClient() depends on. The
 * listening descriptor stays with the base class, while an accepted one belongs to the caller.
 */
#include "http/socket/TCPUtilsServer.h"

#include "common/Logger.h"

#include <sys/socket.h>

#include <cstdio>

TCPUtilsServer::TCPUtilsServer()
{
    VESK_LOG_INFO("Constructor method\n");
}

TCPUtilsServer::~TCPUtilsServer()
{
    VESK_LOG_INFO("Destructor method\n");
}

int TCPUtilsServer::open()
{
    createSocket(SOCK_STREAM);
    if (_socketHandle < 0) {
        VESK_LOG_ERROR("socket()\n");
        return -1;
    }
    if (setLocalAddress() < 0) {
        std::printf("%s %d: initSocketAddress()\n", __FILE__, __LINE__);
        return -1;
    }
    // The option has to be set before bind(), which consults it: without it a restart can fail
    // while old connections sit in TIME_WAIT.
    int on = 1;
    ::setsockopt(_socketHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bindAndListen() < 0)
        return -1;
    return _socketHandle;
}

int TCPUtilsServer::bindAndListen()
{
    if (::bind(_socketHandle, reinterpret_cast<const sockaddr*>(&_localSockaddr), sizeof(_localSockaddr))
        < 0) {
        VESK_LOG_ERROR("bind()\n");
        return -1;
    }
    if (::listen(_socketHandle, 10) < 0) {
        VESK_LOG_ERROR("listen()\n");
        return -1;
    }
    return 0;
}

int TCPUtilsServer::acceptClient()
{
    socklen_t length = sizeof(_remoteSockaddr);
    int client
        = ::accept4(_socketHandle, reinterpret_cast<sockaddr*>(&_remoteSockaddr), &length, SOCK_CLOEXEC);
    if (client < 0)
        return -1;
    _remotePort = ntohs(_remoteSockaddr.sin_port);
    _peerAddress = addressToString(_remoteSockaddr.sin_addr);
    return client;
}
