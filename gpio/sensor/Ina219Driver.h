/*
 * Holds the bus descriptor together with the scales that turn raw counts into physical units. Call
 * configure before reading current or power; the voltage readings do not use those scales. The
 * error flag stays set until closeBus clears it.
 */
#ifndef VESK_GPIO_SENSOR_INA219DRIVER_H
#define VESK_GPIO_SENSOR_INA219DRIVER_H

#include <cstdint>

// INA219 current and power monitor on "/dev/i2c-1". Any failed transfer sets
// the error flag; readings go on regardless.
class Ina219Driver {
public:
    static constexpr int RANGE_16V = 0;
    static constexpr int RANGE_32V = 1;
    static constexpr int GAIN_320MV = 3;
    static constexpr int ADC_12BIT = 3;

    Ina219Driver(int address, float shuntOhms, float maxExpectedAmps);
    ~Ina219Driver();

    void configure(int voltageRange, int gain, int busAdc, int shuntAdc);
    void reset();
    float busVoltage(); // V
    float shuntVoltage(); // mV
    float current(); // mA
    float power(); // mW
    bool hasError() const { return _error != 0; }
    void closeBus();

    float currentLsb() const { return _currentLsb; }
    float powerLsb() const { return _powerLsb; }

private:
    void openBus(int address);
    uint16_t readRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint16_t value);
    void calibrate(int busVolts, float shuntVolts, float maxExpectedAmps);
    float determineCurrentLsb(float maxExpectedAmps, float maxPossibleAmps);

    int _fd = -1;
    float _shuntOhms;
    float _maxExpectedAmps;
    // Smallest amperes per count for which the calibration value fits its register.
    float _minCurrentLsb;
    int _voltageRange = 0;
    int _gain = 0;
    // Zero until configure runs, so current() and power() return 0 before that.
    float _currentLsb = 0;
    float _powerLsb = 0;
    uint8_t _error = 0;
    // Full-scale shunt volts, indexed by the two-bit gain code.
    float _gainVolts[4] = { 0.04f, 0.08f, 0.16f, 0.32f };
    int _busRange[2] = { 16, 32 };
};

#endif
