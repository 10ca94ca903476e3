#pragma once

#include <map>
#include <string>

// Loader of a language catalogue: a JSON object from text id to text.
class JsonLanguage {
public:
    virtual ~JsonLanguage() = default;

    // Empties the map, then inserts every string member. -1 when the text is
    // not JSON, else 0. Invalid UTF-8 in a value raises std::range_error,
    // leaving the members read before it in the map.
    static int parse(const char* json, std::map<std::string, std::wstring>& texts);
};
