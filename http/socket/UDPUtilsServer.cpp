/*
 * Opens a datagram socket bound to the local address and port, ready for receiveDatagram(). There
 * is no listen or accept step: a received datagram sets the remote end that sendTo() then answers.
 */
#include "http/socket/UDPUtilsServer.h"

#include <sys/socket.h>

#include <cstdio>

UDPUtilsServer::~UDPUtilsServer() = default;

int UDPUtilsServer::open()
{
    createSocket(SOCK_DGRAM);
    if (_socketHandle < 0) {
        std::printf("%s %d: socket failed \n", __FILE__, __LINE__);
        return -1;
    }
    if (setLocalAddress() < 0) {
        std::printf("%s %d: initSocketAddress()\n", __FILE__, __LINE__);
        return -1;
    }
    if (::bind(_socketHandle, reinterpret_cast<const sockaddr*>(&_localSockaddr), sizeof(_localSockaddr))
        < 0) {
        std::printf("%s %d: Failed bind()\n", __FILE__, __LINE__);
        return -1;
    }
    return _socketHandle;
}
