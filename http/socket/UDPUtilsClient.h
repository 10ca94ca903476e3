/*
 * Declares the datagram socket whose open() prepares a remote address for sendTo().
 */
#ifndef VESK_HTTP_SOCKET_UDPUTILSCLIENT_H
#define VESK_HTTP_SOCKET_UDPUTILSCLIENT_H

#include "http/socket/socketUtils.h"

class UDPUtilsClient : public socketUtils {
public:
    ~UDPUtilsClient() override;
    int open() override;
};

#endif
