#ifndef VESK_HTTP_SOCKET_TCPUTILSSERVER_H
#define VESK_HTTP_SOCKET_TCPUTILSSERVER_H

#include "http/socket/socketUtils.h"

class TCPUtilsServer : public socketUtils {
public:
    ~TCPUtilsServer() override;
    int open() override;
    TCPUtilsServer();

    // Binds the local socket address and listens (backlog 10); 0 or -1.
    int bindAndListen();
    // Accepts a client into the remote socket address; its descriptor or -1.
    int acceptClient();
};

#endif
