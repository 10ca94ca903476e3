#ifndef VESK_GPIO_SENSOR_BME280GLUE_H
#define VESK_GPIO_SENSOR_BME280GLUE_H

#include "platform/sensorkits/Bme280.h"

#include <cstdint>

// The bus side of the BME280 kit: one process-wide descriptor and device
// record at 0x76.

// 0, or -1 (open), -2 (I2C_SLAVE), -3 (the kit's initialisation).
int openBme280(const char* path);
void closeBme280();
int8_t bme280I2cRead(uint8_t devId, uint8_t reg, uint8_t* data, uint16_t length);
int8_t bme280I2cWrite(uint8_t devId, uint8_t reg, uint8_t* data, uint16_t length);
void bme280DelayMs(uint32_t ms);
// One forced measurement; false on any failure.
bool readBme280Sample(Bme280Data& sample);

#endif
