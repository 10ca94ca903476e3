/*
 * Declares the history handler, which reads through a client it is given and does not own.
 */
#ifndef VESK_HTTPD_DEVICE_HISTORYINFOHANDLER_H
#define VESK_HTTPD_DEVICE_HISTORYINFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/history": the stored notification history as it is.
class HistoryInfoHandler : public InterfaceHttp {
public:
    explicit HistoryInfoHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Must be non-null and outlive the handler: a GET uses it unchecked.
    DbusManagerClient* _client;
};

#endif
