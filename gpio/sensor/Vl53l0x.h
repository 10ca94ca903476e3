#ifndef VESK_GPIO_SENSOR_VL53L0X_H
#define VESK_GPIO_SENSOR_VL53L0X_H

// VL53L0X time-of-flight distance sensor: one process-wide descriptor.

// Opens "/dev/i2c-<bus>", initialises and calibrates the chip: 1, or 0.
int vl53l0xInit(int bus, int address, int longRange);
// One single-shot range in millimetres; -1 when the start never completes,
// 65535 when the result never arrives.
int vl53l0xReadDistance();
void vl53l0xGetModel(int* model, int* revision);
void vl53l0xClose();

#endif
