/*
 * Declares the datagram socket whose open() binds the port broadcasts arrive on.
 */
#ifndef VESK_HTTP_SOCKET_BROADCASTUTILSSERVER_H
#define VESK_HTTP_SOCKET_BROADCASTUTILSSERVER_H

#include "http/socket/socketUtils.h"

class broadCastUtilsServer : public socketUtils {
public:
    ~broadCastUtilsServer() override;
    int open() override;
};

#endif
