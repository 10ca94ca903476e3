/*
 * Exchanges 16-bit registers with the chip over one descriptor that the constructor opens and the
 * object keeps. configure picks the ranges and derives the current and power scales from the
 * shunt, and the reading methods multiply raw register values by those scales. A failed transfer
 * prints a message and sets the shared error flag, but the call still returns a value.
 */
#include "gpio/sensor/Ina219Driver.h"

#include "common/VeskEnvironment.h"
#include "gpio/sensor/I2cDev.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint8_t kConfig = 0x00;
constexpr uint8_t kShunt = 0x01;
constexpr uint8_t kBus = 0x02;
constexpr uint8_t kPower = 0x03;
constexpr uint8_t kCurrent = 0x04;
constexpr uint8_t kCalibration = 0x05;

} // namespace

Ina219Driver::Ina219Driver(int address, float shuntOhms, float maxExpectedAmps)
    : _shuntOhms(shuntOhms)
    , _maxExpectedAmps(maxExpectedAmps)
    , _minCurrentLsb(0.04096f / (shuntOhms * 65534))
{
    openBus(address);
}

Ina219Driver::~Ina219Driver()
{
    if (_fd >= 0)
        ::close(_fd);
}

void Ina219Driver::openBus(int address)
{
    _fd = openI2cBus("/dev/i2c-1");
    if (_fd < 0) {
        std::perror("Failed to open the i2c bus");
        _error = 1;
        return;
    }
    // On failure the descriptor stays open until closeBus or the destructor releases it.
    if (::ioctl(_fd, I2C_SLAVE, address) < 0) {
        std::perror("Failed to acquire bus access and/or talk to slave device: ");
        _error = 1;
    }
}

void Ina219Driver::closeBus()
{
    if (_fd >= 0)
        ::close(_fd);
    // Keeps the destructor from closing the same descriptor number again.
    _fd = -1;
    _error = 0;
}

// Writes the register number, waits, then reads two bytes, high byte first: 0x12, 0x34 become
// 0x1234.
uint16_t Ina219Driver::readRegister(uint8_t reg)
{
    if (::write(_fd, &reg, 1) != 1) {
        _error = 1;
        std::perror("Failed to set register");
    }
    VeskEnvironment::sleepMillis(1);
    // Zeroed so that a read delivering nothing returns 0.
    uint8_t data[2] = { 0, 0 };
    if (::read(_fd, data, 2) != 2) {
        _error = 1;
        std::perror("Failed to read register value");
    }
    return static_cast<uint16_t>(data[0] << 8 | data[1]);
}

void Ina219Driver::writeRegister(uint8_t reg, uint16_t value)
{
    const uint8_t frame[3] = { reg, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF) };
    if (::write(_fd, frame, 3) != 3) {
        _error = 1;
        std::perror("Failed to write to the i2c bus");
    }
}

void Ina219Driver::reset()
{
    writeRegister(kConfig, 0x000F);
}

void Ina219Driver::configure(int voltageRange, int gain, int busAdc, int shuntAdc)
{
    reset();
    if (voltageRange > 1) {
        // perror appends the text for errno, so errno is set first.
        errno = EINVAL;
        std::perror("Invalid voltage range, must be one of: RANGE_16V, RANGE_32");
        voltageRange = RANGE_32V;
    }
    _voltageRange = voltageRange;
    _gain = gain & 3;
    calibrate(_busRange[_voltageRange], _gainVolts[_gain], _maxExpectedAmps);
    // Range 1, gain 3 and both ADC modes 3 give 0x399F.
    writeRegister(
        kConfig, static_cast<uint16_t>(voltageRange << 13 | _gain << 11 | busAdc << 7 | shuntAdc << 3 | 7));
}

// Spreads the smaller of the expected and possible current over the register range, but never goes
// below _minCurrentLsb, where the calibration value would outgrow 16 bits.
float Ina219Driver::determineCurrentLsb(float maxExpectedAmps, float maxPossibleAmps)
{
    maxPossibleAmps = std::roundf(maxPossibleAmps * 1000) / 1000;
    if (maxExpectedAmps > maxPossibleAmps) {
        char text[128];
        std::snprintf(text, sizeof text, "Expected current %f A is greater than max possible current %f A",
            maxExpectedAmps, maxPossibleAmps);
        std::perror(text);
    }
    float lsb = (maxExpectedAmps < maxPossibleAmps ? maxExpectedAmps : maxPossibleAmps) / 32770.0f;
    return lsb < _minCurrentLsb ? _minCurrentLsb : lsb;
}

void Ina219Driver::calibrate(int busVolts, float shuntVolts, float maxExpectedAmps)
{
    (void)busVolts;
    float maxPossibleAmps = shuntVolts / _shuntOhms;
    _currentLsb = determineCurrentLsb(maxExpectedAmps, maxPossibleAmps);
    _powerLsb = _currentLsb * 20;
    // With 0.1 ohm, 2 A expected and 3.2 A possible, the scale is 2 / 32770 A and the value is
    // 6711.
    writeRegister(kCalibration, static_cast<uint16_t>(std::trunc(0.04096f / (_currentLsb * _shuntOhms))));
}

float Ina219Driver::busVoltage()
{
    // The voltage sits above three low bits in 4 mV steps: 8000 >> 3 = 1000, so 4 V.
    return static_cast<float>(readRegister(kBus) >> 3) * 4 / 1000;
}

float Ina219Driver::shuntVoltage()
{
    // Signed, because the shunt voltage reverses with the current: 0xFC18 is -1000, so -10 mV.
    return static_cast<int16_t>(readRegister(kShunt)) * 0.01f;
}

float Ina219Driver::current()
{
    return static_cast<int16_t>(readRegister(kCurrent)) * _currentLsb * 1000;
}

float Ina219Driver::power()
{
    return static_cast<int16_t>(readRegister(kPower)) * _powerLsb * 1000;
}
