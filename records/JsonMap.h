#pragma once

#include <map>
#include <string>

// A small JSON object without fixed keys. Puts keep the first value under a
// key; parse keeps every scalar member as text in the string map.
class JsonMap {
public:
    JsonMap() = default;
    virtual ~JsonMap();

    void putString(const std::string& key, const std::string& value);
    void putInt(const std::string& key, int value);
    void putBool(const std::string& key, bool value);
    void putDouble(const std::string& key, double value);

    void assignStrings(const std::map<std::string, std::string>& strings);
    std::map<std::string, std::string> getStrings() const { return _strings; }

    int parse(const std::string& json);
    int toJson(std::string& out) const;

private:
    std::map<std::string, std::string> _strings;
    std::map<std::string, int> _ints;
    std::map<std::string, bool> _bools;
    std::map<std::string, double> _doubles;
    std::string _lastInput;
};
