#ifndef VESK_HTTPD_INFO_TIMEZONEHANDLER_H
#define VESK_HTTPD_INFO_TIMEZONEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/info/timezone": the hub's time zone as a display label
// ("UTC +07:00") and whether the cloud sets it.
class TimezoneHandler : public InterfaceHttp {
public:
    explicit TimezoneHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
