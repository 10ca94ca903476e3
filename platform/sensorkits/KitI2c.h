#ifndef VESK_PLATFORM_SENSORKITS_KITI2C_H
#define VESK_PLATFORM_SENSORKITS_KITI2C_H

#include <cstddef>
#include <cstdint>

// Bus helpers shared by the sensor kits: plain i2c-dev transfers on "/dev/i2c-N"
// (under VESK_ROOT) and the word framing of the Sensirion chips.
namespace SensorKit {

// Error results of the Sensirion kits.
constexpr int kErrorBus = -1;
constexpr int kErrorCrc = -2;

// Opens a board path such as "/dev/i2c-1" read-write: the descriptor or -1.
int openBus(const char* boardPath);
void closeBus(int& fd);

// Selects the address and moves the bytes: 0, or kErrorBus on a short or
// failed transfer.
int writeBytes(int fd, int address, const uint8_t* data, size_t length);
int readBytes(int fd, int address, uint8_t* data, size_t length);

// Sleeps the kit's own waits (scaled by VESK_TIME_SCALE).
void sleepMs(long ms);

// CRC-8 of the Sensirion chips: polynomial 0x31, initial value 0xFF.
uint8_t crc8(const uint8_t* data, size_t length);

// A 16-bit command followed by arguments, each argument word with its CRC.
int writeCommand(int fd, int address, uint16_t command, const uint16_t* args = nullptr, size_t count = 0);
// Reads `count` words, each followed by its CRC: 0, kErrorBus or kErrorCrc.
int readWords(int fd, int address, uint16_t* words, size_t count);

} // namespace SensorKit

#endif
