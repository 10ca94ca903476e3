/*
 * Opens a datagram socket that may send to a broadcast address.
 */
#include "http/socket/broadCastUtilsClient.h"

#include "common/Logger.h"

#include <sys/socket.h>

broadCastUtilsClient::~broadCastUtilsClient() = default;

int broadCastUtilsClient::open()
{
    createSocket(SOCK_DGRAM);
    if (_socketHandle < 0) {
        VESK_LOG_ERROR("socket() failed \n");
        return -1;
    }
    // Without this option sendto() to a broadcast address fails with EACCES. A failure here is
    // logged and open() goes on.
    int on = 1;
    if (::setsockopt(_socketHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0)
        VESK_LOG_ERROR("setsockopt() failed\n");
    if (setRemoteSockaddr() < 0) {
        VESK_LOG_ERROR("setRemoteSockaddr() \n");
        return -1;
    }
    return _socketHandle;
}
