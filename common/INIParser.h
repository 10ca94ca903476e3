#ifndef VESK_COMMON_INIPARSER_H
#define VESK_COMMON_INIPARSER_H

#include <map>
#include <set>
#include <string>

// Reads an INI file once (inih) and answers lookups by section and name.
// Section and name are not case-sensitive; a name given several times
// collects its values joined by "\n".
class INIParser {
public:
    explicit INIParser(const std::string& fileName);

    // 0 on success, -1 when the file could not be opened, else the line
    // number of the first error.
    int ParseError() const;

    static std::string MakeKey(const std::string& section, const std::string& name);
    static int ValueHandler(void* user, const char* section, const char* name, const char* value);

    // The stored value with one enclosing double quote removed at each end.
    std::string Get(
        const std::string& section, const std::string& name, const std::string& defaultValue) const;
    // strtol base 0 of the value; the default when nothing converts.
    int GetInteger(const std::string& section, const std::string& name, int defaultValue) const;
    std::set<std::string> GetSectionKeys(const std::string& section) const;

    // Change an existing value (never add one). Set wraps value in double
    // quotes in place. A value holding a line break is refused.
    bool Set(const std::string& section, const std::string& name, std::string& value);
    bool SetInteger(const std::string& section, const std::string& name, int value);
    // Writes the file back when something was changed.
    bool Save();

private:
    std::string _fileName;
    unsigned char _modified = 0;
    int _error = 0;
    std::map<std::string, std::string> _values;
    std::set<std::string> _sections;
    std::map<std::string, std::set<std::string>> _fields;
};

#endif
