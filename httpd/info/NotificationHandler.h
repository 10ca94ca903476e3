/*
 * Declares a handler that reports two switches on GET and cannot change them: its POST returns 0
 * without reading the body.
 */
#ifndef VESK_HTTPD_INFO_NOTIFICATIONHANDLER_H
#define VESK_HTTPD_INFO_NOTIFICATIONHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/blockly/supportNotification": the e-mail and SMS switches.
class NotificationHandler : public InterfaceHttp {
public:
    explicit NotificationHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // Not deleted here; it must outlive the handler.
    DbusManagerClient* _client;
};

#endif
