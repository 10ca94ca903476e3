#include "common/UrlParts.h"

#include <cctype>
#include <sstream>

UrlParts UrlParts::parse(const std::string& url)
{
    UrlParts parts;
    const char* blanks = " \t\n\r";
    size_t first = url.find_first_not_of(blanks);
    std::string text = first == std::string::npos
        ? std::string()
        : url.substr(first, url.find_last_not_of(blanks) - first + 1);

    size_t prefix = 0;
    for (const char* scheme : { "https", "http", "wss", "ws" }) {
        std::string candidate = std::string(scheme) + "://";
        if (text.compare(0, candidate.size(), candidate) == 0) {
            parts.scheme = scheme;
            prefix = candidate.size();
            break;
        }
    }
    int defaultPort = (parts.scheme == "https" || parts.scheme == "wss") ? 443 : 80;

    size_t slash = text.find('/', prefix + 1);
    std::string authority
        = text.substr(prefix, slash == std::string::npos ? std::string::npos : slash - prefix);
    parts.path = slash == std::string::npos ? "/" : text.substr(slash);
    size_t hash = parts.path.find('#');
    if (hash != std::string::npos)
        parts.path.erase(hash);

    std::string portText;
    size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        portText = authority.substr(colon + 1);
        parts.host = authority.substr(0, colon);
    } else {
        parts.host = authority;
    }
    for (char& c : parts.host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    size_t question = parts.path.find('?');
    if (question != std::string::npos) {
        parts.query = parts.path.substr(question + 1);
        parts.path.erase(question);
    }

    if (portText.empty()) {
        parts.port = defaultPort;
    } else {
        unsigned short number = 0;
        std::istringstream(portText) >> number;
        parts.port = number;
    }
    return parts;
}
