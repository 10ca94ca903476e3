#ifndef VESK_SOCIALMEDIA_BRIDGEHTTPCLIENT_H
#define VESK_SOCIALMEDIA_BRIDGEHTTPCLIENT_H

#include <map>
#include <string>

// One HTTP(S) exchange with the bridge service, made with Boost.Beast (and
// Boost.Asio's TLS): the only place that includes their headers. The
// server's certificate is checked against the system's trust store, with its
// host name or address. A reply is bounded the same way over either scheme.
class BridgeHttpClient {
public:
    // A larger reply counts as one that could not be read.
    static constexpr size_t kMaxReplyBytes = 1 << 20;

    struct Exchange {
        std::string method;
        std::string base; // scheme, host and port (an IPv6 address in brackets)
        std::string path; // request URI
        std::string body; // sent for "POST" as "application/json"
        std::map<std::string, std::string> headers;
        // The whole exchange ends within it, counted from its start.
        long timeoutMillis = 60000;
    };

    // True when a whole reply came (status and body set); false with a
    // description in error for any failure: no connection, time-out, a URL
    // that does not parse, a header value with a control character, a path
    // with a blank or one, a reply head, chunk or body that is not readable
    // or too large (it is not received further).
    static bool send(const Exchange& exchange, int& status, std::string& body, std::string& error);

    // Ends the exchange in flight and refuses every later one; for the
    // daemon's stop.
    static void cancelAll();
};

#endif
