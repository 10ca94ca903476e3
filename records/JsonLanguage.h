#pragma once

#include <map>
#include <string>

// Loader of a language catalogue: a JSON object from text id to text.
class JsonLanguage {
public:
    virtual ~JsonLanguage() = default;

    // Empties the map, then inserts every string member. -1 when the text is
    // not JSON or a value is not valid UTF-8 (the members read before it stay
    // in the map), else 0.
    static int parse(const char* json, std::map<std::string, std::wstring>& texts);
};
