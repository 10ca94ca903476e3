/*
 * Cuts an HTTP response at its first empty line into head and body, and builds one from fields and
 * content. Unlike the request's, this parse also reads the fields and hands the body to httpBody,
 * so a later toString writes that body again. The status code is taken from the second word of the
 * start line.
 */
#include "transport/websocket/httpResponse.h"

#include "common/GeneralUtils.h"

#include <vector>

int httpResponse::parse(const std::string& message)
{
    _raw = message;
    size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos)
        return -1;
    // Two of the four separator bytes stay, so the last field line keeps its CR LF.
    _head = message.substr(0, end + 2);
    if (!_head.empty())
        httpHeader::parse(_head);
    _body = message.substr(end + 4);
    setContent(_body);
    return 0;
}

std::string httpResponse::toString()
{
    _body = httpBody::toString();
    if (!_body.empty()) {
        std::string length;
        GeneralUtils::ulongToString(_body.size(), length);
        setContentLength(length);
    }
    _head = httpHeader::toString();
    return _head + _body;
}

std::string httpResponse::startLine()
{
    return versionText() + " 200 OK";
}

void httpResponse::parseStartLine(const std::string& line)
{
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    std::vector<std::string> parts;
    GeneralUtils::split(GeneralUtils::normalizeSpaces(buffer.data()), " ", parts);
    size_t marker = parts.empty() ? std::string::npos : parts[0].find("HTTP/");
    if (marker == std::string::npos)
        return;
    _version = parts[0].substr(marker + 5);
    _statusCode = parts.size() > 1 ? parts[1] : std::string();
}
