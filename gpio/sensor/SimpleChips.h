#ifndef VESK_GPIO_SENSOR_SIMPLECHIPS_H
#define VESK_GPIO_SENSOR_SIMPLECHIPS_H

#include <cstdint>

// Drivers of the small chips on bus 1; each opens and closes the bus per call
// (except the ADS1115, which keeps one process-wide descriptor).

// BH1750 light sensor: the raw count (0..65535) of one high-resolution
// reading, or -1 (open), -2 (address), -3 (mode write), -4 (read).
int readBh1750(const char* path, int address);

// MCP23017 expander: all pins of the port as outputs, then the port value.
// 0, or -1 (open or write), -2 (address).
int writeMcp23017PortA(const char* path, int address, uint8_t value);
int writeMcp23017PortB(const char* path, int address, uint8_t value);
// Bit i set when level i > 0.
uint8_t packPinLevels(const double levels[8]);

// MCP4725 converter: the 12-bit code to the DAC register. 0, -1 or -2.
int writeMcp4725(const char* path, int address, int code);

// ADS1115 converter.
int openAds1115(const char* path);
int setAds1115Address(int address);
// One single-shot conversion of AINn against ground at ±4.096 V: volts, or
// -1.0 on failure.
float readAds1115Channel(int channel);
void closeAds1115();

#endif
