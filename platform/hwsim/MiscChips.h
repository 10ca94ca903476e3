#ifndef VESK_PLATFORM_HWSIM_MISCCHIPS_H
#define VESK_PLATFORM_HWSIM_MISCCHIPS_H

#include "platform/hwsim/BoschChips.h"

#include <cstdint>

// A chip with 16-bit big-endian registers behind a pointer byte.
class WordRegisterChip : public SimSensorChip {
public:
    int write(const uint8_t* data, size_t length) override;
    int read(uint8_t* data, size_t length) override;

protected:
    using SimSensorChip::SimSensorChip;
    virtual void written(uint8_t reg) { (void)reg; }
    // The register as read (may be computed).
    virtual uint16_t registerValue(uint8_t reg) { return _regs[reg & 0x0F]; }

    uint16_t _regs[16] = {};
    uint8_t _pointer = 0;
};

// ADS1115 at 0x48: ain0..ain3 in volts; a single-shot start converts the
// selected input at the selected full scale.
class Ads1115Chip : public WordRegisterChip {
public:
    Ads1115Chip();
    std::string name() const override { return "ads1115"; }

protected:
    void written(uint8_t reg) override;
};

// INA219: voltage (bus, V) and current (mA) through a shunt of the given ohms;
// shunt, current and power registers follow the programmed calibration.
class Ina219Chip : public WordRegisterChip {
public:
    explicit Ina219Chip(double shuntOhms);
    std::string name() const override { return "ina219"; }

protected:
    uint16_t registerValue(uint8_t reg) override;
    void written(uint8_t reg) override;
};

// MCP23017 at 0x20: reports the output ports as porta and portb.
class Mcp23017Chip : public RegisterChip {
public:
    Mcp23017Chip();
    std::string name() const override { return "mcp23017"; }

protected:
    void written(uint8_t reg) override;
};

// VL53L0X at 0x29: distance (mm), moved by drift (mm) after every range. Faults "nostart" (a range start
// never completes), "noresult" (no result arrives), "spad" (no SPAD information).
class Vl53l0xChip : public RegisterChip {
public:
    Vl53l0xChip();
    std::string name() const override { return "vl53l0x"; }
    int read(uint8_t* data, size_t length) override;

protected:
    void written(uint8_t reg) override;
};

#endif
