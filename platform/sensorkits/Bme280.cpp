/*
 * Drives the sensor through the caller's bus callbacks and turns its raw readings into physical
 * units with integer arithmetic. bme280Init() must succeed first, as it fills the calibration data
 * that every conversion uses. The caller then puts its choices into dev->settings, writes them
 * with bme280SetSensorSettings(), starts measuring with bme280SetSensorMode() and fetches results
 * with bme280GetSensorData(). Temperature is converted before the other two values, because it
 * leaves tFine in the calibration data for them.
 */
#include "platform/sensorkits/Bme280.h"

namespace {

constexpr uint8_t kRegChipId = 0xD0;
constexpr uint8_t kRegReset = 0xE0;
constexpr uint8_t kRegCalib1 = 0x88; // 26 bytes: temperature, pressure, H1
constexpr uint8_t kRegCalib2 = 0xE1; // 7 bytes: H2..H6
constexpr uint8_t kRegCtrlHum = 0xF2;
constexpr uint8_t kRegCtrlMeas = 0xF4;
constexpr uint8_t kRegConfig = 0xF5;
constexpr uint8_t kRegData = 0xF7; // 8 bytes: pressure, temperature, humidity
constexpr uint8_t kSoftResetCommand = 0xB6;

constexpr uint32_t kPressureMin = 3000000; // 30000.00 Pa
constexpr uint32_t kPressureMax = 11000000; // 110000.00 Pa

// Checks the pointers only, not whether bme280Init() has filled the calibration data.
bool valid(const Bme280Dev* dev)
{
    return dev && dev->read && dev->write && dev->delayMs;
}

int8_t readRegs(uint8_t reg, uint8_t* data, uint16_t length, Bme280Dev* dev)
{
    // Any non-zero result of the callback becomes BME280_E_COMM_FAIL, so the bus's own code does
    // not reach the caller.
    return dev->read(dev->devId, reg, data, length) == 0 ? BME280_OK : BME280_E_COMM_FAIL;
}

int8_t writeReg(uint8_t reg, uint8_t value, Bme280Dev* dev)
{
    return dev->write(dev->devId, reg, &value, 1) == 0 ? BME280_OK : BME280_E_COMM_FAIL;
}

int16_t s16(const uint8_t* p)
{
    // The low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1.
    return static_cast<int16_t>(p[1] << 8 | p[0]);
}

uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

int8_t readCalibration(Bme280Dev* dev)
{
    uint8_t a[26];
    uint8_t b[7];
    // Both blocks are read before anything is stored, so a failed read leaves the earlier
    // calibration whole.
    int8_t rc = readRegs(kRegCalib1, a, sizeof a, dev);
    if (rc == BME280_OK)
        rc = readRegs(kRegCalib2, b, sizeof b, dev);
    if (rc != BME280_OK)
        return rc;
    Bme280CalibData& c = dev->calibData;
    c.digT1 = u16(a);
    c.digT2 = s16(a + 2);
    c.digT3 = s16(a + 4);
    c.digP1 = u16(a + 6);
    c.digP2 = s16(a + 8);
    c.digP3 = s16(a + 10);
    c.digP4 = s16(a + 12);
    c.digP5 = s16(a + 14);
    c.digP6 = s16(a + 16);
    c.digP7 = s16(a + 18);
    c.digP8 = s16(a + 20);
    c.digP9 = s16(a + 22);
    // H1 sits at 0xA1, which is 0x88 + 25; the byte before it is not used.
    c.digH1 = a[25];
    c.digH2 = s16(b);
    c.digH3 = b[2];
    // H4 and H5 are signed 12-bit values that share b[4]. With b[3]=0x14, b[4]=0x25 and b[5]=0x03,
    // H4 is 20 * 16 + 5 = 325 and H5 is 3 * 16 + 2 = 50. The int8_t cast carries the sign:
    // b[3]=0xFF gives -11 for H4.
    c.digH4 = static_cast<int16_t>(static_cast<int8_t>(b[3]) * 16 | (b[4] & 0x0F));
    c.digH5 = static_cast<int16_t>(static_cast<int8_t>(b[5]) * 16 | (b[4] >> 4));
    c.digH6 = static_cast<int8_t>(b[6]);
    return BME280_OK;
}

} // namespace

int32_t bme280CompensateTemperature(int32_t adcT, Bme280CalibData& c)
{
    // With digT1=27000, digT2=26000, digT3=-1000 and adcT=500000, var1 is 107910 and var2 is -270,
    // so tFine is 107640 and the result 2102, that is 21.02 degrees.
    int32_t var1 = ((((adcT >> 3) - (static_cast<int32_t>(c.digT1) << 1))) * c.digT2) >> 11;
    int32_t d = (adcT >> 4) - static_cast<int32_t>(c.digT1);
    int32_t var2 = (((d * d) >> 12) * c.digT3) >> 14;
    c.tFine = var1 + var2;
    int32_t t = (c.tFine * 5 + 128) >> 8;
    // Limits the returned value only; tFine keeps the unlimited one for pressure and humidity.
    if (t < -4000)
        t = -4000;
    if (t > 8500)
        t = 8500;
    return t;
}

uint32_t bme280CompensatePressure(int32_t adcP, const Bme280CalibData& c)
{
    int64_t var1 = static_cast<int64_t>(c.tFine) - 128000;
    int64_t var2 = var1 * var1 * c.digP6;
    // The large factors are powers of two (2^17 here, 2^35 and 2^33 below). Multiplying is defined
    // for negative values, where a left shift was not before C++20.
    var2 = var2 + ((var1 * c.digP5) * 131072);
    var2 = var2 + (static_cast<int64_t>(c.digP4) * 34359738368LL);
    var1 = ((var1 * var1 * c.digP3) / 256) + ((var1 * c.digP2) * 4096);
    var1 = ((static_cast<int64_t>(1) << 47) + var1) * static_cast<int64_t>(c.digP1) / 8589934592LL;
    // var1 is the divisor below. It is 0 when digP1 is 0, for instance with blank calibration
    // data.
    if (var1 == 0)
        return kPressureMin;
    int64_t p = 1048576 - adcP;
    p = (((p * 2147483648LL) - var2) * 3125) / var1;
    var1 = (static_cast<int64_t>(c.digP9) * (p / 8192) * (p / 8192)) / 33554432;
    var2 = (static_cast<int64_t>(c.digP8) * p) / 524288;
    p = ((p + var1 + var2) / 256) + (static_cast<int64_t>(c.digP7) * 16); // Q24.8 Pa
    // p has 8 fraction bits: 25600000 is 100000 Pa and gives 10000000 hundredths. The product with
    // 100 would not fit in 32 bits.
    int64_t hundredths = p * 100 / 256;
    if (hundredths < kPressureMin)
        return kPressureMin;
    if (hundredths > kPressureMax)
        return kPressureMax;
    return static_cast<uint32_t>(hundredths);
}

uint32_t bme280CompensateHumidity(int32_t adcH, const Bme280CalibData& c)
{
    int32_t x = c.tFine - 76800;
    int32_t var1
        = (((adcH * 16384) - (static_cast<int32_t>(c.digH4) * 1048576) - (c.digH5 * x)) + 16384) / 32768;
    int32_t var2
        = (((((x * c.digH6) / 1024) * (((x * c.digH3) / 2048) + 32768)) / 1024) + 2097152) * c.digH2 + 8192;
    x = var1 * (var2 / 16384);
    x = x - (((((x / 32768) * (x / 32768)) / 128) * c.digH1) / 16);
    if (x < 0)
        x = 0;
    // 419430400 / 4096 is 102400, which is 100 %RH in units of 1/1024.
    if (x > 419430400)
        x = 419430400;
    return static_cast<uint32_t>(x / 4096);
}

int8_t bme280SoftReset(Bme280Dev* dev)
{
    if (!valid(dev))
        return BME280_E_NULL_PTR;
    int8_t rc = writeReg(kRegReset, kSoftResetCommand, dev);
    // The wait gives the chip time to restart before its registers are used again; bme280Init()
    // reads the calibration straight afterwards.
    dev->delayMs(2);
    return rc;
}

int8_t bme280Init(Bme280Dev* dev)
{
    if (!valid(dev))
        return BME280_E_NULL_PTR;
    int8_t rc = BME280_E_DEV_NOT_FOUND;
    // Allows a chip that is still starting up five tries, 1 ms apart. A bus error and a wrong id
    // both end as BME280_E_DEV_NOT_FOUND. Once the id matches there is no further try, and an
    // error of the reset or the calibration read is returned as it is.
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint8_t id = 0;
        if (readRegs(kRegChipId, &id, 1, dev) == BME280_OK && id == BME280_CHIP_ID) {
            dev->chipId = id;
            rc = bme280SoftReset(dev);
            if (rc == BME280_OK)
                rc = readCalibration(dev);
            return rc;
        }
        dev->delayMs(1);
    }
    return rc;
}

int8_t bme280SetSensorSettings(uint8_t desired, Bme280Dev* dev)
{
    if (!valid(dev))
        return BME280_E_NULL_PTR;
    const Bme280Settings& s = dev->settings;
    int8_t rc = BME280_OK;
    uint8_t meas = 0;
    if ((rc = readRegs(kRegCtrlMeas, &meas, 1, dev)) != BME280_OK)
        return rc;
    meas &= 0x03; // keep the mode while the settings change
    if (desired & BME280_OSR_HUM_SEL)
        rc = writeReg(kRegCtrlHum, s.osrH & 0x07, dev);
    if (rc == BME280_OK && (desired & (BME280_FILTER_SEL | BME280_STANDBY_SEL)))
        rc = writeReg(
            kRegConfig, static_cast<uint8_t>((s.standbyTime & 0x07) << 5 | (s.filter & 0x07) << 2), dev);
    // ctrl_hum takes effect with the next write of ctrl_meas.
    if (rc == BME280_OK)
        rc = writeReg(
            kRegCtrlMeas, static_cast<uint8_t>((s.osrT & 0x07) << 5 | (s.osrP & 0x07) << 2 | meas), dev);
    return rc;
}

int8_t bme280SetSensorMode(uint8_t mode, Bme280Dev* dev)
{
    if (!valid(dev))
        return BME280_E_NULL_PTR;
    const Bme280Settings& s = dev->settings;
    // The mode shares its register with the oversampling, so dev->settings must hold the wanted
    // values here too; otherwise a mode change would overwrite them on the chip.
    return writeReg(
        kRegCtrlMeas, static_cast<uint8_t>((s.osrT & 0x07) << 5 | (s.osrP & 0x07) << 2 | (mode & 0x03)), dev);
}

int8_t bme280GetSensorMode(uint8_t* mode, Bme280Dev* dev)
{
    if (!valid(dev) || !mode)
        return BME280_E_NULL_PTR;
    // The mode is meaningful only when the result is BME280_OK.
    int8_t rc = readRegs(kRegCtrlMeas, mode, 1, dev);
    *mode &= 0x03;
    return rc;
}

int8_t bme280GetSensorData(Bme280Data* data, Bme280Dev* dev)
{
    if (!valid(dev) || !data)
        return BME280_E_NULL_PTR;
    uint8_t raw[8];
    int8_t rc = readRegs(kRegData, raw, sizeof raw, dev);
    if (rc != BME280_OK)
        return rc;
    bool allOnes = true;
    for (uint8_t b : raw)
        allOnes = allOnes && b == 0xFF;
    // A bus with nothing driving it reads all ones: no measurement.
    if (allOnes)
        return BME280_E_NO_DATA;
    // Pressure and temperature are 20-bit values, high byte first, with the last four bits in the
    // upper half of the third byte: 0x65, 0x5A, 0xC0 gives 0x655AC = 415148. Humidity has 16 bits.
    int32_t adcP = raw[0] << 12 | raw[1] << 4 | raw[2] >> 4;
    int32_t adcT = raw[3] << 12 | raw[4] << 4 | raw[5] >> 4;
    int32_t adcH = raw[6] << 8 | raw[7];
    // Has to stay first: the next two calls read the tFine that it stores.
    data->temperature = bme280CompensateTemperature(adcT, dev->calibData);
    data->pressure = bme280CompensatePressure(adcP, dev->calibData);
    data->humidity = bme280CompensateHumidity(adcH, dev->calibData);
    return BME280_OK;
}
