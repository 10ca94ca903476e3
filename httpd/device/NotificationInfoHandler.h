#ifndef VESK_HTTPD_DEVICE_NOTIFICATIONINFOHANDLER_H
#define VESK_HTTPD_DEVICE_NOTIFICATIONINFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/notification": takes the newest pending notification,
// so the portal shows each one once.
class NotificationInfoHandler : public InterfaceHttp {
public:
    explicit NotificationInfoHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
