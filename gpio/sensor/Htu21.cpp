/*
 * Measures temperature and then humidity on an HTU21D, each by a command, a wait and a three-byte
 * answer checked by CRC. The first failure is kept in errorCode, and later calls return it without
 * touching the bus until the caller resets it to 0. Both outputs are written only when both
 * measurements succeed.
 */
#include "gpio/sensor/Htu21.h"

#include "common/VeskEnvironment.h"
#include "platform/wiringpi/wiringPiI2C.h"

#include <unistd.h>

#include <cstdint>

namespace {

// CRC-8 of the HTU21D: polynomial x^8 + x^5 + x^4 + 1, initial value 0.
uint8_t checksum(const uint8_t* data, int length)
{
    uint8_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x31) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

// The raw 16-bit value without its two status bits, or -1.
long measure(int fd, int command)
{
    if (wiringPiI2CWrite(fd, command) < 0)
        return -1;
    VeskEnvironment::sleepMillis(100);
    uint8_t buffer[3];
    if (::read(fd, buffer, 3) != 3 || checksum(buffer, 2) != buffer[2])
        return -1;
    return (buffer[0] << 8 | buffer[1]) & 0xFFFC;
}

} // namespace

int readHtu21(int fd, int& errorCode, float& temperature, float& humidity)
{
    if (errorCode != 0)
        return errorCode;
    long rawT = measure(fd, 0xF3);
    long rawH = rawT < 0 ? -1 : measure(fd, 0xF5);
    if (rawT < 0 || rawH < 0) {
        errorCode = -1;
        return -1;
    }
    // For example, a raw value of 26624 is 0.40625 of full scale, giving about 24.54 °C here or
    // 44.78 %RH below.
    temperature = -46.85f + 175.72f * static_cast<float>(rawT / 65536.0);
    humidity = -6.0f + 125.0f * static_cast<float>(rawH / 65536.0);
    return 0;
}
