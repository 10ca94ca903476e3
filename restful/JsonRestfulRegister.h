#ifndef VESK_RESTFUL_JSONRESTFULREGISTER_H
#define VESK_RESTFUL_JSONRESTFULREGISTER_H

#include <string>
#include <vector>

// The "configs" replies of the registration and the configuration download:
// {"configs": [{"name", "desc", "type", "value"}, ...]}, all texts.
namespace JsonRestfulRegister {

class Config {
public:
    virtual ~Config() = default;
    std::string name;
    std::string desc;
    std::string type;
    std::string value;
};

class JsonRegisterResp {
public:
    virtual ~JsonRegisterResp() = default;
    std::vector<Config> configs;

    // Throws std::exception when the text is not JSON, "configs" is not an
    // array, or an entry lacks a member or holds a member that is no string.
    void parse(const std::string& text);
};

// The value of the first entry named returnCode (any case) as a decimal
// integer; false when there is none.
bool findReturnCode(const std::vector<Config>& configs, int& code);

} // namespace JsonRestfulRegister

#endif
