#ifndef VESK_COMMON_PARSEUTILS_H
#define VESK_COMMON_PARSEUTILS_H

#include <string>

// Readers of one "key":value pair in a text. Each returns true when a quoted
// key was found.
class ParseUtils {
public:
    virtual ~ParseUtils() = default;

    // The first quoted text is the key, the second the value.
    static bool parseStringPair(const std::string& text, std::string& key, std::string& value);
    // The decimal digits behind the key, negative after a minus sign.
    static bool parseIntPair(const std::string& text, std::string& key, int& value);
    // The flag is set when the rest holds "true" or "TRUE".
    static bool parseBoolPair(const std::string& text, std::string& key, bool& flag);
};

#endif
