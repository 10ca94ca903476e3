#ifndef VESK_RESTFUL_DEVICECREDENTIALS_H
#define VESK_RESTFUL_DEVICECREDENTIALS_H

#include <string>

class DbusManagerClient;
class VeskHttpBase;

// What the device calls carry: account e-mail, device id, access token and
// the time-bound hash of the node access token with its divisor.
struct DeviceCredentials {
    std::string email;
    std::string deviceId;
    std::string authorization;
    std::string nodeAccessToken;
    std::string nodeAccessTokenHash;
    std::string divisor;
    std::string hashType = "SHA-256";

    void read(DbusManagerClient* client);
    // email, device id, access token and hash all set.
    bool complete() const;
    // What an incomplete set holds, secrets masked: the identity calls log
    // e-mail, device id, access token and hash; the token calls the node
    // token, its hash and the access token.
    void logIdentity() const;
    void logTokens() const;
    // emailID, deviceID, syncUnixTimeDivisor, nodeAccessTokenHashType,
    // nodeAccessTokenHash and Authorization.
    void addHeaders(VeskHttpBase& request) const;
};

#endif
