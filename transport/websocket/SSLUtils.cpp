/*
 * Turns the SSL_get_error code of a failed read or write into a log line; codes without their own
 * text appear as numbers, and SSL_ERROR_WANT_CONNECT logs nothing.
 */
#include "transport/websocket/SSLUtils.h"

#include "common/Logger.h"

#include <openssl/ssl.h>

void SSLUtils::printError(int code)
{
    switch (code) {
    case SSL_ERROR_ZERO_RETURN:
        VESK_LOG_INFO("the connection was cleanly shut down with a close_notify alert\n");
        break;
    case SSL_ERROR_WANT_CONNECT:
        break;
    case SSL_ERROR_SSL:
        VESK_LOG_INFO("A failure in the SSL library occurred, usually a protocol error\n");
        break;
    default:
        VESK_LOG_INFO("SSL_get_error=[%d]\n", code);
    }
}
