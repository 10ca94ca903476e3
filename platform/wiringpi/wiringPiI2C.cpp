/*
 * Opens an I2C bus device, binds the descriptor to one chip address and sends SMBus writes through
 * the I2C_SMBUS ioctl. Setup has to come first, because the address is given only there and the
 * writes carry just the descriptor, which then belongs to the caller.
 */
#include "platform/wiringpi/wiringPiI2C.h"

#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int smbusAccess(int fd, char readWrite, uint8_t command, int size, union i2c_smbus_data* data)
{
    struct i2c_smbus_ioctl_data args;
    args.read_write = readWrite;
    args.command = command;
    args.size = size;
    args.data = data;
    return ::ioctl(fd, I2C_SMBUS, &args);
}

} // namespace

int wiringPiI2CSetupInterface(const char* device, int devId)
{
    std::string path = VeskEnvironment::path(device ? device : "");
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::ioctl(fd, I2C_SLAVE, devId) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int wiringPiI2CSetup(int devId)
{
    return wiringPiI2CSetupInterface("/dev/i2c-0", devId);
}

int wiringPiI2CWrite(int fd, int data)
{
    // An SMBus byte write has no data block: the value travels in the command field, hence the
    // null pointer.
    return smbusAccess(fd, I2C_SMBUS_WRITE, static_cast<uint8_t>(data), I2C_SMBUS_BYTE, nullptr);
}

int wiringPiI2CWriteReg8(int fd, int reg, int value)
{
    union i2c_smbus_data data;
    data.byte = static_cast<uint8_t>(value);
    return smbusAccess(fd, I2C_SMBUS_WRITE, static_cast<uint8_t>(reg), I2C_SMBUS_BYTE_DATA, &data);
}
