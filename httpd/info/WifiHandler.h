#ifndef VESK_HTTPD_INFO_WIFIHANDLER_H
#define VESK_HTTPD_INFO_WIFIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/wifi": the JSON array of scanned network names, or
// ["NotFound" ] before any scan.
class WifiHandler : public InterfaceHttp {
public:
    explicit WifiHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
