#ifndef VESK_GPIO_VESKOLEDSMARTSOCKETATTINY24_H
#define VESK_GPIO_VESKOLEDSMARTSOCKETATTINY24_H

#include "gpio/VeskOLed.h"

// The device's display pages on the SSD1306 panel. The first failed transfer
// is sticky: from then on every page does nothing and returns the error until
// the object is replaced.
class VeskOLedSmartSocketAtTiny24 : public VeskOLed {
public:
    VeskOLedSmartSocketAtTiny24() = default;
    // Blanks the panel, switches it off (unless it failed) and releases it.
    ~VeskOLedSmartSocketAtTiny24() override;

    // Loads the font and starts the panel: the error code.
    int init() override;
    int showTemperature(const std::string& value) override;
    int showHumidity(const std::string& value) override;
    int showWifiName(const std::string& name) override;
    int showHotspotName(const std::string& name) override;
    int drawText(const std::wstring& text) override;
    int displayOff() override;

    int showPH(const std::string& value);
    int showIaq(const std::string& value);
    int showBrightness(const std::string& value);
    int showHotspotPassword(const std::string& password);
    int showLocalIp(const std::string& address);

    // Whether a panel answers at 0x3C on bus 0.
    bool isOledPresent();
    int getErrorCode() const { return _errorCode; }

private:
    int showNamePage(const unsigned char* icon, int n, const std::string& text);
    int showValue(const unsigned char* icon, int iconY, const std::string& value, size_t cutFrom,
        size_t cutTo, const char* suffix, bool degree);
    int showLabelledValue(const char* label, const std::string& value, size_t cutTo);

    int _errorCode = 0;
};

#endif
