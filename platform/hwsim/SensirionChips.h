#ifndef VESK_PLATFORM_HWSIM_SENSIRIONCHIPS_H
#define VESK_PLATFORM_HWSIM_SENSIRIONCHIPS_H

#include "platform/hwsim/CommandChips.h"

// The Sensirion chips: 16-bit commands (8-bit for the SHT4x), answers of
// words each followed by its CRC-8. Fault "probe" makes the chip refuse its
// identification command (status or serial number).
class SensirionChip : public CommandChip {
protected:
    using CommandChip::CommandChip;
    int onCommand(const std::vector<uint8_t>& frame) override;
    // One command (with its argument bytes): the answer words, or false when
    // the chip does not acknowledge it.
    virtual bool answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words) = 0;
    virtual bool byteCommands() const { return false; }
};

// At 0x44: an SHT3x, or an SHT4x after "chip sht4x"; at 0x45 an SHT4x.
// Values temperature (°C) and humidity (%RH).
class ShtChip : public SensirionChip {
public:
    explicit ShtChip(bool sht4x);
    std::string name() const override { return _sht4x ? "sht4x" : "sht3x"; }

protected:
    bool command(const std::vector<std::string>& words, std::string& answer) override;
    bool answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words) override;
    bool byteCommands() const override { return _sht4x; }

private:
    bool _sht4x;
};

// SGP40 at 0x59: sraw, the raw signal in ticks.
class Sgp40Chip : public SensirionChip {
public:
    Sgp40Chip();
    std::string name() const override { return "sgp40"; }

protected:
    bool answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words) override;
};

// SCD4x at 0x62: co2 (ppm), temperature, humidity. Fault "notready" keeps the
// data-ready flag clear.
class Scd4xChip : public SensirionChip {
public:
    Scd4xChip();
    std::string name() const override { return "scd4x"; }

protected:
    bool answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words) override;

private:
    bool _periodic = false;
};

// SLF3x at 0x08: flow (ml/min, scale 500) and temperature (°C, scale 200);
// measures continuously once started.
class Slf3xChip : public SensirionChip {
public:
    Slf3xChip();
    std::string name() const override { return "slf3x"; }

protected:
    bool answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words) override;
    void changed() override;

private:
    std::vector<uint16_t> measurement() const;

    bool _continuous = false;
    bool _identifying = false;
};

#endif
