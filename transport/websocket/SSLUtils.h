#ifndef VESK_TRANSPORT_WEBSOCKET_SSLUTILS_H
#define VESK_TRANSPORT_WEBSOCKET_SSLUTILS_H

class SSLUtils {
public:
    virtual ~SSLUtils() = default;
    // Logs the meaning of an SSL_get_error code.
    static void printError(int code);
};

#endif
