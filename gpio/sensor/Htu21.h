#ifndef VESK_GPIO_SENSOR_HTU21_H
#define VESK_GPIO_SENSOR_HTU21_H

// HTU21D on a descriptor opened through wiringPi's I2C interface: one
// temperature (0xF3) and one humidity (0xF5) measurement without hold. A
// non-zero `errorCode` is returned at once; a failed transfer or a wrong
// checksum sets it to -1 and returns -1.
int readHtu21(int fd, int& errorCode, float& temperature, float& humidity);

#endif
