#ifndef VESK_PLATFORM_SENSORKITS_BSEC_H
#define VESK_PLATFORM_SENSORKITS_BSEC_H

#include <cstdint>

// A small stand-in for the closed air-quality library of the BME680, with its
// operations: initialisation, configuration and state blobs, subscription,
// sensor control (measurement settings and the next call time) and
// processing. The index is derived from the gas resistance against a learnt
// clean-air baseline: 0..500, 25 for clean air; accuracy 0 (learning), 1, 2,
// 3 (calibrated) as samples accumulate. The state blob carries the baseline
// and the number of samples learnt.

constexpr int BSEC_OK = 0;
constexpr int BSEC_E_DOSTEPS_INVALIDINPUT = -1;
constexpr int BSEC_E_SU_WRONGDATARATE = -10;
constexpr int BSEC_E_CONFIG_EMPTY = -20;
constexpr int BSEC_E_CONFIG_INSUFFICIENTBUFFER = -21;
constexpr int BSEC_E_PARSE_SECTIONEXCEEDSWORKBUFFER = -32;
constexpr int BSEC_E_STATE_INVALID = -33;

constexpr uint32_t BSEC_MAX_PROPERTY_BLOB_SIZE = 454;
constexpr uint32_t BSEC_MAX_STATE_BLOB_SIZE = 139;
constexpr uint8_t BSEC_NUMBER_OUTPUTS = 14;

// Input ids.
constexpr uint8_t BSEC_INPUT_PRESSURE = 1;
constexpr uint8_t BSEC_INPUT_HUMIDITY = 2;
constexpr uint8_t BSEC_INPUT_TEMPERATURE = 3;
constexpr uint8_t BSEC_INPUT_GASRESISTOR = 4;
constexpr uint8_t BSEC_INPUT_HEATSOURCE = 14;

// Output ids.
constexpr uint8_t BSEC_OUTPUT_IAQ = 1;
constexpr uint8_t BSEC_OUTPUT_STATIC_IAQ = 2;
constexpr uint8_t BSEC_OUTPUT_CO2_EQUIVALENT = 3;
constexpr uint8_t BSEC_OUTPUT_BREATH_VOC_EQUIVALENT = 4;
constexpr uint8_t BSEC_OUTPUT_RAW_TEMPERATURE = 6;
constexpr uint8_t BSEC_OUTPUT_RAW_PRESSURE = 7;
constexpr uint8_t BSEC_OUTPUT_RAW_HUMIDITY = 8;
constexpr uint8_t BSEC_OUTPUT_RAW_GAS = 9;
constexpr uint8_t BSEC_OUTPUT_STABILIZATION_STATUS = 12;
constexpr uint8_t BSEC_OUTPUT_RUN_IN_STATUS = 13;
constexpr uint8_t BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_TEMPERATURE = 14;
constexpr uint8_t BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_HUMIDITY = 15;

constexpr float BSEC_SAMPLE_RATE_LP = 0.33333f;

// Bits of processData: which inputs the library wants.
constexpr uint32_t BSEC_PROCESS_PRESSURE = 1 << (BSEC_INPUT_PRESSURE - 1);
constexpr uint32_t BSEC_PROCESS_HUMIDITY = 1 << (BSEC_INPUT_HUMIDITY - 1);
constexpr uint32_t BSEC_PROCESS_TEMPERATURE = 1 << (BSEC_INPUT_TEMPERATURE - 1);
constexpr uint32_t BSEC_PROCESS_GAS = 1 << (BSEC_INPUT_GASRESISTOR - 1);

struct BsecInput {
    int64_t timeStamp;
    float signal;
    uint8_t signalDimensions;
    uint8_t sensorId;
};

struct BsecOutput {
    int64_t timeStamp;
    float signal;
    uint8_t signalDimensions;
    uint8_t sensorId;
    uint8_t accuracy;
};

struct BsecSensorConfiguration {
    float sampleRate;
    uint8_t sensorId;
};

struct BsecBme680Settings {
    int64_t nextCall; // ns
    uint32_t processData;
    uint16_t heaterTemperature;
    uint16_t heatingDuration;
    uint8_t runGas;
    uint8_t pressureOversampling;
    uint8_t temperatureOversampling;
    uint8_t humidityOversampling;
    uint8_t triggerMeasurement;
};

int bsecLibInit();
int bsecLibSetConfiguration(const uint8_t* blob, uint32_t size);
int bsecLibSetState(const uint8_t* blob, uint32_t size);
int bsecLibGetState(uint8_t* blob, uint32_t size, uint32_t* written);
int bsecLibUpdateSubscription(const BsecSensorConfiguration* requested, uint8_t count);
int bsecLibSensorControl(int64_t timeStampNs, BsecBme680Settings* settings);
int bsecLibDoSteps(const BsecInput* inputs, uint8_t inputCount, BsecOutput* outputs, uint8_t* outputCount);

#endif
