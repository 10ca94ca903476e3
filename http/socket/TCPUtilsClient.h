#ifndef VESK_HTTP_SOCKET_TCPUTILSCLIENT_H
#define VESK_HTTP_SOCKET_TCPUTILSCLIENT_H

#include "http/socket/socketUtils.h"

class TCPUtilsClient : public socketUtils {
public:
    ~TCPUtilsClient() override;
    int open() override;
    int getLastError() const { return _lastError; }

private:
    int _lastError = 0;
};

#endif
