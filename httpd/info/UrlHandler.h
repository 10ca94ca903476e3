/*
 * Declares a handler that looks up an address on each GET through its client pointer, and holds no
 * copy of it.
 */
#ifndef VESK_HTTPD_INFO_URLHANDLER_H
#define VESK_HTTPD_INFO_URLHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/url": the cloud's default address as {"Url"}.
class UrlHandler : public InterfaceHttp {
public:
    explicit UrlHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
