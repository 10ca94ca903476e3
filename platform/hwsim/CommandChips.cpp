#include "platform/hwsim/CommandChips.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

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
    if (frame.size() != 1)
        return 0;
    uint8_t cmd = frame[0];
    long word;
    if (cmd == 0xF3 || cmd == 0xE3) {
        word = raw("temperature");
        if (word < 0)
            word = clampRound((value("temperature") + 46.85) / 175.72 * 65536.0, 0, 0xFFFF) & 0xFFFC;
    } else if (cmd == 0xF5 || cmd == 0xE5) {
        word = raw("humidity");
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
    _answer.push_back(htu21Crc(_answer.data(), 2));
    if (fault("ones"))
        _answer = { 0xFF, 0xFF, 0xFF };
    else if (fault("crc"))
        _answer[2] ^= 0x5A;
    return 0;
}
