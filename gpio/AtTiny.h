#ifndef VESK_GPIO_ATTINY_H
#define VESK_GPIO_ATTINY_H

#include <cstdint>

// Host side of the companion board's I2C protocol: three-byte frames
// {command, argument, command ^ argument}; relay reads answer one byte.
// One connection per process. No locking here: callers hold the device lock.

// 0, or -1 when the bus cannot be opened or the address selected (0 selects 5).
int attinyOpen(const char* path, int address);
int attinyClose();

// 0, -1 for a length above 128 (or below 0), -2 when the write fails.
int user_i2c_write(int fd, const uint8_t* bytes, int length);
// 0, or a negative value when the read fails.
int user_i2c_read(int fd, uint8_t* buffer, int length);

// Fills byte 2 of the frame and writes it: 0 or -2.
int attinySendFrame(uint8_t* frame);
int attinyRead(uint8_t* buffer, int length);

int attinyFeedWatchdog();
// Argument 0 to 3: relay 1 on/off, relay 2 on/off. -1 out of range, -2 write failed.
int attinySetRelay(int argument);
// Argument 4 disables, 5 enables the board's push buttons. -1 out of range, -2 write failed.
int attinySetButtonsEnabled(int argument);
// Argument 5 (relay 1) or 6 (relay 2): the reply byte, -1 out of range,
// -2 write failed, -3 read failed.
int attinyReadRelay(int argument);

#endif
