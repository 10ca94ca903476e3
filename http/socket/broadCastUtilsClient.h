/*
 * Declares the datagram socket whose open() asks for permission to broadcast.
 */
#ifndef VESK_HTTP_SOCKET_BROADCASTUTILSCLIENT_H
#define VESK_HTTP_SOCKET_BROADCASTUTILSCLIENT_H

#include "http/socket/socketUtils.h"

class broadCastUtilsClient : public socketUtils {
public:
    ~broadCastUtilsClient() override;
    int open() override;
};

#endif
