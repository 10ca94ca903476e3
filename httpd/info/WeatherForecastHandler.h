#ifndef VESK_HTTPD_INFO_WEATHERFORECASTHANDLER_H
#define VESK_HTTPD_INFO_WEATHERFORECASTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/weatherForecast". Not built yet: answers an empty reply.
class WeatherForecastHandler : public InterfaceHttp {
public:
    explicit WeatherForecastHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
