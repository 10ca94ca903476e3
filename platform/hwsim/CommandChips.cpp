/*
 * Simulates command-driven I2C chips in which a write and a later read are joined only by the
 * bytes kept in _answer. CommandChip::write() hands the frame to the chip's onCommand(), which may
 * leave an answer, and CommandChip::read() copies that answer out. Measured values come from
 * value(), or from raw() where a chip sends 16-bit words, and fault() switches spoil the answer as
 * it is built, so values and faults must be set before the command, not before the read.
 */
#include "platform/hwsim/CommandChips.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// CRC-8 with polynomial 0x31, start value 0 and the highest bit first. The single byte 0x01 is
// shifted seven times to 0x80, and the eighth shift drops that bit and leaves 0x31.
uint8_t htu21Crc(const uint8_t* data, size_t length)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x31) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

long clampRound(double v, long lo, long hi)
{
    return std::min(hi, std::max(lo, std::lround(v)));
}

} // namespace

int CommandChip::write(const uint8_t* data, size_t length)
{
    return onCommand(std::vector<uint8_t>(data, data + length));
}

int CommandChip::read(uint8_t* data, size_t length)
{
    if (_answer.empty())
        return -ENXIO; // nothing ready: the chip does not acknowledge its address
    // A read longer than the answer is filled up with 0xFF, as on an idle bus whose data line is
    // pulled high.
    for (size_t i = 0; i < length; ++i)
        data[i] = i < _answer.size() ? _answer[i] : 0xFF;
    if (!_keepAnswer)
        _answer.clear();
    return 0;
}

Htu21Chip::Htu21Chip()
    : CommandChip({ { "temperature", 22.5 }, { "humidity", 45.0 } }, {})
{
}

int Htu21Chip::onCommand(const std::vector<uint8_t>& frame)
{
    // A frame of another length is acknowledged but leaves the earlier answer in place.
    if (frame.size() != 1)
        return 0;
    uint8_t cmd = frame[0];
    long word;
    if (cmd == 0xF3 || cmd == 0xE3) {
        word = raw("temperature");
        // A negative raw() means that no raw word is set, so the word is worked out from the
        // value. 22.5 °C gives 25865 (0x6509), and clearing the two status bits makes it 0x6508.
        if (word < 0)
            word = clampRound((value("temperature") + 46.85) / 175.72 * 65536.0, 0, 0xFFFF) & 0xFFFC;
    } else if (cmd == 0xF5 || cmd == 0xE5) {
        word = raw("humidity");
        // Bit 1 marks the word as humidity. 45 %RH gives 26739 (0x6873), which becomes 0x6872.
        if (word < 0)
            word = (clampRound((value("humidity") + 6.0) / 125.0 * 65536.0, 0, 0xFFFF) & 0xFFFC) | 0x02;
    } else if (cmd == 0xE7) {
        _answer = { 0x02 };
        return 0;
    } else {
        _answer.clear(); // reset and other commands
        return 0;
    }
    _answer = { static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word) };
    // The checksum covers the two data bytes and must be added before the faults: "crc" changes
    // the third byte, while "ones" replaces all three and wins when both are set.
    _answer.push_back(htu21Crc(_answer.data(), 2));
    if (fault("ones"))
        _answer = { 0xFF, 0xFF, 0xFF };
    else if (fault("crc"))
        _answer[2] ^= 0x5A;
    return 0;
}

Bh1750Chip::Bh1750Chip()
    : CommandChip({ { "lux", 100.0 } }, {})
{
}

int Bh1750Chip::onCommand(const std::vector<uint8_t>& frame)
{
    if (frame.size() != 1)
        return 0;
    if (frame[0] == 0x10 || frame[0] == 0x11 || frame[0] == 0x13 || frame[0] == 0x20) {
        long count = raw("lux");
        // 100 lux becomes the count 120, sent as 0x00 0x78. A raw count is sent without scaling.
        if (count < 0)
            count = clampRound(value("lux") * 1.2, 0, 0xFFFF);
        _answer = { static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count) };
        if (fault("ones"))
            _answer = { 0xFF, 0xFF };
        // Repeated reads return this same count until another measuring command replaces it; a
        // changed lux value does not show before then.
        _keepAnswer = true;
    }
    return 0;
}

Mcp4725Chip::Mcp4725Chip()
    : CommandChip({ { "code", 0.0 }, { "voltage", 0.0 } }, {})
{
}

int Mcp4725Chip::onCommand(const std::vector<uint8_t>& frame)
{
    int code = -1;
    // Both layouts carry a 12-bit code: the register write has its upper eight bits in the second
    // byte, fast mode has its upper four in the first. The bytes 0x40 0x80 0x00 give 2048, about
    // 1.65 V.
    if (frame.size() >= 3 && (frame[0] & 0xE0) == 0x40)
        code = frame[1] << 4 | frame[2] >> 4; // write DAC register
    else if (frame.size() >= 2 && (frame[0] & 0xC0) == 0)
        code = (frame[0] & 0x0F) << 8 | frame[1]; // fast mode
    if (code >= 0) {
        setValue("code", code);
        setValue("voltage", code * 3.3 / 4095.0);
    }
    return 0;
}

EzoChip::EzoChip(bool humidity)
    : CommandChip({ { "ph", 7.0 }, { "humidity", 45.0 }, { "temperature", 22.0 } },
        { "status2", "status254", "status255", "single" })
    , _humidity(humidity)
{
}

int EzoChip::onCommand(const std::vector<uint8_t>& frame)
{
    std::string command(frame.begin(), frame.end());
    char text[32] = {};
    if (command == "R") {
        if (_humidity && fault("single"))
            std::snprintf(text, sizeof text, "%.2f", value("humidity"));
        else if (_humidity)
            std::snprintf(text, sizeof text, "%.2f,%.2f", value("humidity"), value("temperature"));
        else
            std::snprintf(text, sizeof text, "%.3f", value("ph"));
    }
    uint8_t status = 1;
    if (fault("status2"))
        status = 2;
    else if (fault("status254"))
        status = 254;
    else if (fault("status255"))
        status = 255;
    // The answer is the status byte, the text and a closing zero. A command other than "R" has no
    // text and gives { 1, 0 }, and a status fault changes only the first byte, so the reading
    // still follows it.
    _answer.assign(1, status);
    _answer.insert(_answer.end(), text, text + std::strlen(text));
    _answer.push_back(0);
    return 0;
}

AckOnlyChip::AckOnlyChip()
    : CommandChip({}, {})
{
}
