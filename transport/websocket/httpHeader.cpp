/*
 * Holds, writes and reads the head of an HTTP message, leaving the start line to the derived
 * class. Setters fill the field map, from which toString writes the head after asking startLine
 * for its first line. In the other direction parseLines refills the map and passes the start line
 * to parseStartLine.
 */
#include "transport/websocket/httpHeader.h"

#include "common/GeneralUtils.h"

#include <vector>

namespace {

std::string normalized(const std::string& text)
{
    // Works on a zero-terminated copy, so the caller's string is left alone whatever
    // normalizeSpaces does to its buffer.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return GeneralUtils::normalizeSpaces(buffer.data());
}

} // namespace

void httpHeader::setTyped(std::string& slot, const char* name, const std::string& value)
{
    // The slot takes an empty value but the map does not, so a field set earlier still goes out.
    slot = value;
    if (!value.empty())
        _fields[name] = value;
}

void httpHeader::setMethod(int index)
{
    static const char* const names[]
        = { "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE" };
    _method = index >= 1 && index <= 7 ? names[index] : names[0];
}

void httpHeader::setConnection(int kind)
{
    static const char* const kinds[] = { "keep-alive", "close", "Upgrade" };
    setTyped(_connection, "Connection", kind >= 0 && kind <= 2 ? kinds[kind] : "");
}

void httpHeader::setAccept(int kind)
{
    static const char* const kinds[] = { "text/html,", "application/xml,", "application/xhtml+xml,",
        "text/html,application/xhtml+xml,application/xml" };
    std::string list = kind >= 0 && kind <= 3 ? kinds[kind] : "";
    if (!list.empty() && list.back() == ',')
        list.pop_back();
    if (!list.empty())
        list += ";q=0.9,*/*;q=0.8";
    setTyped(_accept, "Accept", list);
}

void httpHeader::getField(const std::string& name, std::string& out) const
{
    // Names sharing a prefix stand together in the map, starting at lower_bound: "Content" finds
    // "Content-Length" before "Content-Type".
    for (auto it = _fields.lower_bound(name); it != _fields.end(); ++it)
        if (it->first.compare(0, name.size(), name) == 0) {
            out = it->second;
            return;
        }
}

std::string httpHeader::versionText() const
{
    return "HTTP/" + (_version.empty() ? std::string("1.1") : _version);
}

std::string httpHeader::toString()
{
    std::string text = startLine() + "\r\n";
    auto group = [&](auto&& wanted) {
        for (const auto& [name, value] : _fields)
            if (wanted(name))
                text += name + ": " + value + "\r\n";
    };
    auto has = [](const std::string& name, const char* part) { return name.find(part) != std::string::npos; };
    // The three tests exclude each other and cover every name, so each field is written once. They
    // look for a part of the name: "Proxy-Connection" goes with the Connection fields.
    group([&](const std::string& name) { return has(name, "Host"); });
    group([&](const std::string& name) { return !has(name, "Host") && has(name, "Connection"); });
    group([&](const std::string& name) { return !has(name, "Host") && !has(name, "Connection"); });
    return text + "\r\n";
}

void httpHeader::parse(const std::string& head)
{
    parseLines(head, true);
}

void httpHeader::parseFields(const std::string& text)
{
    parseLines(text, false);
}

void httpHeader::parseLines(const std::string& text, bool withStartLine)
{
    // The typed slots are not cleared, so parsed values are to be read through getField or
    // fields().
    _fields.clear();
    bool startSeen = false;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last line without LF is still read; begin then passes the end and stops the loop.
        if (end == std::string::npos)
            end = text.size();
        // Only the LF is cut off: a CR before it stays on the line, and so in _startLine.
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // The first colon divides, so "Host: a:8080" keeps its port in the value. A repeated name
        // keeps the last value.
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = normalized(line.substr(0, colon));
            std::string value = normalized(line.substr(colon + 1));
            _fields[name] = value;
            if (withStartLine && name == "Content-Length")
                _contentLength = value;
        } else if (withStartLine && !startSeen) {
            startSeen = true;
            _startLine = line;
            parseStartLine(line);
        }
    }
}
