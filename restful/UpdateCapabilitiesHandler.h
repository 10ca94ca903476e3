/*
 * Declares the capability upload, whose caller fills the fields through the setters, runs execute
 * once and may then ask for the cloud's return code.
 */
#ifndef VESK_RESTFUL_UPDATECAPABILITIESHANDLER_H
#define VESK_RESTFUL_UPDATECAPABILITIESHANDLER_H

#include "restful/VeskHttpBase.h"

// Uploads new device capabilities. Nothing in the program fills its fields
// or runs it yet.
class UpdateCapabilitiesHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    void setEmail(const std::string& value) { _email = value; }
    void setEncryptionPass(const std::string& value) { _encryptionPass = value; }
    void setCapabilities(const std::string& value) { _capabilities = value; }
    void setDeviceId(const std::string& value) { _deviceId = value; }
    int getReturnCode() const { return _returnCode; }

private:
    std::string _email;
    std::string _encryptionPass;
    std::string _capabilities;
    std::string _deviceId;
    // Stays -1 until a reply has been parsed, so a refused or failed request also reads as -1.
    int _returnCode = -1;
};

#endif
