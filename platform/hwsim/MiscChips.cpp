/*
 * Models four I2C chips by their register contents, so that a driver can run against settable
 * values. In the word-register chips a write moves _pointer, stores a word and calls written(),
 * and a later read returns whatever register _pointer still names. The ADC freezes its result when
 * a conversion is started, while the current monitor computes its measurement registers on each
 * read. The constructors set the initial registers directly, without going through written().
 */
#include "platform/hwsim/MiscChips.h"

#include <algorithm>
#include <cmath>

namespace {

long clampRound(double v, long lo, long hi)
{
    return std::min(hi, std::max(lo, std::lround(v)));
}

} // namespace

// A single byte only moves the pointer, which is how a read is prepared. The low four bits pick
// the register, but the hook gets the whole byte.
int WordRegisterChip::write(const uint8_t* data, size_t length)
{
    if (length == 0)
        return 0;
    _pointer = data[0];
    if (length >= 3) {
        _regs[_pointer & 0x0F] = static_cast<uint16_t>(data[1] << 8 | data[2]);
        written(_pointer);
    }
    return 0;
}

int WordRegisterChip::read(uint8_t* data, size_t length)
{
    uint16_t value = fault("ones") ? 0xFFFF : registerValue(_pointer);
    // The pointer does not advance here, so a second read returns the same register.
    for (size_t i = 0; i < length; ++i)
        data[i] = i == 0 ? static_cast<uint8_t>(value >> 8) : i == 1 ? static_cast<uint8_t>(value) : 0xFF;
    return 0;
}

Ads1115Chip::Ads1115Chip()
    : WordRegisterChip({ { "ain0", 0.0 }, { "ain1", 0.0 }, { "ain2", 0.0 }, { "ain3", 0.0 } }, {})
{
    _regs[1] = 0x8583;
}

void Ads1115Chip::written(uint8_t reg)
{
    // Input changes stay invisible until the next start. The start bit stays set in _regs[1], so a
    // driver polling it finds the conversion done.
    if (reg != 1 || !(_regs[1] & 0x8000))
        return;
    static const double kFullScale[8] = { 6.144, 4.096, 2.048, 1.024, 0.512, 0.256, 0.256, 0.256 };
    int mux = (_regs[1] >> 12) & 7;
    double fullScale = kFullScale[(_regs[1] >> 9) & 7];
    double volts;
    switch (mux) {
    case 0:
        volts = value("ain0") - value("ain1");
        break;
    case 1:
        volts = value("ain0") - value("ain3");
        break;
    case 2:
        volts = value("ain1") - value("ain3");
        break;
    case 3:
        volts = value("ain2") - value("ain3");
        break;
    default:
        volts = value("ain" + std::to_string(mux - 4));
    }
    // Configuration 0xC383 selects ain0 at 4.096 V, so 1.0 V gives 8000. An input at full scale
    // would give 32768; the clamp keeps it from wrapping to a negative code.
    long code = clampRound(volts / fullScale * 32768.0, -32768, 32767);
    _regs[0] = static_cast<uint16_t>(code);
}

Ina219Chip::Ina219Chip(double shuntOhms)
    : WordRegisterChip({ { "voltage", 5.0 }, { "current", 100.0 }, { "shunt", shuntOhms } }, {})
{
    _regs[0] = 0x399F;
}

void Ina219Chip::written(uint8_t reg)
{
    if ((reg & 0x0F) == 0 && (_regs[0] & 0x8000))
        _regs[0] = 0x399F; // reset
}

uint16_t Ina219Chip::registerValue(uint8_t reg)
{
    // 100 mA through 0.1 ohm is 10 mV, or 1000 steps of 10 µV. With 4096 in _regs[5] the current
    // register also reads 1000, and at 5 V (1250 steps of 4 mV) power reads 250. While _regs[5] is
    // 0, current and power read 0.
    long shunt = clampRound(value("current") / 1000.0 * value("shunt") / 0.00001, -32000, 32000);
    long bus = clampRound(value("voltage") / 0.004, 0, 8000);
    long current = shunt * _regs[5] / 4096;
    switch (reg & 0x0F) {
    case 1:
        return static_cast<uint16_t>(shunt);
    case 2:
        return static_cast<uint16_t>(bus << 3 | 0x02);
    case 3:
        return static_cast<uint16_t>(
            clampRound(std::fabs(static_cast<double>(current)) * bus / 5000.0, 0, 0xFFFF));
    case 4:
        return static_cast<uint16_t>(current);
    default:
        return _regs[reg & 0x0F];
    }
}

Mcp23017Chip::Mcp23017Chip()
    : RegisterChip({ { "porta", 0.0 }, { "portb", 0.0 }, { "iodira", 255.0 }, { "iodirb", 255.0 } }, {})
{
    _regs[0x00] = _regs[0x01] = 0xFF;
}

void Mcp23017Chip::written(uint8_t reg)
{
    // A write to either address of a port is mirrored to the other, so both read back the same
    // byte.
    if (reg == 0x12 || reg == 0x14)
        setValue("porta", _regs[0x14] = _regs[0x12] = _regs[reg]);
    else if (reg == 0x13 || reg == 0x15)
        setValue("portb", _regs[0x15] = _regs[0x13] = _regs[reg]);
    else if (reg == 0x00)
        setValue("iodira", _regs[0x00]);
    else if (reg == 0x01)
        setValue("iodirb", _regs[0x01]);
}

Vl53l0xChip::Vl53l0xChip()
    : RegisterChip({ { "distance", 500.0 }, { "drift", 0.0 } }, { "nostart", "noresult", "spad" })
{
    _regs[0xC0] = 0xEE; // model id
    _regs[0xC2] = 0x10; // revision
    _regs[0x91] = 0x3C; // stop variable
    _regs[0x92] = 0x85; // SPAD count 5, aperture
    for (int i = 0; i < 6; ++i)
        _regs[0xB0 + i] = 0xFF;
    _regs[0x50] = 0x06; // pre-range period 14
    _regs[0x70] = 0x04; // final-range period 10
    _regs[0x46] = 0x0A;
    _regs[0x52] = 0x96;
    _regs[0x72] = 0xFE;
}

int Vl53l0xChip::read(uint8_t* data, size_t length)
{
    // Answered without _regs, so the pointer must be advanced here. Longer reads and the "ones"
    // fault take the base path.
    if (_pointer == 0x83 && length == 1 && !fault("ones")) {
        data[0] = fault("spad") ? 0x00 : 0x10;
        ++_pointer;
        return 0;
    }
    return RegisterChip::read(data, length);
}

void Vl53l0xChip::written(uint8_t reg)
{
    // Register 0x00 of page 0 (0xFF = 0) starts a range; other pages hold other registers.
    if (reg == 0x00 && _regs[0xFF] == 0x00 && (_regs[0x00] & 0x01)) {
        // A range start (or a reference calibration): done at once unless told otherwise.
        if (!fault("nostart"))
            _regs[0x00] &= 0xFE;
        // 500 mm is stored as 0x01, 0xF4. Drift is added afterwards, so it first shows in the next
        // range.
        if (!fault("noresult")) {
            long mm = clampRound(value("distance"), 0, 0xFFFF);
            _regs[0x13] = 0x07;
            _regs[0x1E] = static_cast<uint8_t>(mm >> 8);
            _regs[0x1F] = static_cast<uint8_t>(mm);
            setValue("distance", value("distance") + value("drift"));
        }
    } else if (reg == 0x0B && (_regs[0x0B] & 0x01)) {
        _regs[0x13] = 0;
    }
}
