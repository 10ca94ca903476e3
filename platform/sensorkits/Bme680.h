#ifndef VESK_PLATFORM_SENSORKITS_BME680_H
#define VESK_PLATFORM_SENSORKITS_BME680_H

#include <cstdint>

// The BME680 sensor API: chip check and calibration read, settings, power
// mode, profile duration and one field of compensated data (integer
// compensation), over callbacks that the caller supplies for the bus.

constexpr int8_t BME680_OK = 0;
constexpr int8_t BME680_E_NULL_PTR = -1;
constexpr int8_t BME680_E_COM_FAIL = -2;
constexpr int8_t BME680_E_DEV_NOT_FOUND = -3;
constexpr int8_t BME680_W_NO_NEW_DATA = 2;

constexpr uint8_t BME680_CHIP_ID = 0x61;
constexpr uint8_t BME680_SLEEP_MODE = 0;
constexpr uint8_t BME680_FORCED_MODE = 1;

constexpr uint8_t BME680_NEW_DATA_MSK = 0x80;
constexpr uint8_t BME680_GASM_VALID_MSK = 0x20;
constexpr uint8_t BME680_HEAT_STAB_MSK = 0x10;

// Settings selection bits.
constexpr uint16_t BME680_OST_SEL = 1;
constexpr uint16_t BME680_OSP_SEL = 2;
constexpr uint16_t BME680_OSH_SEL = 4;
constexpr uint16_t BME680_GAS_MEAS_SEL = 8;
constexpr uint16_t BME680_FILTER_SEL = 16;
constexpr uint16_t BME680_HCNTRL_SEL = 32;
constexpr uint16_t BME680_RUN_GAS_SEL = 64;

enum Bme680Intf { BME680_SPI_INTF, BME680_I2C_INTF };

using Bme680ComFn = int8_t (*)(uint8_t devId, uint8_t reg, uint8_t* data, uint16_t length);
using Bme680DelayFn = void (*)(uint32_t ms);

struct Bme680Calib {
    uint16_t parH1, parH2;
    int8_t parH3, parH4, parH5;
    uint8_t parH6;
    int8_t parH7;
    int8_t parGh1;
    int16_t parGh2;
    int8_t parGh3;
    uint16_t parT1;
    int16_t parT2;
    int8_t parT3;
    uint16_t parP1;
    int16_t parP2;
    int8_t parP3;
    int16_t parP4, parP5;
    int8_t parP6, parP7;
    int16_t parP8, parP9;
    uint8_t parP10;
    int32_t tFine;
    uint8_t resHeatRange;
    int8_t resHeatVal;
    int8_t rangeSwErr;
};

struct Bme680TphSett {
    uint8_t osH, osT, osP, filter;
};

struct Bme680GasSett {
    uint8_t nbConv, heatrCtrl, runGas;
    uint16_t heatrTemp, heatrDur;
};

// Temperature in hundredths of a degree, pressure in Pa, humidity in
// thousandths of a percent, gas resistance in ohms.
struct Bme680FieldData {
    uint8_t status;
    int16_t temperature;
    uint32_t pressure;
    uint32_t humidity;
    uint32_t gasResistance;
};

struct Bme680Dev {
    uint8_t chipId;
    uint8_t devId;
    Bme680Intf intf;
    int8_t ambTemp;
    Bme680Calib calib;
    Bme680TphSett tphSett;
    Bme680GasSett gasSett;
    uint8_t powerMode;
    Bme680ComFn read;
    Bme680ComFn write;
    Bme680DelayFn delayMs;
};

int8_t bme680Init(Bme680Dev* dev);
int8_t bme680SetSensorSettings(uint16_t desiredSettings, Bme680Dev* dev);
int8_t bme680SetSensorMode(Bme680Dev* dev);
int8_t bme680GetSensorMode(Bme680Dev* dev);
void bme680GetProfileDur(uint16_t* duration, const Bme680Dev* dev);
int8_t bme680GetSensorData(Bme680FieldData* data, Bme680Dev* dev);

#endif
