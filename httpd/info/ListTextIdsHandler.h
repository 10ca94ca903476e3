#ifndef VESK_HTTPD_INFO_LISTTEXTIDSHANDLER_H
#define VESK_HTTPD_INFO_LISTTEXTIDSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/listTextIds": the portal's text table of the current
// language, base64 in {"textIds":...}; English when that language has none.
class ListTextIdsHandler : public InterfaceHttp {
public:
    explicit ListTextIdsHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
