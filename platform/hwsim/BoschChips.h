#ifndef VESK_PLATFORM_HWSIM_BOSCHCHIPS_H
#define VESK_PLATFORM_HWSIM_BOSCHCHIPS_H

#include "platform/hwsim/SimSensorChip.h"

#include <cstdint>

// A chip addressed by registers: a write sets the register pointer and writes
// the following bytes from there; a read returns registers from the pointer.
class RegisterChip : public SimSensorChip {
public:
    int write(const uint8_t* data, size_t length) override;
    int read(uint8_t* data, size_t length) override;

protected:
    using SimSensorChip::SimSensorChip;
    // A register was written.
    virtual void written(uint8_t reg) { (void)reg; }

    uint8_t _regs[256] = {};
    uint8_t _pointer = 0;
};

// BME280 at 0x76: values temperature (°C), humidity (%RH), pressure (Pa). A
// forced-mode start latches the raw values; fault "probe" gives a wrong chip id.
class Bme280Chip : public RegisterChip {
public:
    Bme280Chip();
    std::string name() const override { return "bme280"; }

protected:
    void written(uint8_t reg) override;
    void changed() override;

private:
    void measure();
};

// BME680 at 0x77: temperature, humidity, pressure, gas (ohms). Fault "nogas"
// clears the gas-valid bit.
class Bme680Chip : public RegisterChip {
public:
    Bme680Chip();
    std::string name() const override { return "bme680"; }

protected:
    void written(uint8_t reg) override;
    void changed() override;

private:
    void measure();
};

#endif
