#ifndef VESK_COMMON_URLPARTS_H
#define VESK_COMMON_URLPARTS_H

#include <string>
#include <tuple>

// A URL split into scheme, host, port, path and query.
class UrlParts {
public:
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    std::string query;

    // All five members at once: std::tie(scheme, host, port, path, query).
    std::tuple<std::string&, std::string&, int&, std::string&, std::string&> tie()
    {
        return std::tie(scheme, host, port, path, query);
    }

    // Schemes https, http, wss and ws; the port defaults to 443 for https
    // and wss, else 80; the path to "/". The host comes back lower-cased,
    // the fragment is dropped.
    static UrlParts parse(const std::string& url);
};

#endif
