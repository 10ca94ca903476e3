#ifndef VESK_COMMON_INITEXTUTILS_H
#define VESK_COMMON_INITEXTUTILS_H

#include <string>

// Edits INI text held in a string, without a parser.
class IniTextUtils {
public:
    virtual ~IniTextUtils() = default;

    // Sets key=value after the "[section]" line, adding the header or the
    // line when missing. Refuses an empty section or key and a value holding
    // a line break.
    static bool setValue(
        std::string& text, const std::string& section, const std::string& key, const std::string& value);
    // The rest of the first line starting with key= after the "[section]" line.
    static bool getValue(
        const std::string& text, const std::string& section, const std::string& key, std::string& value);
};

#endif
