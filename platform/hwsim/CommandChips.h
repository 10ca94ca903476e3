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

// BH1750 at 0x23: lux; the count is lux * 1.2 (raw "count" overrides).
class Bh1750Chip : public CommandChip {
public:
    Bh1750Chip();
    std::string name() const override { return "bh1750"; }

protected:
    int onCommand(const std::vector<uint8_t>& frame) override;
};

// MCP4725 at 0x60: reports the last code written and its voltage at 3.3 V.
class Mcp4725Chip : public CommandChip {
public:
    Mcp4725Chip();
    std::string name() const override { return "mcp4725"; }

protected:
    int onCommand(const std::vector<uint8_t>& frame) override;
};

// An EZO circuit (pH at 0x63, humidity at 0x6F) answering "R" with its values
// as text. Faults: status2, status254, status255 (the status byte), single
// (humidity answers one field).
class EzoChip : public CommandChip {
public:
    explicit EzoChip(bool humidity);
    std::string name() const override { return _humidity ? "ezohum" : "ezoph"; }

protected:
    int onCommand(const std::vector<uint8_t>& frame) override;

private:
    bool _humidity;
};

// A chip that only acknowledges its address (0x61: no supported chip).
class AckOnlyChip : public CommandChip {
public:
    AckOnlyChip();
    std::string name() const override { return "unknown"; }

protected:
    int onCommand(const std::vector<uint8_t>&) override { return 0; }
};

#endif
