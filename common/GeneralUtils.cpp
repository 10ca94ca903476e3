/*
 * Converts numbers to text and back, translates between UTF-8 and wide strings, and edits,
 * searches and splits text. Number parsing goes through isNumber first and then the C library's
 * converters, while integer formatting goes through formatInto. Most results come back through an
 * out parameter, with the return value as status; the two UTF-8 conversions throw std::range_error
 * on invalid input instead. The one piece of shared state is the flag that has randomInRange seed
 * rand() once per process.
 */
#include "common/GeneralUtils.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <strings.h>

std::atomic<bool> GeneralUtils::_isRandSeeded { false };

namespace {

// The longest 64-bit integer takes 20 characters with its sign, so 64 bytes hold the integers
// passed here. The return value is a fixed 1.
template <typename... Args> int formatInto(std::string& out, const char* format, Args... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    out = buffer;
    return 1;
}

} // namespace

int GeneralUtils::intToString(int value, std::string& out)
{
    return formatInto(out, "%d", value);
}
int GeneralUtils::uintToString(unsigned int value, std::string& out)
{
    return formatInto(out, "%u", value);
}
int GeneralUtils::longToString(long value, std::string& out)
{
    return formatInto(out, "%ld", value);
}
int GeneralUtils::ulongToString(unsigned long value, std::string& out)
{
    return formatInto(out, "%lu", value);
}

int GeneralUtils::int64ToString(int64_t value, std::string& out)
{
    // int64_t is long on some platforms and long long on others; the cast makes the argument match
    // "%lld" on both.
    return formatInto(out, "%lld", static_cast<long long>(value));
}

int GeneralUtils::uint64ToString(uint64_t value, std::string& out)
{
    return formatInto(out, "%llu", static_cast<unsigned long long>(value));
}

int GeneralUtils::floatToString(float value, std::string& out)
{
    // "%f" of a large float needs more than a small buffer.
    char buffer[64];
    // snprintf returns the length the whole text needs even when it cuts it, which gives the exact
    // size for a second pass.
    int n = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    if (n >= 0 && static_cast<size_t>(n) >= sizeof buffer) {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::snprintf(big.data(), big.size(), "%f", static_cast<double>(value));
        out = big.data();
    } else {
        out = buffer;
    }
    return 1;
}

int GeneralUtils::doubleToString(int decimals, double value, std::string& out)
{
    std::ostringstream stream;
    // A negative number of decimals counts as 0. With decimals 2, 3.14159 becomes "3.14".
    stream << std::fixed << std::setprecision(decimals < 0 ? 0 : decimals) << value;
    out = stream.str();
    return 1;
}

// Tests the characters, not the form: an optional leading sign, then digits and dots. Blanks,
// exponents and hex digits are refused, so the converters below don't see them.
bool GeneralUtils::isNumber(const std::string& text)
{
    if (text.empty())
        return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '.')
            return false;
    return true;
}

// Sets out to 0 on refused text, where stringToLong and stringToUlong leave it untouched.
// Conversion stops at a dot, so "12.7" gives 12.
bool GeneralUtils::stringToInt(const std::string& text, int& out)
{
    out = 0;
    if (!isNumber(text))
        return false;
    out = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool GeneralUtils::stringToLong(const std::string& text, long& out)
{
    if (!isNumber(text))
        return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

bool GeneralUtils::stringToUlong(const std::string& text, unsigned long& out)
{
    if (!isNumber(text))
        return false;
    out = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

bool GeneralUtils::stringToInt64(const std::string& text, int64_t& out)
{
    if (!isNumber(text))
        return false;
    int64_t before = out;
    out = static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
    return !(out == 0 && before != 0);
}

bool GeneralUtils::stringToInt64(const char* text, int64_t& out)
{
    return text && stringToInt64(std::string(text), out);
}

bool GeneralUtils::stringToDouble(const std::string& text, double& out)
{
    // sscanf must still report one value, because a lone sign or dot passes isNumber without being
    // a number.
    return isNumber(text) && std::sscanf(text.c_str(), "%lf", &out) == 1;
}

bool GeneralUtils::stringToFloat(const std::string& text, float& out)
{
    if (!isNumber(text))
        return false;
    out = static_cast<float>(std::strtod(text.c_str(), nullptr));
    return true;
}

// Takes each wchar_t as one whole code point, so surrogate halves are errors and aren't paired up.
std::string GeneralUtils::wstringToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::range_error("wstring_convert::to_bytes");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC shows the split: the top 4 bits give 0xE2, the next 6 give 0x82 and the last
            // 6 give 0xAC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The lead byte sets how many bytes follow and the smallest code point that needs that length.
// Null gives an empty string.
std::wstring GeneralUtils::utf8ToWstring(const char* text)
{
    std::wstring out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        int extra;
        uint32_t minimum;
        if (c < 0x80) {
            extra = 0;
            minimum = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            minimum = 0x80;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            minimum = 0x800;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            minimum = 0x10000;
            c &= 0x07;
        } else {
            throw std::range_error("wstring_convert::from_bytes");
        }
        for (int i = 0; i < extra; ++i, ++p) {
            // The closing zero byte isn't a continuation byte either, so a sequence cut off at the
            // end throws here before the pointer can pass the terminator.
            if ((*p & 0xC0) != 0x80)
                throw std::range_error("wstring_convert::from_bytes");
            c = (c << 6) | (*p & 0x3F);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::range_error("wstring_convert::from_bytes");
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// Keeps the low 8 bits of each character and drops the rest, so U+0141 becomes the byte 0x41. It's
// no UTF-8 conversion; wstringToUtf8 does that.
int GeneralUtils::bytesToString(const std::wstring& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t c : text)
        out += static_cast<char>(static_cast<uint32_t>(c) & 0xFF);
    return 1;
}

int GeneralUtils::bufferToString(const char* buffer, size_t len, std::string& out)
{
    // The length rules, so zero bytes inside the buffer are kept.
    if (buffer)
        out.assign(buffer, len);
    else
        out.clear();
    return 1;
}

std::string GeneralUtils::removeChar(const std::string& text, char c)
{
    std::string out;
    out.reserve(text.size());
    for (char t : text)
        if (t != c)
            out += t;
    return out;
}

std::string GeneralUtils::removeSpaces(const std::string& text)
{
    return removeChar(text, ' ');
}

int GeneralUtils::countChar(const std::string& text, char c)
{
    int count = 0;
    for (char t : text)
        if (t == c)
            ++count;
    return count;
}

void GeneralUtils::toUpper(std::string& text)
{
    // The cast matters: toupper is undefined for negative values other than EOF, which bytes above
    // 0x7F are where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void GeneralUtils::toLower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool GeneralUtils::equalsIgnoreCase(const char* a, const char* b)
{
    return a && b && ::strcasecmp(a, b) == 0;
}

bool GeneralUtils::equalsIgnoreCase(const std::string& a, const std::string& b)
{
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool GeneralUtils::contains(const char* text, const char* part)
{
    // strstr finds an empty part in any text; the test of *part makes that case false.
    return text && part && *part && std::strstr(text, part) != nullptr;
}

// Takes the rest of the line after the first place field occurs, wherever in a line that is. Tabs
// and colons are dropped throughout and blanks stay: with field "Time", "Time:\t12:30" gives
// "1230". A field without a value still returns true with out empty.
bool GeneralUtils::getFieldValue(const std::string& text, const std::string& field, std::string& out)
{
    out.clear();
    size_t pos = text.find(field);
    if (pos == std::string::npos)
        return false;
    size_t end = pos + field.size();
    // When field itself spans a newline, the end moves back to that newline and the value comes
    // out empty.
    size_t newline = text.find('\n', pos);
    if (newline != std::string::npos && newline < end)
        end = newline;
    for (size_t i = end; i < text.size() && text[i] != '\n'; ++i)
        if (text[i] != '\t' && text[i] != ':')
            out += text[i];
    return true;
}

namespace {

template <typename Text> void replaceEvery(Text& text, const Text& needle, const Text& replacement)
{
    // An empty needle matches at every position, so the loop would keep inserting and not end.
    if (needle.empty() || needle == replacement)
        return;
    size_t pos = 0;
    while ((pos = text.find(needle, pos)) != Text::npos) {
        text.replace(pos, needle.size(), replacement);
        // Searching resumes behind the inserted text, so a replacement that contains the needle,
        // such as "a" by "aa", isn't replaced again.
        pos += replacement.size();
    }
}

} // namespace

void GeneralUtils::replaceAll(std::string& text, const std::string& needle, const std::string& replacement)
{
    replaceEvery(text, needle, replacement);
}

void GeneralUtils::replaceAll(std::wstring& text, const std::wstring& needle, const std::wstring& replacement)
{
    replaceEvery(text, needle, replacement);
}

// Works in place and returns the same pointer, so text must be writable. "  a \t b " becomes "a
// b". Writing can't overtake reading, since each blank written stands for at least one whitespace
// character already read.
char* GeneralUtils::normalizeSpaces(char* text)
{
    if (!text)
        return nullptr;
    char* out = text;
    bool pendingBlank = false;
    for (const char* in = text; *in; ++in) {
        if (std::isspace(static_cast<unsigned char>(*in))) {
            // A blank is just noted, and written once another character follows; that drops
            // trailing whitespace. While nothing has been written, none is noted, which drops the
            // leading part.
            pendingBlank = out != text;
            continue;
        }
        if (pendingBlank)
            *out++ = ' ';
        pendingBlank = false;
        *out++ = *in;
    }
    *out = '\0';
    return text;
}

// The result lies from min up to max - 1, as the remainder stays below the span; equal bounds give
// that value. Reversed bounds give -1, which a range with negative numbers can also produce.
int GeneralUtils::randomInRange(int min, int max)
{
    if (max < min)
        return -1;
    if (max == min)
        return min;
    // exchange returns the old value, so just the first caller seeds, even when several threads
    // arrive together.
    if (!_isRandSeeded.exchange(true))
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The difference of two ints can exceed an int, for instance from -2000000000 to 2000000000,
    // so it is taken in long long.
    long long span = static_cast<long long>(max) - min;
    return static_cast<int>(min + std::rand() % span);
}

std::string GeneralUtils::randomString(int n)
{
    std::string out;
    // Since the upper bound is excluded, the codes run from 48 to 121, '0' to 'y', with the
    // punctuation between them. A count of 0 or less gives an empty string.
    for (int i = 0; i < n; ++i)
        out += static_cast<char>(randomInRange(48, 122));
    return out;
}

std::string GeneralUtils::bytesToHex(const unsigned char* buffer, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (!buffer)
        return out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        // High half first: the byte 0x1F gives "1f".
        out += digits[buffer[i] >> 4];
        out += digits[buffer[i] & 0x0F];
    }
    return out;
}

// Empty pieces are kept, so "a,,b" gives "a", "" and "b", and a closing delimiter adds an empty
// last entry. Empty text gives one empty entry; the list thus has one entry more than there are
// delimiters found.
void GeneralUtils::split(
    const std::string& text, const std::string& delimiter, std::vector<std::string>& list)
{
    list.clear();
    if (delimiter.empty()) {
        list.push_back(text);
        return;
    }
    size_t start = 0;
    size_t pos;
    while ((pos = text.find(delimiter, start)) != std::string::npos) {
        list.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    list.push_back(text.substr(start));
}

// Null text counts as empty, and a null delimiter returns the text as a single entry.
void GeneralUtils::splitCString(const char* text, const char* delimiter, std::vector<std::string>& list)
{
    split(text ? text : "", delimiter ? delimiter : "", list);
}

std::string GeneralUtils::extractAfterPrefix(
    const std::string& text, const std::string& marker, char terminator)
{
    size_t pos = text.find(marker);
    if (pos == std::string::npos)
        return std::string();
    size_t start = pos + marker.size();
    size_t end = text.find(terminator, start);
    // Without a terminator the rest of the text is taken. Spaces go from inside the value too:
    // "id= 4 2;x" with marker "id=" and terminator ';' gives "42".
    return removeSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}
