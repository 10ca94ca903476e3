#ifndef VESK_RESTFUL_USERINFOHANDLER_H
#define VESK_RESTFUL_USERINFOHANDLER_H

#include "restful/VeskHttpBase.h"

// Fetches the account's user information. Needs a device authentication
// pass, which nothing in the program provides, so it never goes out.
class UserInfoHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

private:
    std::string _email;
    std::string _deviceAuthenPass;
    std::string _deviceId;
};

#endif
