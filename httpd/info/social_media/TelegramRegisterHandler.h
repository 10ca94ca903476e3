/*
 * A write-only endpoint: GET returns 0 with the reply untouched, and POST reports its result in a
 * return-code record.
 */
#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMREGISTERHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMREGISTERHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/social_media/telegramRegister": queues a Telegram user for
// the Telegram bridge.
class TelegramRegisterHandler : public InterfaceHttp {
public:
    explicit TelegramRegisterHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not owned; it is handed on to TelegramRegistrar, which finds the store and raises the signal
    // through it.
    DbusManagerClient* _client;
};

#endif
