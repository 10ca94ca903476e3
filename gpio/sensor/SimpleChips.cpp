/*
 * Performs short raw I2C transactions for several chips. The light sensor, port expander and DAC
 * calls open the bus, select the address, transfer and close again, so they share no state. The
 * ADS1115 functions work on a common descriptor instead: open first, then set the address, then
 * read channels. Nothing here locks that descriptor.
 */
#include "gpio/sensor/SimpleChips.h"

#include "common/VeskEnvironment.h"
#include "gpio/sensor/I2cDev.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// -1 means closed; the ADS1115 functions share this descriptor.
int gAdsFd = -1;

// Opens the bus and selects the address: the descriptor, or -1 / -2.
int openAt(const char* path, int address)
{
    int fd = openI2cBus(path);
    if (fd < 0) {
        std::printf("Failed to open %s\n", path);
        return -1;
    }
    // The address belongs to this open descriptor, so it must be selected before the first
    // transfer.
    if (::ioctl(fd, I2C_SLAVE, address) < 0) {
        std::printf("Failed to set i2c_slave address.\n");
        ::close(fd);
        return -2;
    }
    return fd;
}

// Both ports use this sequence and differ only in their register numbers. The direction register
// is written first, with 0 making all eight pins outputs; if that fails, the port value is not
// sent.
int writeMcp23017Port(const char* path, int address, uint8_t direction, uint8_t gpio, uint8_t value)
{
    VeskEnvironment::sleepMillis(20);
    int fd = openAt(path, address);
    if (fd < 0)
        return fd;
    const uint8_t outputs[2] = { direction, 0x00 };
    const uint8_t port[2] = { gpio, value };
    int rc = 0;
    if (::write(fd, outputs, 2) != 2) {
        std::perror("Write to register 1");
        rc = -1;
    } else {
        VeskEnvironment::sleepMillis(20);
        if (::write(fd, port, 2) != 2) {
            std::perror("Write to register 1");
            rc = -1;
        }
    }
    ::close(fd);
    return rc;
}

} // namespace

int readBh1750(const char* path, int address)
{
    int fd = openAt(path, address);
    if (fd < 0)
        return fd;
    const uint8_t mode = 0x10; // continuously high resolution
    // Error codes are negative and a count is 0 to 65535, so one int carries both.
    int rc;
    uint8_t data[2];
    if (::write(fd, &mode, 1) != 1)
        rc = -3;
    else if (::read(fd, data, 2) != 2)
        rc = -4;
    else
        rc = data[0] << 8 | data[1];
    ::close(fd);
    return rc;
}

int writeMcp23017PortA(const char* path, int address, uint8_t value)
{
    return writeMcp23017Port(path, address, 0x00, 0x12, value);
}

int writeMcp23017PortB(const char* path, int address, uint8_t value)
{
    return writeMcp23017Port(path, address, 0x01, 0x13, value);
}

// Reads exactly eight levels: {1, 0, 0.5, 0, 0, 0, 0, 0} sets bits 0 and 2 and gives 5.
uint8_t packPinLevels(const double levels[8])
{
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i)
        if (levels[i] > 0.0)
            value = static_cast<uint8_t>(value | 1 << i);
    return value;
}

int writeMcp4725(const char* path, int address, int code)
{
    int fd = openAt(path, address);
    if (fd < 0)
        return fd;
    // The 12-bit code goes out left-aligned in two bytes: 0xABC becomes 0xAB, 0xC0. Keep it within
    // 0 to 4095, since higher bits are cut off and 4096 would send 0.
    const uint8_t frame[3]
        = { 0x40, static_cast<uint8_t>((code >> 4) & 0xFF), static_cast<uint8_t>((code << 4) & 0xFF) };
    std::printf("WriteBuf[1] = %d  ", frame[1]);
    std::printf("WriteBuf[2] = %d  ", frame[2]);
    int rc = 0;
    if (::write(fd, frame, 3) != 3) {
        std::perror("Write to register 1");
        rc = -1;
    }
    ::close(fd);
    return rc;
}

int openAds1115(const char* path)
{
    // Releases an earlier descriptor, so opening twice does not leak one.
    closeAds1115();
    gAdsFd = openI2cBus(path);
    if (gAdsFd < 0) {
        std::printf("Failed to open the bus. ");
        return -1;
    }
    std::printf("Bus open ");
    return 1;
}

int setAds1115Address(int address)
{
    if (gAdsFd < 0 || ::ioctl(gAdsFd, I2C_SLAVE, address) < 0) {
        std::printf("Failed to set I2C_SLAVE at address: 0x%x. ", address);
        return -1;
    }
    std::printf("I2C_SLAVE set at address: 0x%x ", address);
    return 1;
}

// Starts a conversion, waits for it, points the chip at the result register and reads two bytes.
// It needs the bus opened and the address set beforehand.
float readAds1115Channel(int channel)
{
    static const uint8_t kMsb[4] = { 0xC3, 0xD3, 0xE3, 0xF3 };
    // An out-of-range channel prints a message but still converts with this setting.
    uint8_t msb = 0x83;
    if (channel >= 0 && channel <= 3)
        msb = kMsb[channel];
    else
        std::printf("Give a channel between 0-3");
    const uint8_t config[3] = { 0x01, msb, 0x01 };
    if (::write(gAdsFd, config, 3) != 3)
        return -1.0f;
    ::usleep(static_cast<useconds_t>(VeskEnvironment::scaledMicros(25)));
    // The conversion must finish first, or the result register would still hold the previous one.
    VeskEnvironment::sleepMillis(135);
    const uint8_t pointer = 0x00;
    if (::write(gAdsFd, &pointer, 1) != 1)
        return -1.0f;
    uint8_t data[2];
    if (::read(gAdsFd, data, 2) != 2) {
        std::printf("Error : Input/Output Error ");
        return -1.0f;
    }
    unsigned raw = static_cast<unsigned>(data[0] << 8 | data[1]);
    // Raw 16384 gives about 2.048 V. The raw value is unsigned, so a result is never negative and
    // -1.0 can only mean failure.
    return static_cast<float>(raw * 4.096 / 32767.0);
}

void closeAds1115()
{
    if (gAdsFd >= 0)
        ::close(gAdsFd);
    // Makes a repeated close harmless and later transfers fail.
    gAdsFd = -1;
}
