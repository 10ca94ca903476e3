#ifndef VESK_COMMON_IMAPSTATUSCODE_H
#define VESK_COMMON_IMAPSTATUSCODE_H

#include <map>
#include <string>

// Text of a numeric status; "unknow" for a code without one.
class iMapStatusCode {
public:
    virtual ~iMapStatusCode() = default;

    std::string getText(int code);

private:
    std::map<int, std::string> _codes;
    std::string _text { "unknow" };
};

#endif
