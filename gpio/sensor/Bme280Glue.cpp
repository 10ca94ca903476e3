/*
 * Connects the BME280 kit to an I2C device file through one descriptor and one device record
 * shared by all functions here. openBme280 has to succeed first: it fills the record with the
 * callbacks and runs the kit's initialisation through them. Each sample then sets the measuring
 * options again, starts one forced measurement and reads it back. Nothing here locks, so callers
 * must serialise their calls.
 */
#include "gpio/sensor/Bme280Glue.h"

#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

int gFd = -1;
Bme280Dev gDevice {};

} // namespace

int8_t bme280I2cRead(uint8_t, uint8_t reg, uint8_t* data, uint16_t length)
{
    if (gFd < 0 || ::write(gFd, &reg, 1) != 1 || ::read(gFd, data, length) != length)
        return -4;
    return 0;
}

int8_t bme280I2cWrite(uint8_t, uint8_t reg, uint8_t* data, uint16_t length)
{
    std::vector<uint8_t> frame(length + 1u);
    frame[0] = reg;
    std::copy(data, data + length, frame.begin() + 1);
    if (gFd < 0 || ::write(gFd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return -4;
    return 0;
}

void bme280DelayMs(uint32_t ms)
{
    VeskEnvironment::sleepMillis(static_cast<long>(ms));
}

int openBme280(const char* path)
{
    closeBme280();
    gDevice = Bme280Dev {};
    gDevice.devId = BME280_I2C_ADDR_PRIM;
    gDevice.intf = BME280_I2C_INTF;
    gDevice.read = bme280I2cRead;
    gDevice.write = bme280I2cWrite;
    gDevice.delayMs = bme280DelayMs;
    // The kit's initialisation talks to the chip through gFd, so the bus must be open and the
    // slave address chosen before bme280Init runs.
    gFd = ::open(VeskEnvironment::path(path).c_str(), O_RDWR | O_CLOEXEC);
    if (gFd < 0)
        return -1;
    if (::ioctl(gFd, I2C_SLAVE, BME280_I2C_ADDR_PRIM) < 0)
        return -2;
    if (bme280Init(&gDevice) != BME280_OK)
        return -3;
    return 0;
}

void closeBme280()
{
    if (gFd > 0)
        ::close(gFd);
    gFd = -1;
}

bool readBme280Sample(Bme280Data& sample)
{
    gDevice.settings.osrH = BME280_OVERSAMPLING_1X;
    gDevice.settings.osrP = BME280_OVERSAMPLING_16X;
    gDevice.settings.osrT = BME280_OVERSAMPLING_2X;
    gDevice.settings.filter = BME280_FILTER_COEFF_16;
    uint8_t selected = BME280_OSR_PRESS_SEL | BME280_OSR_TEMP_SEL | BME280_OSR_HUM_SEL | BME280_FILTER_SEL;
    if (bme280SetSensorSettings(selected, &gDevice) != BME280_OK)
        return false;
    if (bme280SetSensorMode(BME280_FORCED_MODE, &gDevice) != BME280_OK)
        return false;
    // Forced mode only starts the conversion; without this wait the data registers could still
    // hold the previous result.
    bme280DelayMs(40);
    int8_t rc = bme280GetSensorData(&gDevice.data, &gDevice);
    if (rc != BME280_OK) {
        std::fprintf(stderr, "Failed to get sensor data (code %+d).\n", rc);
        return false;
    }
    sample = gDevice.data;
    return true;
}
