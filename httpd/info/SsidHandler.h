#ifndef VESK_HTTPD_INFO_SSIDHANDLER_H
#define VESK_HTTPD_INFO_SSIDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/ssid" {"WifiSsid", "Wifipass"}: the Wi-Fi pair to join,
// then signal 1 for the network manager.
class SsidHandler : public InterfaceHttp {
public:
    explicit SsidHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
