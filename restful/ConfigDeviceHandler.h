/*
 * Declares the configuration download as overrides of VeskHttpBase. The private helpers work on
 * name and value pairs from the parsed configs entries, as text or as integer, and the credentials
 * sit in one DeviceCredentials member kept with the request object.
 */
#ifndef VESK_RESTFUL_CONFIGDEVICEHANDLER_H
#define VESK_RESTFUL_CONFIGDEVICEHANDLER_H

#include "restful/DeviceCredentials.h"
#include "restful/JsonRestfulRegister.h"
#include "restful/VeskHttpBase.h"

// Downloads the hub's configuration and writes each known setting into its
// central item.
class ConfigDeviceHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

private:
    void storeInfo(const std::vector<JsonRestfulRegister::Config>& configs);
    void storeString(const std::string& name, const std::string& value);
    void storeInt(const std::string& name, int value);
    void processRegisterTelegram(const std::string& value);

    DeviceCredentials _credentials;
};

#endif
