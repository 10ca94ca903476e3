/*
 * Declares the token renewal; validate() fills the members and updateHeader() sends them, so
 * validate() has to run first. Renewed tokens go to the private settings and not back into these
 * members.
 */
#ifndef VESK_RESTFUL_REFRESHWEBAPITOKENHANDLER_H
#define VESK_RESTFUL_REFRESHWEBAPITOKENHANDLER_H

#include "restful/VeskHttpBase.h"

// Renews the web-API tokens with the refresh token and a time-bound hash.
class RefreshWebApiTokenHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

private:
    std::string _deviceId;
    std::string _authorization;
    std::string _refreshToken;
    std::string _refreshTokenHash;
    std::string _divisor;
    std::string _hashType = "SHA-256";
    std::string _email;
};

#endif
