#ifndef VESK_COMMON_GENERALUTILS_H
#define VESK_COMMON_GENERALUTILS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Number and text conversions, UTF-8 and wide texts, splitting, searching and
// random values.
class GeneralUtils {
public:
    virtual ~GeneralUtils() = default;

    // Numbers to text; each replaces out and returns 1.
    static int intToString(int value, std::string& out);
    static int uintToString(unsigned int value, std::string& out);
    static int longToString(long value, std::string& out);
    static int ulongToString(unsigned long value, std::string& out);
    static int int64ToString(int64_t value, std::string& out);
    static int uint64ToString(uint64_t value, std::string& out);
    static int floatToString(float value, std::string& out);
    // Fixed notation with exactly `decimals` decimals.
    static int doubleToString(int decimals, double value, std::string& out);

    // Not empty and, after at most one leading sign, only digits and ".".
    static bool isNumber(const std::string& text);
    // Text to numbers: false for a text that is not a number.
    static bool stringToInt(const std::string& text, int& out);
    static bool stringToLong(const std::string& text, long& out);
    static bool stringToUlong(const std::string& text, unsigned long& out);
    // Also false when 0 is read into an out-value that held something else.
    static bool stringToInt64(const std::string& text, int64_t& out);
    static bool stringToInt64(const char* text, int64_t& out);
    static bool stringToDouble(const std::string& text, double& out);
    static bool stringToFloat(const std::string& text, float& out);

    // UTF-8 and wide texts; invalid input throws std::range_error.
    static std::string wstringToUtf8(const std::wstring& text);
    static std::wstring utf8ToWstring(const char* text);
    // Each wide character becomes its low 8 bits.
    static int bytesToString(const std::wstring& text, std::string& out);
    static int bufferToString(const char* buffer, size_t len, std::string& out);

    static std::string removeChar(const std::string& text, char c);
    static std::string removeSpaces(const std::string& text);
    static int countChar(const std::string& text, char c);
    static void toUpper(std::string& text);
    static void toLower(std::string& text);
    static bool equalsIgnoreCase(const char* a, const char* b);
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);
    // An empty part never occurs.
    static bool contains(const char* text, const char* part);
    // The rest of the line behind the first occurrence of field, without tabs
    // and colons ("Name:\tveskGpio" gives "veskGpio").
    static bool getFieldValue(const std::string& text, const std::string& field, std::string& out);
    static void replaceAll(std::string& text, const std::string& needle, const std::string& replacement);
    static void replaceAll(std::wstring& text, const std::wstring& needle, const std::wstring& replacement);
    // In place: trims white space and turns each run of it into one blank.
    static char* normalizeSpaces(char* text);

    // min + rand() % (max - min): max is never drawn; -1 when max < min.
    static int randomInRange(int min, int max);
    // n characters with codes 48 to 121.
    static std::string randomString(int n);
    static std::string bytesToHex(const unsigned char* buffer, size_t len);

    // Parts between delimiters, empty ones included; an empty text gives one
    // empty part.
    static void split(const std::string& text, const std::string& delimiter, std::vector<std::string>& list);
    static void splitCString(const char* text, const char* delimiter, std::vector<std::string>& list);
    // The text behind marker up to terminator, without blanks; empty when the
    // marker is missing.
    static std::string extractAfterPrefix(
        const std::string& text, const std::string& marker, char terminator);

private:
    static std::atomic<bool> _isRandSeeded;
};

#endif
