#ifndef VESK_PLATFORM_SENSORKITS_SENSIRION_H
#define VESK_PLATFORM_SENSORKITS_SENSIRION_H

#include <cstdint>

// Drivers of the Sensirion chips on "/dev/i2c-1" (under VESK_ROOT). Results:
// 0 success, SensorKit::kErrorBus on a failed transfer, SensorKit::kErrorCrc
// on a word whose CRC does not match. Temperatures and humidities are in
// milli-degrees Celsius and milli-percent RH.

// SHT3x at 0x44, on the descriptor shared with the SGP40 driver (open while
// either driver still uses it).
int sht3xInitBus();
// 0 when the chip answers its status read.
int sht3xProbe();
// One high-repeatability measurement (about 15 ms).
int sht3xMeasureBlockingRead(int32_t* temperature, int32_t* humidity);
void sht3xReleaseBus();

// SHT4x at 0x44 (when told so) or 0x45, on a descriptor of its own that every
// user initialises and releases.
void sht4xSelectAddress(bool at0x44);
int sht4xInitBus();
int sht4xSerialNumber(uint32_t* serial);
// One high-precision measurement (about 10 ms).
int sht4xMeasureBlockingRead(int32_t* temperature, int32_t* humidity);
void sht4xReleaseBus();

// SGP40 at 0x59, on the shared descriptor, with its VOC index algorithm.
constexpr int kSgp40ProbeFailed = -21;
// Bus initialisation, probe (serial number) and algorithm start: 0 or -21.
int sgp40Start();
// One raw measurement with default compensation (50 %RH, 25 °C), processed
// into the VOC index (0..500).
int sgp40MeasureVocIndex(int32_t* vocIndex);
void sgp40ReleaseBus();

// SCD4x at 0x62, on its own descriptor.
// 0 when "/dev/i2c-1" opened, else -1.
int scd4xInitBus();
int scd4xWakeUp();
int scd4xStopPeriodicMeasurement(); // 500 ms
int scd4xReinit(); // 20 ms
int scd4xGetSerialNumber(uint16_t* word0, uint16_t* word1, uint16_t* word2);
int scd4xStartPeriodicMeasurement();
int scd4xGetDataReadyFlag(bool* ready);
// CO2 in ppm, temperature and humidity in milli-units.
int scd4xReadMeasurement(uint16_t* co2, int32_t* temperature, int32_t* humidity);
void scd4xReleaseBus();

// SLF3x liquid flow sensor at 0x08, on its own descriptor.
int slf3xInitBus();
int slf3xStopContinuousMeasurement();
int slf3xReadProductIdentifier(uint32_t* productIdentifier, uint8_t serialNumber[8]);
int slf3xStartH2oContinuousMeasurement(); // 12 ms
int slf3xReadMeasurementDataRaw(int16_t* rawFlow, int16_t* rawTemperature, uint16_t* signalingFlags);
void slf3xReleaseBus();

#endif
