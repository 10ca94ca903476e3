/*
 * Converts between number text, bit text, bytes and integers, and adds a byte sum and a rounding
 * helper. The functions share no state. Hex bytes take a path through bit text: hexStringToBytes
 * cuts pairs, hexPairToByte spells both digits as bits and binaryTextToByte adds them up.
 */
#include "common/ConvertUtils.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ConvertUtils {

// Works from the last digit to the first with a weight that grows sixteenfold: "0x1F" gives 15 +
// 16 = 31. Skipped characters do not move the weight, so "1-F" gives 31 too.
int hexStringToInt(const std::string& text, int& out)
{
    size_t marker = text.find("0x");
    std::string digits = marker == std::string::npos ? text : text.substr(marker + 2);
    unsigned int value = 0;
    unsigned int weight = 1;
    for (size_t i = digits.size(); i-- > 0;) {
        char c = digits[i];
        if (c < '0')
            continue;
        if (c <= '9') {
            value += weight * static_cast<unsigned>(c - '0');
            weight *= 16;
        } else if (c >= 'A' && c <= 'F') {
            value += weight * static_cast<unsigned>(c - 'A' + 10);
            weight *= 16;
        }
    }
    out = static_cast<int>(value);
    return 1;
}

// Takes capital letters only, so callers raise the case first. out keeps its value on failure.
bool hexDigitValue(char c, int& out)
{
    if (c >= '0' && c <= '9')
        out = c - '0';
    else if (c >= 'A' && c <= 'F')
        out = c - 'A' + 10;
    else
        return false;
    return true;
}

bool hexDigitToBinary(char c, std::string& out)
{
    int value;
    if (!hexDigitValue(static_cast<char>(std::toupper(static_cast<unsigned char>(c))), value))
        return false;
    out.clear();
    for (int bit = 3; bit >= 0; --bit)
        out += (value >> bit) & 1 ? '1' : '0';
    return true;
}

unsigned char binaryTextToByte(const std::string& bits)
{
    unsigned value = 0;
    // The first character is the highest bit: "10100000" gives 128 + 32 = 160.
    for (size_t i = 0; i < bits.size() && i < 8; ++i)
        if (bits[i] == '1')
            value += 128u >> i;
    return static_cast<unsigned char>(value);
}

unsigned char hexPairToByte(const char* pair)
{
    if (!pair || !pair[0] || !pair[1])
        return 0;
    std::string high;
    std::string low;
    hexDigitToBinary(pair[0], high);
    hexDigitToBinary(pair[1], low);
    return binaryTextToByte(high + low);
}

size_t hexStringToBytes(const std::string& hex, unsigned char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return 0;
    size_t count = 0;
    // One place stays free for the closing zero, so a capacity of 4 takes three bytes. An odd last
    // digit is left out.
    for (size_t i = 0; i + 1 < hex.size() && count + 1 < capacity; i += 2)
        buffer[count++] = hexPairToByte(hex.c_str() + i);
    buffer[count] = 0;
    return count;
}

unsigned char checksum8(const unsigned char* buffer, size_t len)
{
    unsigned char sum = 0;
    // The sum wraps at 256: 200 and 100 give 44. A null buffer gives 0.
    for (size_t i = 0; buffer && i < len; ++i)
        sum = static_cast<unsigned char>(sum + buffer[i]);
    return sum;
}

unsigned long parseNumber(const std::string& text)
{
    if (text.find("0x") == std::string::npos) {
        // strtoul would accept a sign or leading blanks; here "-5" gives 0.
        for (char c : text)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return 0;
        return std::strtoul(text.c_str(), nullptr, 10);
    }
    for (size_t i = 2; i < text.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])))
            return 0;
    return std::strtoul(text.c_str(), nullptr, 16);
}

int roundToInt(float value)
{
    // NaN fails both comparisons below, so it needs its own test.
    if (std::isnan(value))
        return 0;
    // INT_MAX as a float rounds up to 2147483648, so equality must count as too big.
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::lround(value));
}

std::string toBinaryString(uint64_t value)
{
    std::string out = "0b";
    // Leading zeros are kept, so the result has 64 digits whatever the value.
    for (int bit = 63; bit >= 0; --bit)
        out += (value >> bit) & 1 ? '1' : '0';
    return out;
}

} // namespace ConvertUtils
