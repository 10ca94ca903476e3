#ifndef VESK_RESTFUL_WEBAPITOKENHANDLER_H
#define VESK_RESTFUL_WEBAPITOKENHANDLER_H

#include "restful/VeskHttpBase.h"

// Obtains new web-API tokens with the account's e-mail and password.
class WebApiTokenHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

private:
    std::string _email;
    std::string _pass;
};

#endif
