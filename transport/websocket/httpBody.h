#ifndef VESK_TRANSPORT_WEBSOCKET_HTTPBODY_H
#define VESK_TRANSPORT_WEBSOCKET_HTTPBODY_H

#include <string>

// The body of an HTTP message: one text.
class httpBody {
public:
    virtual ~httpBody() = default;
    virtual std::string toString() { return _content; }
    void setContent(const std::string& content) { _content = content; }
    const std::string& getContent() const { return _content; }

protected:
    std::string _content;
};

#endif
