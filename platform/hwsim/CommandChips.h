#ifndef VESK_PLATFORM_HWSIM_COMMANDCHIPS_H
#define VESK_PLATFORM_HWSIM_COMMANDCHIPS_H

#include "platform/hwsim/SimSensorChip.h"

#include <cstdint>
#include <vector>

// A chip driven by commands: a write is a command (with arguments), the next
// read returns the answer the command left (or fails while none is ready).
class CommandChip : public SimSensorChip {
public:
    int write(const uint8_t* data, size_t length) override;
    int read(uint8_t* data, size_t length) override;

protected:
    using SimSensorChip::SimSensorChip;
    // Handles one command frame; sets _answer. 0 or -errno.
    virtual int onCommand(const std::vector<uint8_t>& frame) = 0;

    std::vector<uint8_t> _answer;
    // The answer stays for repeated reads (otherwise one read consumes it).
    bool _keepAnswer = false;
};

// HTU21D at 0x40: temperature (°C), humidity (%RH); raw values are the 16-bit
// words with the status bits. Fault "crc" corrupts the checksum.
class Htu21Chip : public CommandChip {
public:
    Htu21Chip();
    std::string name() const override { return "htu21"; }

protected:
    int onCommand(const std::vector<uint8_t>& frame) override;
};

#endif
