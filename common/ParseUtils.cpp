/*
 * Picks a quoted key and the value behind it out of a text by scanning, without a full parser.
 * Each reader resets its results, takes the key through nextQuoted and goes on from the position
 * behind it.
 */
#include "common/ParseUtils.h"

#include <cctype>
#include <climits>

namespace {

// The text between the next two double quotes from pos; pos moves behind
// the closing one.
bool nextQuoted(const std::string& text, size_t& pos, std::string& out)
{
    // When a quote is missing, pos and out keep their values.
    size_t open = text.find('"', pos);
    if (open == std::string::npos)
        return false;
    size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    out = text.substr(open + 1, close - open - 1);
    pos = close + 1;
    return true;
}

} // namespace

bool ParseUtils::parseStringPair(const std::string& text, std::string& key, std::string& value)
{
    key.clear();
    value.clear();
    size_t pos = 0;
    if (!nextQuoted(text, pos, key))
        return false;
    // The result is ignored on purpose of the contract: a key without a quoted value still
    // succeeds, with an empty value.
    nextQuoted(text, pos, value);
    return true;
}

bool ParseUtils::parseIntPair(const std::string& text, std::string& key, int& value)
{
    key.clear();
    value = 0;
    size_t pos = 0;
    if (!nextQuoted(text, pos, key))
        return false;
    while (pos < text.size() && !std::isdigit(static_cast<unsigned char>(text[pos])))
        ++pos;
    // Only a minus directly before the first digit counts. Without digits the value stays 0.
    bool negative = pos > 0 && pos < text.size() && text[pos - 1] == '-';
    long long number = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Adding stops once INT_MAX is passed, so number cannot overflow: 99999999999 stops at
        // 9999999999 and is then clamped to INT_MAX.
        if (number <= INT_MAX)
            number = number * 10 + (text[pos] - '0');
        ++pos;
    }
    if (negative)
        number = -number;
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return true;
}

bool ParseUtils::parseBoolPair(const std::string& text, std::string& key, bool& flag)
{
    key.clear();
    flag = false;
    size_t pos = 0;
    if (!nextQuoted(text, pos, key))
        return false;
    // Starts behind the key, so a key named "true" does not set the flag.
    std::string rest = text.substr(pos);
    flag = rest.find("true") != std::string::npos || rest.find("TRUE") != std::string::npos;
    return true;
}
