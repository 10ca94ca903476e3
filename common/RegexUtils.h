#ifndef VESK_COMMON_REGEXUTILS_H
#define VESK_COMMON_REGEXUTILS_H

#include <string>
#include <vector>

// POSIX regular-expression test and small text operations.
class RegexUtils {
public:
    virtual ~RegexUtils() = default;

    // True when the extended expression pattern matches somewhere in text;
    // false when it does not, or when the pattern does not compile.
    static bool isMatch(const std::string& text, const std::string& pattern);
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);
    static int countChar(const std::string& text, char c);
    // Not empty and only letters and digits of the C locale.
    static bool isAlphanumeric(const std::string& text);
    // The last n characters (the whole text when n exceeds its length).
    static std::string lastChars(const std::string& text, int n);
    // Drops the last n characters; false for an empty text or a negative n.
    static bool removeLast(std::string& text, int n);
    // Replaces every occurrence of from, left to right; an empty from changes nothing.
    static void replaceAll(std::string& text, const std::string& from, const std::string& to);
    // The texts between pairs of delimiters, in order; an unclosed field at
    // the end is dropped. Always true.
    static bool extractDelimited(const std::string& text, char delimiter, std::vector<std::string>& list);
};

#endif
