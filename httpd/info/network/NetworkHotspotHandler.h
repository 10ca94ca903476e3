/*
 * Both directions of the hotspot settings share one client pointer, and nothing is cached, so each
 * GET reads the store again.
 */
#ifndef VESK_HTTPD_INFO_NETWORK_NETWORKHOTSPOTHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_NETWORKHOTSPOTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/info/network/hotspot": the hotspot's name and passphrase.
class NetworkHotspotHandler : public InterfaceHttp {
public:
    explicit NetworkHotspotHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not owned; it is dereferenced without a null check, so the constructor needs a valid client.
    DbusManagerClient* _client;
};

#endif
