#ifndef VESK_PLATFORM_SENSORKITS_BME280_H
#define VESK_PLATFORM_SENSORKITS_BME280_H

#include <cstdint>

// The BME280 sensor API: chip check and calibration read, settings, power
// mode and compensated data (integer compensation), over callbacks that the
// caller supplies for the bus.

constexpr int8_t BME280_OK = 0;
constexpr int8_t BME280_E_NULL_PTR = -1;
constexpr int8_t BME280_E_DEV_NOT_FOUND = -2;
constexpr int8_t BME280_E_INVALID_LEN = -3;
constexpr int8_t BME280_E_COMM_FAIL = -4;
constexpr int8_t BME280_E_NO_DATA = -5;

constexpr uint8_t BME280_I2C_ADDR_PRIM = 0x76;
constexpr uint8_t BME280_CHIP_ID = 0x60;

constexpr uint8_t BME280_SLEEP_MODE = 0x00;
constexpr uint8_t BME280_FORCED_MODE = 0x01;
constexpr uint8_t BME280_NORMAL_MODE = 0x03;

constexpr uint8_t BME280_NO_OVERSAMPLING = 0x00;
constexpr uint8_t BME280_OVERSAMPLING_1X = 0x01;
constexpr uint8_t BME280_OVERSAMPLING_2X = 0x02;
constexpr uint8_t BME280_OVERSAMPLING_4X = 0x03;
constexpr uint8_t BME280_OVERSAMPLING_8X = 0x04;
constexpr uint8_t BME280_OVERSAMPLING_16X = 0x05;
constexpr uint8_t BME280_FILTER_COEFF_OFF = 0x00;
constexpr uint8_t BME280_FILTER_COEFF_16 = 0x04;

// Settings selection bits for bme280SetSensorSettings.
constexpr uint8_t BME280_OSR_PRESS_SEL = 1;
constexpr uint8_t BME280_OSR_TEMP_SEL = 1 << 1;
constexpr uint8_t BME280_OSR_HUM_SEL = 1 << 2;
constexpr uint8_t BME280_FILTER_SEL = 1 << 3;
constexpr uint8_t BME280_STANDBY_SEL = 1 << 4;
constexpr uint8_t BME280_ALL_SETTINGS_SEL = 0x1F;

enum Bme280Intf { BME280_SPI_INTF, BME280_I2C_INTF };

using Bme280ComFn = int8_t (*)(uint8_t devId, uint8_t reg, uint8_t* data, uint16_t length);
using Bme280DelayFn = void (*)(uint32_t ms);

struct Bme280CalibData {
    uint16_t digT1;
    int16_t digT2, digT3;
    uint16_t digP1;
    int16_t digP2, digP3, digP4, digP5, digP6, digP7, digP8, digP9;
    uint8_t digH1;
    int16_t digH2;
    uint8_t digH3;
    int16_t digH4, digH5;
    int8_t digH6;
    int32_t tFine;
};

struct Bme280Settings {
    uint8_t osrP;
    uint8_t osrT;
    uint8_t osrH;
    uint8_t filter;
    uint8_t standbyTime;
};

// Pressure in hundredths of a Pa, temperature in hundredths of a degree,
// humidity in 1/1024 %RH.
struct Bme280Data {
    uint32_t pressure;
    int32_t temperature;
    uint32_t humidity;
};

struct Bme280Dev {
    uint8_t chipId;
    uint8_t devId;
    Bme280Intf intf;
    Bme280ComFn read;
    Bme280ComFn write;
    Bme280DelayFn delayMs;
    Bme280CalibData calibData;
    Bme280Settings settings;
    Bme280Data data;
};

int8_t bme280Init(Bme280Dev* dev);
int8_t bme280SoftReset(Bme280Dev* dev);
int8_t bme280SetSensorSettings(uint8_t desiredSettings, Bme280Dev* dev);
int8_t bme280SetSensorMode(uint8_t mode, Bme280Dev* dev);
int8_t bme280GetSensorMode(uint8_t* mode, Bme280Dev* dev);
// Reads and compensates all three values into `data`.
int8_t bme280GetSensorData(Bme280Data* data, Bme280Dev* dev);

// The integer compensation of the raw values (exposed for tests).
int32_t bme280CompensateTemperature(int32_t adcT, Bme280CalibData& calib);
uint32_t bme280CompensatePressure(int32_t adcP, const Bme280CalibData& calib);
uint32_t bme280CompensateHumidity(int32_t adcH, const Bme280CalibData& calib);

#endif
