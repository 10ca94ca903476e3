#ifndef VESK_GPIO_SMBUSPROBE_H
#define VESK_GPIO_SMBUSPROBE_H

#include <cstdint>

union i2c_smbus_data;

// One SMBus transfer through the I2C_SMBUS request: the ioctl result.
int smbusAccess(int fd, char readWrite, uint8_t command, int size, union i2c_smbus_data* data);
// Reads one byte: the byte, or -1.
int smbusReadByte(int fd);

// Whether a chip answers at `address` on the open bus `fd`: 1 answered,
// 0 silent; -1 no descriptor, -2 I2C_FUNCS failed, -3 I2C_SLAVE failed,
// -4 neither quick write nor byte read supported.
int smbusProbe(int fd, int address);

#endif
