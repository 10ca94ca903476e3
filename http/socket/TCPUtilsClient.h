#ifndef VESK_HTTP_SOCKET_TCPUTILSCLIENT_H
#define VESK_HTTP_SOCKET_TCPUTILSCLIENT_H

#include "http/socket/socketUtils.h"

class TCPUtilsClient : public socketUtils {
public:
    ~TCPUtilsClient() override;
    int open() override;
    // As open(), but gives up at once, closing the socket, when wakeFd
    // becomes readable while the connection is being made.
    int open(int wakeFd);
    int getLastError() const { return _lastError; }

private:
    int _lastError = 0;
};

#endif
