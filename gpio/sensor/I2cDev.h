#ifndef VESK_GPIO_SENSOR_I2CDEV_H
#define VESK_GPIO_SENSOR_I2CDEV_H

// Opens an i2c-dev path of the board (such as "/dev/i2c-1", under VESK_ROOT)
// read-write: the descriptor or -1.
int openI2cBus(const char* boardPath);

#endif
