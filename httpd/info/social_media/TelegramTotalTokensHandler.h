/*
 * The registered-user counterpart of TelegramQueueTokensHandler, with the same reply format. It
 * only reads: POST ignores its body and returns 0.
 */
#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMTOTALTOKENSHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMTOTALTOKENSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/social_media/telegramTotalTokens": the registered Telegram users.
class TelegramTotalTokensHandler : public InterfaceHttp {
public:
    explicit TelegramTotalTokensHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // Not owned; the handler has no destructor and does not free it.
    DbusManagerClient* _client;
};

#endif
