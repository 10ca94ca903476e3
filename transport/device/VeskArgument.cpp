/*
 * Wraps one value in a self-describing text and takes it apart again. Both directions count the
 * whole text, including the six length digits, so a text cut short or extended on the way fails
 * the check in parse.
 */
#include "transport/device/VeskArgument.h"

#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/veskEncry.h"

#include <cstdlib>
#include <vector>

// Digits come out lowest first and are then reversed: 19 gives 3, then 1, and ends as "13". The
// loop body runs once even for 0, giving "0". The buffer needs room for the digits and the closing
// null.
int VeskArgument::toHex(unsigned number, char* buffer)
{
    static const char digits[] = "0123456789ABCDEF";
    char reversed[16];
    int count = 0;
    do {
        reversed[count++] = digits[number % 16];
        number /= 16;
    } while (number);
    for (int i = 0; i < count; ++i)
        buffer[i] = reversed[count - 1 - i];
    buffer[count] = '\0';
    return count;
}

std::string VeskArgument::toString()
{
    if (_encodeType == "B64")
        _value = veskEncry::base64Encode(_value);
    std::string body = "@" + _value + "@" + _encodeType + "@" + _encryptionType;
    char hex[16];
    // The 6 stands for the length field itself. For the value abc, "@abc@NON@NONE" has 13
    // characters, plus 6 is 19, hexadecimal 13, so the text is "000013@abc@NON@NONE".
    int digits = toHex(static_cast<unsigned>(body.size() + 6), hex);
    if (digits <= 5)
        _length = std::string(6 - digits, '0') + hex;
    _value.clear();
    return _length + body;
}

int VeskArgument::parse(const std::string& text)
{
    std::vector<std::string> parts;
    GeneralUtils::split(text, "@", parts);
    int result = 1;
    if (parts.size() == 4) {
        _length = parts[0];
        _value = parts[1];
        _encodeType = parts[2];
        _encryptionType = parts[3];
        char* end = nullptr;
        unsigned long length = std::strtoul(_length.c_str(), &end, 16);
        if (!_length.empty() && end && *end == '\0' && length == text.size())
            result = 0;
    }
    if (!_value.empty() && _encodeType == "B64") {
        VESK_LOG_INFO("Decode from Base64 format size = %zd\n", _value.size());
        _value = veskEncry::base64Decode(_value);
    }
    return result;
}
