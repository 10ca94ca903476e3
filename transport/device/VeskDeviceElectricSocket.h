#ifndef VESK_TRANSPORT_VESKDEVICEELECTRICSOCKET_H
#define VESK_TRANSPORT_VESKDEVICEELECTRICSOCKET_H

#include "transport/device/VeskXml.h"

class DbusManagerClient;
class VeskDeviceCapabilties;

// A device with no parameters of its own.
class VeskElectricDevice : public VeskXml, public VeskDeviceCallBack {
public:
    VeskElectricDevice();
    ~VeskElectricDevice() override;

    VeskParamList* callbackListOfParamsD2C() override { return nullptr; }
    VeskParamList* buildParamList(const std::map<std::string, std::string>&) override { return nullptr; }
    bool callbackListOfParamsC2D(VeskParamList*) override { return false; }
};

// The smart socket as the cloud sees it: the capability list, with current
// values in central items 900 plus the parameter's number.
class VeskDeviceElectricSocket : public VeskElectricDevice {
public:
    static constexpr int kParamItemBase = 900;

    explicit VeskDeviceElectricSocket(DbusManagerClient* client);
    VeskDeviceElectricSocket();
    ~VeskDeviceElectricSocket() override;

    // Copies stored values into the widgets and stores defaults never stored.
    int initDefaultValue();

    VeskParamList* callbackListOfParamsD2C() override;
    VeskParamList* buildParamList(const std::map<std::string, std::string>& values) override;
    bool callbackListOfParamsC2D(VeskParamList* list) override;

    static std::string capabilitiesPath();

private:
    DbusManagerClient* _pClient = nullptr;
    VeskDeviceCapabilties* _pDeviceCapabilties = nullptr;
};

#endif
