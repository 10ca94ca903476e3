#ifndef VESK_PLATFORM_WIRINGPI_H
#define VESK_PLATFORM_WIRINGPI_H

// The part of wiringPi the hub uses, over the Linux GPIO sysfs files.
// Pins are wiringPi numbers of the Orange Pi Zero header (OrangePiZeroPins.h).

#define INPUT 0
#define OUTPUT 1
#define LOW 0
#define HIGH 1

#ifdef __cplusplus
extern "C" {
#endif

int wiringPiSetup(void);
void pinMode(int pin, int mode);
void digitalWrite(int pin, int value);

#ifdef __cplusplus
}
#endif

#endif
