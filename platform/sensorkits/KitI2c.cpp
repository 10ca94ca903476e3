/*
 * Moves bytes and CRC-checked words over Linux i2c-dev descriptors. writeCommand and readWords add
 * the word framing on top of writeBytes and readBytes, which select the chip's address on every
 * transfer, so one descriptor can serve several chips.
 */
#include "platform/sensorkits/KitI2c.h"

#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace SensorKit {

int openBus(const char* boardPath)
{
    return ::open(VeskEnvironment::path(boardPath).c_str(), O_RDWR | O_CLOEXEC);
}

// Sets the caller's descriptor to -1, so closing twice does nothing and later transfers fail with
// kErrorBus.
void closeBus(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int writeBytes(int fd, int address, const uint8_t* data, size_t length)
{
    if (fd < 0 || ::ioctl(fd, I2C_SLAVE, address) < 0)
        return kErrorBus;
    return ::write(fd, data, length) == static_cast<ssize_t>(length) ? 0 : kErrorBus;
}

int readBytes(int fd, int address, uint8_t* data, size_t length)
{
    if (fd < 0 || ::ioctl(fd, I2C_SLAVE, address) < 0)
        return kErrorBus;
    return ::read(fd, data, length) == static_cast<ssize_t>(length) ? 0 : kErrorBus;
}

void sleepMs(long ms)
{
    VeskEnvironment::sleepMillis(ms);
}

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

// The command itself carries no CRC: with one argument the frame is two command bytes, two data
// bytes and one CRC byte.
int writeCommand(int fd, int address, uint16_t command, const uint16_t* args, size_t count)
{
    std::vector<uint8_t> frame { static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command) };
    for (size_t i = 0; i < count; ++i) {
        uint8_t word[2] = { static_cast<uint8_t>(args[i] >> 8), static_cast<uint8_t>(args[i]) };
        frame.insert(frame.end(), word, word + 2);
        frame.push_back(crc8(word, 2));
    }
    return writeBytes(fd, address, frame.data(), frame.size());
}

int readWords(int fd, int address, uint16_t* words, size_t count)
{
    std::vector<uint8_t> bytes(count * 3);
    if (readBytes(fd, address, bytes.data(), bytes.size()) != 0)
        return kErrorBus;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* word = &bytes[i * 3];
        // Words before a bad one have already been stored, so after kErrorCrc the array may be
        // partly filled and must not be used.
        if (crc8(word, 2) != word[2])
            return kErrorCrc;
        words[i] = static_cast<uint16_t>(word[0] << 8 | word[1]);
    }
    return 0;
}

} // namespace SensorKit
