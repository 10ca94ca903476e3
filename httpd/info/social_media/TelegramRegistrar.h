#ifndef VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMREGISTRAR_H
#define VESK_HTTPD_INFO_SOCIAL_MEDIA_TELEGRAMREGISTRAR_H

#include <string>

class DbusManagerClient;

// Queues a Telegram user for the Telegram bridge: the request text goes to
// item 501, item 500 is switched on and signal 1101 raised. A user already
// registered or pending is not queued again.
class TelegramRegistrar {
public:
    enum Outcome {
        Queued,
        AlreadyRegistered, // in the registered list (item 505)
        AlreadyPending, // in the pending list (item 506)
        NotStored, // the service refused the request text; nothing changed
    };

    static Outcome registerUser(
        DbusManagerClient* client, const std::string& userId, const std::string& request);
};

#endif
