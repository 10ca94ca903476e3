/*
 * Compares, tests and cuts strings, keeping no state between calls. Matching goes through the
 * POSIX regex library, with the pattern compiled afresh on every call. Letter and digit tests use
 * fixed ASCII ranges, so the process locale does not change them. Counting and replacing are
 * handed on to GeneralUtils.
 */
#include "common/RegexUtils.h"

#include "common/GeneralUtils.h"

#include <regex.h>

#include <algorithm>

namespace {

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool RegexUtils::isMatch(const std::string& text, const std::string& pattern)
{
    regex_t regex;
    if (regcomp(&regex, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    bool matched = regexec(&regex, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&regex);
    return matched;
}

bool RegexUtils::equalsIgnoreCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return lowerAscii(x) == lowerAscii(y);
    });
}

int RegexUtils::countChar(const std::string& text, char c)
{
    return GeneralUtils::countChar(text, c);
}

bool RegexUtils::isAlphanumeric(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiAlnum(static_cast<unsigned char>(c));
    });
}

std::string RegexUtils::lastChars(const std::string& text, int n)
{
    if (n <= 0)
        return std::string();
    if (static_cast<size_t>(n) >= text.size())
        return text;
    return text.substr(text.size() - n);
}

bool RegexUtils::removeLast(std::string& text, int n)
{
    if (text.empty() || n < 0)
        return false;
    // Catching n at or beyond the length here keeps size() - n below from wrapping round.
    if (static_cast<size_t>(n) >= text.size())
        text.clear();
    else
        text.erase(text.size() - n);
    return true;
}

void RegexUtils::replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    GeneralUtils::replaceAll(text, from, to);
}

bool RegexUtils::extractDelimited(const std::string& text, char delimiter, std::vector<std::string>& list)
{
    list.clear();
    size_t open = text.find(delimiter);
    while (open != std::string::npos) {
        size_t close = text.find(delimiter, open + 1);
        if (close == std::string::npos)
            break;
        list.push_back(text.substr(open + 1, close - open - 1));
        // The search resumes behind the closing delimiter, so that one never opens the next field:
        // "a,b,c,d," split at commas gives "b" and "d", not "c".
        open = text.find(delimiter, close + 1);
    }
    return true;
}
