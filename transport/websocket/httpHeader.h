#ifndef VESK_TRANSPORT_WEBSOCKET_HTTPHEADER_H
#define VESK_TRANSPORT_WEBSOCKET_HTTPHEADER_H

#include <map>
#include <string>

// The head of an HTTP/1.1 message: start line and fields. Fields are kept
// in a map ordered by name (byte-wise); the typed setters also keep their
// value in a slot of their own.
class httpHeader {
public:
    virtual ~httpHeader() = default;
    // Start line, the Host fields, the Connection fields, all others, then
    // the empty line; every line ends in CR LF.
    virtual std::string toString();
    virtual std::string startLine() = 0;
    virtual void parseStartLine(const std::string& line) = 0;

    // 1 HEAD, 2 POST, 3 PUT, 4 DELETE, 5 CONNECT, 6 OPTIONS, 7 TRACE, else GET.
    void setMethod(int index);
    void setMethod(const std::string& method) { _method = method; }
    const std::string& getMethod() const { return _method; }
    void setUri(const std::string& uri) { _uri = uri; }
    const std::string& getUri() const { return _uri; }
    void setVersion(const std::string& version) { _version = version; }
    const std::string& getVersion() const { return _version; }

    // An empty value leaves the field map as it was.
    void setHost(const std::string& value) { setTyped(_host, "Host", value); }
    const std::string& getHost() const { return _host; }
    // 0 "keep-alive", 1 "close", 2 "Upgrade", else empty.
    void setConnection(int kind);
    const std::string& getConnection() const { return _connection; }
    void setReferer(const std::string& value) { setTyped(_referer, "Referer", value); }
    const std::string& getReferer() const { return _referer; }
    // 0 "text/html", 1 "application/xml", 2 "application/xhtml+xml",
    // 3 all three, else empty; the quality list is appended.
    void setAccept(int kind);
    const std::string& getAccept() const { return _accept; }
    void setAcceptLanguage(const std::string& value) { setTyped(_acceptLanguage, "Accept-Language", value); }
    const std::string& getAcceptLanguage() const { return _acceptLanguage; }
    void setAcceptEncoding(const std::string& value) { setTyped(_acceptEncoding, "Accept-Encoding", value); }
    const std::string& getAcceptEncoding() const { return _acceptEncoding; }
    void setCacheControl(const std::string& value) { setTyped(_cacheControl, "Cache-Control", value); }
    const std::string& getCacheControl() const { return _cacheControl; }
    void setUserAgent(const std::string& value) { setTyped(_userAgent, "User-Agent", value); }
    const std::string& getUserAgent() const { return _userAgent; }
    void setContentLength(const std::string& value) { setTyped(_contentLength, "Content-Length", value); }
    const std::string& getContentLength() const { return _contentLength; }
    void setUpgrade(const std::string& value) { setTyped(_upgrade, "Upgrade", value); }
    const std::string& getUpgrade() const { return _upgrade; }
    void setOrigin(const std::string& value) { setTyped(_origin, "Origin", value); }
    const std::string& getOrigin() const { return _origin; }
    void setSecWebSocketKey(const std::string& value)
    {
        setTyped(_secWebSocketKey, "Sec-WebSocket-Key", value);
    }
    const std::string& getSecWebSocketKey() const { return _secWebSocketKey; }
    void setSecWebSocketProtocol(const std::string& value)
    {
        setTyped(_secWebSocketProtocol, "Sec-WebSocket-Protocol", value);
    }
    const std::string& getSecWebSocketProtocol() const { return _secWebSocketProtocol; }
    void setSecWebSocketVersion(const std::string& value)
    {
        setTyped(_secWebSocketVersion, "Sec-WebSocket-Version", value);
    }
    const std::string& getSecWebSocketVersion() const { return _secWebSocketVersion; }

    void setField(const std::string& name, const std::string& value) { _fields[name] = value; }
    // The value of the first field, in name order, whose name begins with
    // name; out is left as it was when none does.
    void getField(const std::string& name, std::string& out) const;
    const std::map<std::string, std::string>& fields() const { return _fields; }
    const std::string& getStartLineText() const { return _startLine; }
    const std::string& getStatusCode() const { return _statusCode; }

    // Reads a head line by line: "name: value" lines become fields, the
    // first other line is the start line.
    void parse(const std::string& head);
    // The same, fields only.
    void parseFields(const std::string& text);

protected:
    // The start line after "HTTP/": the version, or "HTTP/1.1" when empty.
    std::string versionText() const;
    void parseLines(const std::string& text, bool withStartLine);

    std::string _method = "GET";
    std::string _uri = "/";
    std::string _version;
    std::string _startLine;
    std::string _statusCode;

private:
    void setTyped(std::string& slot, const char* name, const std::string& value);

    std::string _host;
    std::string _connection;
    std::string _referer;
    std::string _accept;
    std::string _acceptLanguage;
    std::string _acceptEncoding;
    std::string _cacheControl;
    std::string _userAgent;
    std::string _contentLength;
    std::string _upgrade;
    std::string _origin;
    std::string _secWebSocketKey;
    std::string _secWebSocketProtocol;
    std::string _secWebSocketVersion;
    std::map<std::string, std::string> _fields;
};

#endif
