/*
 * A write-only endpoint: GET returns 0 without a reply, and POST does not fill its reply either,
 * whatever the outcome.
 */
#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMUNREGISTERHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMUNREGISTERHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/social_media/telegramUnregister": queues the removal of a
// Telegram user.
class TelegramUnregisterHandler : public InterfaceHttp {
public:
    explicit TelegramUnregisterHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not owned; it gives access to the store and also raises the signal.
    DbusManagerClient* _client;
};

#endif
