/*
 * Loads an INI file into memory when constructed, answers lookups from there and rebuilds the file
 * on request. During the parse inih hands each name and value to ValueHandler, which files the
 * value under a lower-case "section=name" key and remembers the section and the name as spelled,
 * so that Save can list them again. Set and SetInteger replace stored values and raise _modified,
 * without which Save writes nothing.
 */
#include "common/INIParser.h"

#include "common/GeneralUtils.h"

#include <ini.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string lowerCase(std::string text)
{
    GeneralUtils::toLower(text);
    return text;
}

} // namespace

INIParser::INIParser(const std::string& fileName)
    : _fileName(fileName)
{
    // The handler receives this object back as its user pointer; the containers are already
    // constructed when the constructor's body runs.
    _error = ini_parse(_fileName.c_str(), &INIParser::ValueHandler, this);
}

int INIParser::ParseError() const
{
    return _error;
}

// "Net" and "Port" give "net=port". Storing and looking up both go through here, which is what
// makes the case irrelevant.
std::string INIParser::MakeKey(const std::string& section, const std::string& name)
{
    return lowerCase(section + "=" + name);
}

int INIParser::ValueHandler(void* user, const char* section, const char* name, const char* value)
{
    auto* parser = static_cast<INIParser*>(user);
    std::string sectionText = section ? section : "";
    std::string nameText = name ? name : "";
    std::string& stored = parser->_values[MakeKey(sectionText, nameText)];
    if (!stored.empty())
        stored += "\n";
    stored += value ? value : "";
    parser->_sections.insert(sectionText);
    parser->_fields[lowerCase(sectionText)].insert(nameText);
    // inih takes a nonzero result as success; 0 would count as an error on this line.
    return 1;
}

std::string INIParser::Get(
    const std::string& section, const std::string& name, const std::string& defaultValue) const
{
    auto it = _values.find(MakeKey(section, name));
    if (it == _values.end())
        return defaultValue;
    std::string value = it->second;
    // The emptiness is tested again for the second quote because a value of one lone quote is
    // already empty after the first step.
    if (!value.empty() && value.back() == '"')
        value.pop_back();
    if (!value.empty() && value.front() == '"')
        value.erase(0, 1);
    return value;
}

int INIParser::GetInteger(const std::string& section, const std::string& name, int defaultValue) const
{
    std::string value = Get(section, name, "");
    const char* start = value.c_str();
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8. Reading stops at the first
    // unfit character, so "12abc" gives 12. A missing name arrives as an empty text, which leaves
    // end at start and selects the default.
    long number = std::strtol(start, &end, 0);
    return end > start ? static_cast<int>(number) : defaultValue;
}

std::set<std::string> INIParser::GetSectionKeys(const std::string& section) const
{
    auto it = _fields.find(lowerCase(section));
    return it == _fields.end() ? std::set<std::string>() : it->second;
}

bool INIParser::Set(const std::string& section, const std::string& name, std::string& value)
{
    auto it = _values.find(MakeKey(section, name));
    // A line break separates the values of a repeated name, so Save would split such a value into
    // two lines.
    if (it == _values.end() || value.find_first_of("\r\n") != std::string::npos)
        return false;
    value = "\"" + value + "\"";
    it->second = value;
    _modified = 1;
    return true;
}

bool INIParser::SetInteger(const std::string& section, const std::string& name, int value)
{
    auto it = _values.find(MakeKey(section, name));
    if (it == _values.end())
        return false;
    it->second = std::to_string(value);
    _modified = 1;
    return true;
}

bool INIParser::Save()
{
    if (!_modified)
        return false;
    // The file is emptied here and rebuilt from the containers alone; what they do not hold, such
    // as comments, is gone.
    std::ofstream out(_fileName, std::ios::out | std::ios::trunc);
    if (!out)
        return false;
    std::set<std::string> written;
    for (const std::string& section : _sections) {
        // Sections that differ only in case share their names: write them once.
        if (!written.insert(lowerCase(section)).second)
            continue;
        out << "[" << section << "]\n";
        for (const std::string& name : GetSectionKeys(section)) {
            auto it = _values.find(MakeKey(section, name));
            if (it == _values.end())
                continue;
            // A name read several times goes back as several lines.
            const std::string& value = it->second;
            size_t start = 0;
            for (;;) {
                size_t end = value.find('\n', start);
                // For the last part end is npos and the count becomes huge; substr cuts it at the
                // end of the text.
                out << name << "=" << value.substr(start, end - start) << "\n";
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
    }
    // Buffered output may fail only when it is flushed, so the state is tested after closing.
    out.close();
    return !out.fail();
}
