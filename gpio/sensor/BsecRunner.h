#ifndef VESK_GPIO_SENSOR_BSECRUNNER_H
#define VESK_GPIO_SENSOR_BSECRUNNER_H

#include <cstdint>

// The air-quality runner: one background thread per process that drives the
// BME680 at 0x77 and the air-quality library at the library's pace (one
// sample every 3 s), keeps the library's state in
// "/opt/vesk/config/bsec_iaq.state" and leaves the latest outputs for the
// BME680 sensor object.

struct BsecOutputs {
    float iaq = 0;
    uint32_t iaqAccuracy = 0;
    float temperature = 0; // heat-compensated, °C
    float humidity = 0; // heat-compensated, %RH
    float pressure = 0; // Pa
    float gasResistance = 0; // ohms
    float co2Equivalent = 0; // ppm
    float breathVocEquivalent = 0; // ppm
    int bsecStatus = 0; // 0 when the last step succeeded
};

// Opens the bus, initialises chip and library and starts the thread: 0 or -1.
int startBsecThread(const char* path);
// Stops the loop (within one sample period), joins the thread, closes the bus.
void stopBsecThread();
// A copy of the latest outputs.
BsecOutputs getBsecOutputs();

// Callbacks of the sensor API and the library.
int8_t bus_write(uint8_t devAddress, uint8_t reg, uint8_t* data, uint16_t length);
int8_t bus_read(uint8_t devAddress, uint8_t reg, uint8_t* data, uint16_t length);
// Monotonic time in microseconds; it runs faster under VESK_TIME_SCALE, so the
// library's pace scales like the program's own waits.
int64_t get_timestamp_us();
void output_ready(int64_t timestamp, float iaq, uint8_t iaqAccuracy, float temperature, float humidity,
    float pressure, float rawTemperature, float rawHumidity, float gas, int bsecStatus, float staticIaq,
    float co2Equivalent, float breathVocEquivalent);
uint32_t state_load(uint8_t* buffer, uint32_t size);
uint32_t config_load(uint8_t* buffer, uint32_t size);
// Written to a temporary file and renamed over the state file.
void state_save(const uint8_t* buffer, uint32_t size);
// Reads a file from `offset` into the buffer: the count read, 0 on any failure
// (missing file, or more than the buffer holds).
uint32_t loadBinaryFile(uint8_t* buffer, uint32_t size, const char* path, uint32_t offset);

#endif
