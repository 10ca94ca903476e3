#ifndef VESK_TRANSPORT_WEBSOCKET_HTTPREQUEST_H
#define VESK_TRANSPORT_WEBSOCKET_HTTPREQUEST_H

#include "transport/websocket/httpBody.h"
#include "transport/websocket/httpHeader.h"

// An HTTP/1.1 request.
class httpRequest : public httpHeader, public httpBody {
public:
    struct Upgrade { };

    httpRequest() = default;
    // An upgrade request: Connection "Upgrade", Upgrade "websocket".
    explicit httpRequest(Upgrade);
    // Parses a whole message text.
    explicit httpRequest(const std::string& message);

    // Head and body of a message text; -1 when it has no empty line.
    int parse(const std::string& message);
    const std::string& getHead() const { return _head; }
    const std::string& getBody() const { return _body; }

    // Head and body; a POST carries Content-Length, even for an empty body.
    std::string toString() override;
    std::string startLine() override;
    void parseStartLine(const std::string& line) override;

private:
    std::string _head;
    std::string _body;
    std::string _raw;
};

#endif
