#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMQUEUETOKENSHANDLER_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMQUEUETOKENSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/social_media/telegramQueueTokens". Not built yet: answers an empty reply.
class TelegramQueueTokensHandler : public InterfaceHttp {
public:
    explicit TelegramQueueTokensHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
