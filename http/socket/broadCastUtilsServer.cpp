#include "http/socket/broadCastUtilsServer.h"

#include "common/Logger.h"

#include <sys/socket.h>

broadCastUtilsServer::~broadCastUtilsServer() = default;

int broadCastUtilsServer::open()
{
    createSocket(SOCK_DGRAM);
    if (_socketHandle < 0) {
        VESK_LOG_ERROR("socket() failed \n");
        return -1;
    }
    if (setLocalAddress() < 0) {
        VESK_LOG_ERROR("setLocalAddress() failed\n");
        return -1;
    }
    if (::bind(_socketHandle, reinterpret_cast<const sockaddr*>(&_localSockaddr), sizeof(_localSockaddr))
        < 0) {
        VESK_LOG_ERROR("bind() failed\n");
        return -1;
    }
    return _socketHandle;
}
