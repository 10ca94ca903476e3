/*
 * Finds out whether a chip answers on an I2C bus: smbusProbe() asks the adapter what it supports,
 * binds the descriptor to the address and then tries one transfer through smbusAccess().
 */
#include "gpio/SmbusProbe.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>

int smbusAccess(int fd, char readWrite, uint8_t command, int size, union i2c_smbus_data* data)
{
    struct i2c_smbus_ioctl_data args;
    args.read_write = readWrite;
    args.command = command;
    args.size = size;
    args.data = data;
    return ::ioctl(fd, I2C_SMBUS, &args);
}

int smbusReadByte(int fd)
{
    union i2c_smbus_data data;
    if (smbusAccess(fd, I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data) != 0)
        return -1;
    return data.byte;
}

int smbusProbe(int fd, int address)
{
    if (fd < 0)
        return -1;
    unsigned long funcs = 0;
    if (::ioctl(fd, I2C_FUNCS, &funcs) < 0)
        return -2;
    if (::ioctl(fd, I2C_SLAVE, address) < 0)
        return -3;
    // Tried first because it carries no data, hence the null pointer; the byte read is the
    // fallback.
    if (funcs & I2C_FUNC_SMBUS_QUICK)
        return smbusAccess(fd, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr) == 0 ? 1 : 0;
    if (funcs & I2C_FUNC_SMBUS_READ_BYTE)
        return smbusReadByte(fd) >= 0 ? 1 : 0;
    return -4;
}
