/*
 * Declares a handler that reports flags on GET; the client pointer is its only field, so no flag
 * is cached between requests.
 */
#ifndef VESK_HTTPD_INFO_FEATURESUPPORTHANDLER_H
#define VESK_HTTPD_INFO_FEATURESUPPORTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/featureSupport": the device's feature switches.
class FeatureSupportHandler : public InterfaceHttp {
public:
    explicit FeatureSupportHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
