#ifndef VESK_HTTPD_APIROUTES_H
#define VESK_HTTPD_APIROUTES_H

#include "httpd/InterfaceHttp.h"

#include <memory>
#include <string>

class DbusManagerClient;

struct ApiRoute {
    const char* path;
    bool tokenRequired;
    std::unique_ptr<InterfaceHttp> (*create)(DbusManagerClient* client);
};

// The table of the API's paths.
class ApiRoutes {
public:
    // The route of exactly this path (case included, no trailing "/"), or null.
    static const ApiRoute* find(const std::string& path);
    static const ApiRoute* begin();
    static const ApiRoute* end();
};

#endif
