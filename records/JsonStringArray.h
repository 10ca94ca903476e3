#pragma once

#include <string>
#include <vector>

// A list of texts held as a JSON array of strings; empty texts are never
// written or read.
class JsonStringArray {
public:
    JsonStringArray() = default;
    ~JsonStringArray() = default;

    // Appends the non-empty strings of a JSON array text; always 0.
    int parse(const std::string& json);
    std::string toJson() const;
    void addUnique(const std::string& text);
    void remove(const std::string& text);

    std::vector<std::string> strings;
};
