/*
 * Cuts a URL from left to right: surrounding blanks, scheme, authority up to the next slash, then
 * the path, from which fragment and query are taken off. The authority is split last into host and
 * port. A refused port is reported through valid, with the host emptied.
 */
#include "common/UrlParts.h"

#include <cctype>

namespace {

// 1 to 65535 in decimal digits only, else 0.
int portNumber(const std::string& text)
{
    // The limit of five digits keeps the value within int, so std::stoi cannot throw; 99999 still
    // gets this far and fails the range test below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int number = std::stoi(text);
    return number <= 65535 ? number : 0;
}

} // namespace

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
        // With "://" included, "http" cannot match the start of an "https" URL. When no scheme
        // matches, scheme stays empty, prefix stays 0 and the port defaults to 80.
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
    // The fragment goes before the query is looked for, since a "?" behind "#" belongs to the
    // fragment: "/a#b?c" gives path "/a" and no query.
    size_t hash = parts.path.find('#');
    if (hash != std::string::npos)
        parts.path.erase(hash);

    size_t question = parts.path.find('?');
    if (question != std::string::npos) {
        parts.query = parts.path.substr(question + 1);
        parts.path.erase(question);
    }

    // What follows the host: empty or ":" and the port.
    std::string rest;
    if (!authority.empty() && authority[0] == '[') {
        // The colons of an IPv6 literal are the address's own. Without its
        // "]", rest is the whole authority (npos + 1 is 0): no port, refused.
        const size_t close = authority.find(']');
        parts.host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
    } else {
        size_t colon = authority.find(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            rest = authority.substr(colon);
    }
    for (char& c : parts.host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    parts.port = defaultPort;
    if (!rest.empty() && rest != ":") {
        // ":8080" gives 8080, while the "x" left over from "[::1]x" gives 0 and is refused.
        parts.port = rest[0] == ':' ? portNumber(rest.substr(1)) : 0;
        if (parts.port == 0) {
            parts.valid = false;
            parts.host.clear();
        }
    }
    return parts;
}
