/*
 * Declares the request that removes a device registration; its credentials are loaded by validate
 * and sent by updateHeader.
 */
#ifndef VESK_RESTFUL_UNREGISTERDEVICEHANDLER_H
#define VESK_RESTFUL_UNREGISTERDEVICEHANDLER_H

#include "restful/DeviceCredentials.h"
#include "restful/VeskHttpBase.h"

// Deletes the hub's registration on the cloud.
class UnregisterDeviceHandler : public VeskHttpBase {
public:
    using VeskHttpBase::VeskHttpBase;

    bool validate() override;
    std::string getPath() override;
    void updateHeader() override;
    int processJson(const std::string& reply) override;
    bool getJson(std::string& body) override;

    int getReturnCode() const { return _returnCode; }

private:
    DeviceCredentials _credentials;
    // Still -1 if the request failed before a returnCode member was found.
    int _returnCode = -1;
};

#endif
