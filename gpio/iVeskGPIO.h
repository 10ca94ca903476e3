#ifndef VESK_GPIO_IVESKGPIO_H
#define VESK_GPIO_IVESKGPIO_H

#include <string>

// What the device object offers its hardware parts: relay changes, sensor
// updates, the device lock and the output-expander settings.
class iVeskGPIO {
public:
    // A relay changed on the board: index 0 or 1, value 0 (on) or 1 (off).
    virtual int onRelayStateChanged(int index, int value) = 0;
    virtual int updateValueOfSensor() = 0;
    virtual int updateDataCollectors() = 0;
    // The device mutex around every companion-board exchange.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual int getMcp23017Settings(std::string& portA, std::string& portB) = 0;
    virtual int getMcp4725Voltage(std::string& voltage) = 0;

protected:
    ~iVeskGPIO() = default;
};

#endif
