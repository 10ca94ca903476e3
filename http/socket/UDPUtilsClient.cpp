/*
 * Opens a datagram socket and fills the remote address. Nothing is connected, so sendTo() passes
 * that address with each datagram.
 */
#include "http/socket/UDPUtilsClient.h"

#include <sys/socket.h>

#include <cstdio>

UDPUtilsClient::~UDPUtilsClient() = default;

int UDPUtilsClient::open()
{
    createSocket(SOCK_DGRAM);
    if (_socketHandle < 0) {
        std::printf("%s %d: socket failed \n", __FILE__, __LINE__);
        return -1;
    }
    if (setRemoteSockaddr() < 0) {
        std::printf("%s %d: initSocketAddress()\n", __FILE__, __LINE__);
        return -1;
    }
    return _socketHandle;
}
