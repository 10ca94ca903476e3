/*
 * A read-only endpoint over the pending list; the registered list has its own handler,
 * TelegramTotalTokensHandler. POST does nothing and returns 0.
 */
#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMQUEUETOKENSHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMQUEUETOKENSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/social_media/telegramQueueTokens": the Telegram users whose
// registration is pending.
class TelegramQueueTokensHandler : public InterfaceHttp {
public:
    explicit TelegramQueueTokensHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // Not owned, and used by each GET, so the client must outlive the handler.
    DbusManagerClient* _client;
};

#endif
