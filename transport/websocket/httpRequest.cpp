/*
 * Builds and takes apart the text of an HTTP request, with the start line and fields from
 * httpHeader and the body from httpBody. toString sets a POST's Content-Length before building the
 * head, which would otherwise lack it. In the other direction parse only cuts the message at its
 * first empty line; the message constructor then has httpHeader read the head, which calls back
 * parseStartLine.
 */
#include "transport/websocket/httpRequest.h"

#include "common/GeneralUtils.h"

#include <vector>

httpRequest::httpRequest(Upgrade)
{
    setConnection(2);
    setUpgrade("websocket");
}

httpRequest::httpRequest(const std::string& message)
{
    if (parse(message) == 0)
        httpHeader::parse(_head);
}

int httpRequest::parse(const std::string& message)
{
    _raw = message;
    size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos)
        return -1;
    _head = message.substr(0, end);
    _body = message.substr(end + 4);
    return 0;
}

std::string httpRequest::toString()
{
    _body = httpBody::toString();
    if (_method == "POST") {
        std::string length;
        GeneralUtils::ulongToString(_body.size(), length);
        setContentLength(length);
    }
    _head = httpHeader::toString();
    return _head + _body;
}

std::string httpRequest::startLine()
{
    return _method + " " + _uri + " " + versionText();
}

void httpRequest::parseStartLine(const std::string& line)
{
    // Reset before the checks: a malformed line leaves method and version empty and the path "/".
    _method.clear();
    _uri = "/";
    _version.clear();
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    std::vector<std::string> parts;
    GeneralUtils::split(GeneralUtils::normalizeSpaces(buffer.data()), " ", parts);
    if (parts.size() < 3)
        return;
    size_t marker = parts[2].find("HTTP/");
    if (marker == std::string::npos)
        return;
    _method = parts[0];
    _uri = parts[1];
    _version = parts[2].substr(marker + 5);
}
