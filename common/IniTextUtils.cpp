/*
 * Finds and changes single lines of INI text directly in the string, leaving the other lines as
 * they are. Both methods locate the section's header first and search for the key from there.
 */
#include "common/IniTextUtils.h"

namespace {

// The header only counts at the start of a line, so a value holding the
// same text (a passphrase "x[S]") is never taken for it.
size_t findHeader(const std::string& text, const std::string& header)
{
    size_t pos = text.find(header);
    while (pos != std::string::npos && pos != 0 && text[pos - 1] != '\n')
        pos = text.find(header, pos + 1);
    return pos;
}

} // namespace

// With "[S]" missing, the text first gets "[S]\n\n" in front; the key line then goes in right
// behind the header, giving "[S]\nkey=value\n\n" before the old text. A refused call leaves the
// text unchanged.
bool IniTextUtils::setValue(
    std::string& text, const std::string& section, const std::string& key, const std::string& value)
{
    if (section.empty() || key.empty() || value.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string header = "[" + section + "]";
    size_t headerPos = findHeader(text, header);
    size_t keyPos = std::string::npos;
    if (headerPos == std::string::npos) {
        text.insert(0, header + "\n\n");
        headerPos = 0;
    } else {
        // The leading line feed ties the key to the start of a line, so "rate=" does not match
        // inside "bitrate=".
        keyPos = text.find("\n" + key + "=", headerPos);
    }
    if (keyPos == std::string::npos) {
        size_t lineStart = headerPos + header.size();
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        // The replaced range runs from the closing bracket to the end of the header's line, and
        // the line feed after it stays.
        text.replace(lineStart, lineEnd - lineStart, "\n" + key + "=" + value);
    } else {
        size_t lineStart = keyPos + 1;
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        text.replace(lineStart, lineEnd - lineStart, key + "=" + value);
    }
    return true;
}

bool IniTextUtils::getValue(
    const std::string& text, const std::string& section, const std::string& key, std::string& value)
{
    // Cleared first, so a false result comes with an empty value.
    value.clear();
    size_t headerPos = findHeader(text, "[" + section + "]");
    if (headerPos == std::string::npos)
        return false;
    std::string marker = "\n" + key + "=";
    size_t keyPos = text.find(marker, headerPos);
    if (keyPos == std::string::npos)
        return false;
    size_t start = keyPos + marker.size();
    size_t end = text.find('\n', start);
    value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}
