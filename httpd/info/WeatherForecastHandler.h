/*
 * Declares a handler that serves stored weather data on GET and fetches none itself; its POST has
 * no effect.
 */
#ifndef VESK_HTTPD_INFO_WEATHERFORECASTHANDLER_H
#define VESK_HTTPD_INFO_WEATHERFORECASTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/weatherForecast": the forecast the Telegram bridge stored,
// or "[]".
class WeatherForecastHandler : public InterfaceHttp {
public:
    explicit WeatherForecastHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Only borrowed: the constructor copies the pointer, and nothing here frees it.
    DbusManagerClient* _client;
};

#endif
