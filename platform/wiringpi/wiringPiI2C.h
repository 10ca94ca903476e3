#ifndef VESK_PLATFORM_WIRINGPII2C_H
#define VESK_PLATFORM_WIRINGPII2C_H

// The part of wiringPi's I2C helpers the hub uses, over the i2c-dev devices.
// Setup returns a descriptor or -1; the transfers return the ioctl result.

#ifdef __cplusplus
extern "C" {
#endif

int wiringPiI2CSetup(int devId);
int wiringPiI2CSetupInterface(const char* device, int devId);
int wiringPiI2CWrite(int fd, int data);
int wiringPiI2CWriteReg8(int fd, int reg, int data);

#ifdef __cplusplus
}
#endif

#endif
