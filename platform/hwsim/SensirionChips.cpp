/*
 * Answers Sensirion-style commands with words that each carry a checksum. onCommand() splits a
 * frame into command and arguments, lets the chip's answer() refuse it or supply words, and
 * encodes those words into _answer for later reads. Commands a chip does not list are mostly
 * acknowledged without data. Some chips keep state between commands, such as a running
 * measurement, and this decides which commands they accept next.
 */
#include "platform/hwsim/SensirionChips.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// CRC-8 with polynomial 0x31, start value 0xFF and no final inversion; the bytes 0xBE, 0xEF give
// 0x92.
uint8_t crc8(const uint8_t* data, size_t length)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x31) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

// Maps a physical value to a 16-bit reading: 22.5 °C with offset 45 and span 175 gives 25278. The
// clamp matters at the top when full is 65536, since 65536 would wrap to 0 in the cast.
uint16_t ticks(double v, double offset, double span, double full = 65535.0)
{
    return static_cast<uint16_t>(std::min(65535L, std::max(0L, std::lround((v + offset) / span * full))));
}

} // namespace

int SensirionChip::onCommand(const std::vector<uint8_t>& frame)
{
    size_t head = byteCommands() ? 1 : 2;
    if (frame.size() < head)
        return 0;
    unsigned command = head == 1 ? frame[0] : static_cast<unsigned>(frame[0] << 8 | frame[1]);
    std::vector<uint8_t> args(frame.begin() + static_cast<long>(head), frame.end());
    std::vector<uint16_t> words;
    // A refused command looks to the caller like a missing acknowledge, and the previous _answer
    // is left alone.
    if (!answer(command, args, words))
        return -ENXIO;
    // No words means acknowledged without data. _answer is not cleared here, so a command that
    // must discard the old answer has to do so itself.
    if (words.empty())
        return 0;
    _answer.clear();
    for (uint16_t w : words) {
        uint8_t bytes[2] = { static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w) };
        _answer.insert(_answer.end(), bytes, bytes + 2);
        _answer.push_back(crc8(bytes, 2));
    }
    // Comes last because it works on the finished bytes, checksums included.
    applyWordFaults(_answer);
    return 0;
}

ShtChip::ShtChip(bool sht4x)
    : SensirionChip({ { "temperature", 22.5 }, { "humidity", 45.0 } }, {})
    , _sht4x(sht4x)
{
}

// Switching the type also changes byteCommands(), so the next frame is split with the other
// command length. The temperature and humidity settings carry over.
bool ShtChip::command(const std::vector<std::string>& words, std::string& answer)
{
    if (words.size() == 2 && words[0] == "chip" && (words[1] == "sht3x" || words[1] == "sht4x")) {
        _sht4x = words[1] == "sht4x";
        answer = "ok\n";
        return true;
    }
    return false;
}

bool ShtChip::answer(unsigned command, const std::vector<uint8_t>&, std::vector<uint16_t>& words)
{
    uint16_t t = ticks(value("temperature"), 45.0, 175.0);
    if (!_sht4x) {
        if (command == 0xF32D) { // status
            if (fault("probe"))
                return false;
            words = { 0x8010 };
        } else if (command == 0x2400 || command == 0x2C06) { // high repeatability
            words = { t, ticks(value("humidity"), 0.0, 100.0) };
        } else if (command == 0x89 || command == 0xFD) {
            return false; // an SHT3x does not know the SHT4x's commands
        }
        return true;
    }
    if (command == 0x89) { // serial number
        if (fault("probe"))
            return false;
        words = { 0x0F2B, 0x4C11 };
    } else if (command == 0xFD || command == 0xF6 || command == 0xE0) {
        // The two types scale humidity differently: 45 %RH is 26738 here but 29491 on the SHT3x.
        words = { t, ticks(value("humidity"), 6.0, 125.0) };
    } else if (command == 0xF3 || command == 0x24) {
        return false; // first byte of an SHT3x command
    }
    return true;
}

Sgp40Chip::Sgp40Chip()
    : SensirionChip({ { "sraw", 30000.0 } }, {})
{
}

bool Sgp40Chip::answer(unsigned command, const std::vector<uint8_t>& args, std::vector<uint16_t>& words)
{
    if (command == 0x3682) {
        if (fault("probe"))
            return false;
        words = { 0x0000, 0x0123, 0x4567 };
    } else if (command == 0x260F) {
        // Two argument words, each with its checksum byte, make six bytes. Only the length is
        // tested, not the checksums.
        if (args.size() != 6)
            return false;
        words = { static_cast<uint16_t>(std::min(65535L, std::max(0L, std::lround(value("sraw"))))) };
    } else if (command == 0x280E) {
        words = { 0xD400 }; // self test passed
    }
    return true;
}

Scd4xChip::Scd4xChip()
    : SensirionChip({ { "co2", 600.0 }, { "temperature", 22.5 }, { "humidity", 45.0 } }, { "notready" })
{
}

bool Scd4xChip::answer(unsigned command, const std::vector<uint8_t>&, std::vector<uint16_t>& words)
{
    switch (command) {
    case 0x36F6: // wake up: not acknowledged
        return false;
    case 0x3682:
        // The serial number is refused during periodic measurement, so a driver must send the stop
        // command 0x3F86 before it identifies the chip.
        if (fault("probe") || _periodic)
            return false;
        words = { 0xBEEF, 0x1234, 0x5678 };
        return true;
    case 0x21B1:
        _periodic = true;
        return true;
    case 0x3F86:
        _periodic = false;
        return true;
    case 0x3646:
        return !_periodic;
    case 0xE4B8:
        // Ready is signalled by nonzero low bits: 0x8006 has them, 0x8000 does not. Reading the
        // measurement does not clear the state, so data stays ready for as long as the periodic
        // mode runs.
        words = { static_cast<uint16_t>(_periodic && !fault("notready") ? 0x8006 : 0x8000) };
        return true;
    case 0xEC05:
        words = { static_cast<uint16_t>(std::max(0L, std::lround(value("co2")))),
            ticks(value("temperature"), 45.0, 175.0, 65536.0),
            ticks(value("humidity"), 0.0, 100.0, 65536.0) };
        return true;
    default:
        return true;
    }
}

Slf3xChip::Slf3xChip()
    : SensirionChip({ { "flow", 0.0 }, { "temperature", 22.5 } }, {})
{
    _keepAnswer = true;
}

bool Slf3xChip::answer(unsigned command, const std::vector<uint8_t>&, std::vector<uint16_t>& words)
{
    switch (command) {
    case 0x3608: // water, continuous
        _continuous = true;
        words = measurement();
        return true;
    case 0x3FF9:
        _continuous = false;
        // This command returns no words, so onCommand() would keep the last measurement readable
        // after the stop.
        _answer.clear();
        return true;
    case 0x367C:
        if (_continuous || fault("probe"))
            return false;
        _identifying = true;
        return true;
    case 0xE102:
        // Identification takes two commands in order: 0x367C arms it and 0xE102 uses it up, so a
        // second 0xE102 alone is refused.
        if (!_identifying)
            return false;
        _identifying = false;
        words = { 0x0703, 0x0201, 0x0000, 0x0000, 0x1234, 0x5678 };
        return true;
    default:
        return true;
    }
}

std::vector<uint16_t> Slf3xChip::measurement() const
{
    // Negative flow is sent as two's complement: -1.5 ml/min becomes -750, or 0xFD12. Flow beyond
    // about 65.5 ml/min stops at 32767, because wrapping would reverse its sign.
    long flow = std::max(-32768L, std::min(32767L, std::lround(value("flow") * 500.0)));
    long temperature = std::max(-32768L, std::min(32767L, std::lround(value("temperature") * 200.0)));
    return { static_cast<uint16_t>(static_cast<int16_t>(flow)),
        static_cast<uint16_t>(static_cast<int16_t>(temperature)), 0 };
}

void Slf3xChip::changed()
{
    // A running measurement answers with the new values (and the new fault).
    if (!_continuous)
        return;
    // Must encode words exactly as onCommand() does, since the same reads fetch both. When idle,
    // the early return protects a pending identification answer.
    _answer.clear();
    for (uint16_t w : measurement()) {
        uint8_t bytes[2] = { static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w) };
        _answer.insert(_answer.end(), bytes, bytes + 2);
        _answer.push_back(crc8(bytes, 2));
    }
    applyWordFaults(_answer);
}
