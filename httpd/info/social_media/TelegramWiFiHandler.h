#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMWIFIHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMWIFIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/social_media/telegramWiFi": the station's Wi-Fi pair and a
// Telegram registration in one request.
class TelegramWiFiHandler : public InterfaceHttp {
public:
    explicit TelegramWiFiHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
