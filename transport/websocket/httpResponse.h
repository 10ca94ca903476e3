#ifndef VESK_TRANSPORT_WEBSOCKET_HTTPRESPONSE_H
#define VESK_TRANSPORT_WEBSOCKET_HTTPRESPONSE_H

#include "transport/websocket/httpBody.h"
#include "transport/websocket/httpHeader.h"

// An HTTP/1.1 response.
class httpResponse : public httpHeader, public httpBody {
public:
    // Parses head and body of a message text; -1, and nothing else changed,
    // when it has no empty line.
    int parse(const std::string& message);
    const std::string& getHead() const { return _head; }
    const std::string& getBody() const { return _body; }

    // A 200 status line whatever the status code; Content-Length when the
    // body is not empty.
    std::string toString() override;
    std::string startLine() override;
    void parseStartLine(const std::string& line) override;

private:
    std::string _head;
    std::string _body;
    std::string _raw;
};

#endif
