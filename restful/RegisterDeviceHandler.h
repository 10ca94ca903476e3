#ifndef VESK_RESTFUL_REGISTERDEVICEHANDLER_H
#define VESK_RESTFUL_REGISTERDEVICEHANDLER_H

#include "restful/JsonRestfulRegister.h"
#include "restful/VeskHttpBase.h"

// Registers the hub on its node with its identity and capabilities, always
// at the default URL, and stores what the cloud answers.
class RegisterDeviceHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    void setHostName() override;
    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    int getReturnCode() const { return _returnCode; }

private:
    int storeInfo(const std::vector<JsonRestfulRegister::Config>& configs);

    std::string _email;
    std::string _nodeId;
    std::string _manufacturerId;
    std::string _factoryDeviceId;
    std::string _deviceName;
    std::string _capabilities;
    std::string _authorization;
    std::string _serialNumber;
    int _returnCode = -1;
};

#endif
