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
    // False when the URL was refused: an IPv6 literal without its closing
    // bracket or with something other than a port after it, or a port that
    // is not a number from 1 to 65535. Host and port are then empty and 0.
    bool valid = true;

    // All five members at once: std::tie(scheme, host, port, path, query).
    std::tuple<std::string&, std::string&, int&, std::string&, std::string&> tie()
    {
        return std::tie(scheme, host, port, path, query);
    }

    // Schemes https, http, wss and ws; the port defaults to 443 for https
    // and wss, else 80 (also after an empty ":"); the path to "/". The host
    // comes back lower-cased, an IPv6 literal ("[::1]") without its
    // brackets; the fragment is dropped.
    static UrlParts parse(const std::string& url);
};

#endif
