#ifndef VESK_HTTPD_INFO_M2MSENSORHANDLER_H
#define VESK_HTTPD_INFO_M2MSENSORHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/m2m/sensor" {"md5M2M"}: the device information, base64, for a
// caller that knows the network fingerprint; anything else gets an empty reply.
class M2MSensorHandler : public InterfaceHttp {
public:
    explicit M2MSensorHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
