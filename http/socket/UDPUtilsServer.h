/*
 * Declares the datagram socket whose open() binds the local address for receiving.
 */
#ifndef VESK_HTTP_SOCKET_UDPUTILSSERVER_H
#define VESK_HTTP_SOCKET_UDPUTILSSERVER_H

#include "http/socket/socketUtils.h"

class UDPUtilsServer : public socketUtils {
public:
    ~UDPUtilsServer() override;
    int open() override;
};

#endif
