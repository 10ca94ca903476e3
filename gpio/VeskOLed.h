/*
 * Interface for a display that is initialised, shows temperature, humidity, network names or free
 * text, and is switched off, each operation giving an int status.
 */
#ifndef VESK_GPIO_VESKOLED_H
#define VESK_GPIO_VESKOLED_H

#include <string>

// A display showing the device's pages.
class VeskOLed {
public:
    virtual ~VeskOLed() = default;
    virtual int init() = 0;
    virtual int showTemperature(const std::string& value) = 0;
    virtual int showHumidity(const std::string& value) = 0;
    virtual int showWifiName(const std::string& name) = 0;
    virtual int showHotspotName(const std::string& name) = 0;
    virtual int drawText(const std::wstring& text) = 0;
    virtual int displayOff() = 0;
};

#endif
