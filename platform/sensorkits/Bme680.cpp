/*
 * Drives a BME680 over the caller's read, write and delay callbacks and turns its raw readings
 * into integer physical values. bme680Init has to succeed first, because it fills dev->calib,
 * which the compensation formulas and the heater set point read. Settings are written with the
 * chip asleep; the caller then sets powerMode, calls bme680SetSensorMode to start a measurement,
 * waits for the time from bme680GetProfileDur and polls bme680GetSensorData. Within one reading,
 * temperature is compensated first, since it leaves tFine in the calibration for pressure and
 * humidity.
 */
#include "platform/sensorkits/Bme680.h"

#include <algorithm>

namespace {

constexpr uint8_t kRegChipId = 0xD0;
constexpr uint8_t kRegReset = 0xE0;
constexpr uint8_t kRegCoeff1 = 0x89; // 25 bytes
constexpr uint8_t kRegCoeff2 = 0xE1; // 16 bytes
constexpr uint8_t kRegResHeatVal = 0x00;
constexpr uint8_t kRegField0 = 0x1D; // 15 bytes
constexpr uint8_t kRegResHeat0 = 0x5A;
constexpr uint8_t kRegGasWait0 = 0x64;
constexpr uint8_t kRegCtrlGas0 = 0x70;
constexpr uint8_t kRegCtrlGas1 = 0x71;
constexpr uint8_t kRegCtrlHum = 0x72;
constexpr uint8_t kRegCtrlMeas = 0x74;
constexpr uint8_t kRegConfig = 0x75;

// Covers just the device pointer and its callbacks; calibration and settings are used as they
// stand.
bool valid(const Bme680Dev* dev)
{
    return dev && dev->read && dev->write && dev->delayMs;
}

// Any nonzero callback result becomes BME680_E_COM_FAIL, so the bus's own error code does not
// reach the caller.
int8_t readRegs(uint8_t reg, uint8_t* data, uint16_t length, Bme680Dev* dev)
{
    return dev->read(dev->devId, reg, data, length) == 0 ? BME680_OK : BME680_E_COM_FAIL;
}

int8_t writeReg(uint8_t reg, uint8_t value, Bme680Dev* dev)
{
    return dev->write(dev->devId, reg, &value, 1) == 0 ? BME680_OK : BME680_E_COM_FAIL;
}

// Takes the high byte first and reads the pair as two's complement: 0xFF, 0xFE gives -2.
int16_t s16(uint8_t msb, uint8_t lsb)
{
    return static_cast<int16_t>(msb << 8 | lsb);
}

// Fills dev->calib only after all three reads succeed, so a bus failure leaves the old calibration
// untouched. c[0] to c[24] hold the first block and c[25] to c[40] the second.
int8_t readCalibration(Bme680Dev* dev)
{
    uint8_t c[41];
    int8_t rc = readRegs(kRegCoeff1, c, 25, dev);
    if (rc == BME680_OK)
        rc = readRegs(kRegCoeff2, c + 25, 16, dev);
    uint8_t extra[5];
    if (rc == BME680_OK)
        rc = readRegs(kRegResHeatVal, extra, 5, dev);
    if (rc != BME680_OK)
        return rc;
    Bme680Calib& k = dev->calib;
    // Two-byte coefficients are stored low byte first, so the higher index is passed as the high
    // byte.
    k.parT2 = s16(c[2], c[1]);
    k.parT3 = static_cast<int8_t>(c[3]);
    k.parP1 = static_cast<uint16_t>(c[6] << 8 | c[5]);
    k.parP2 = s16(c[8], c[7]);
    k.parP3 = static_cast<int8_t>(c[9]);
    k.parP4 = s16(c[12], c[11]);
    k.parP5 = s16(c[14], c[13]);
    k.parP7 = static_cast<int8_t>(c[15]);
    k.parP6 = static_cast<int8_t>(c[16]);
    k.parP8 = s16(c[20], c[19]);
    k.parP9 = s16(c[22], c[21]);
    k.parP10 = c[23];
    // Second block, from 0xE1.
    const uint8_t* d = c + 25;
    // Two 12-bit values share d[1]: its high nibble ends parH2, its low nibble ends parH1. Bytes
    // 0x3F, 0xA5, 0x2C give parH2 = 0x3FA and parH1 = 0x2C5.
    k.parH2 = static_cast<uint16_t>(d[0] << 4 | d[1] >> 4);
    k.parH1 = static_cast<uint16_t>(d[2] << 4 | (d[1] & 0x0F));
    k.parH3 = static_cast<int8_t>(d[3]);
    k.parH4 = static_cast<int8_t>(d[4]);
    k.parH5 = static_cast<int8_t>(d[5]);
    k.parH6 = d[6];
    k.parH7 = static_cast<int8_t>(d[7]);
    k.parT1 = static_cast<uint16_t>(d[9] << 8 | d[8]);
    k.parGh2 = s16(d[11], d[10]);
    k.parGh1 = static_cast<int8_t>(d[12]);
    k.parGh3 = static_cast<int8_t>(d[13]);
    k.resHeatVal = static_cast<int8_t>(extra[0]);
    // Bits 4 and 5 of the third byte give a range of 0 to 3.
    k.resHeatRange = static_cast<uint8_t>((extra[2] & 0x30) >> 4);
    k.rangeSwErr = static_cast<int8_t>((static_cast<int8_t>(extra[4]) & 0xF0) / 16);
    return BME680_OK;
}

// Returns hundredths of a degree and stores the finer tFine, with 5120 units to the degree, which
// is why k is not const. A tFine of 128000 gives (640000 + 128) >> 8 = 2500, or 25.00 degrees.
int16_t compensateTemperature(uint32_t adc, Bme680Calib& k)
{
    int64_t var1 = (static_cast<int32_t>(adc) >> 3) - (static_cast<int32_t>(k.parT1) << 1);
    // The products can pass 32 bits, as var1 may need 17 bits and parT2 another 15, hence the
    // 64-bit types.
    int64_t var2 = (var1 * k.parT2) >> 11;
    int64_t var3 = ((var1 >> 1) * (var1 >> 1)) >> 12;
    var3 = (var3 * (static_cast<int32_t>(k.parT3) << 4)) >> 14;
    k.tFine = static_cast<int32_t>(var2 + var3);
    return static_cast<int16_t>(((k.tFine * 5) + 128) >> 8);
}

// Needs the tFine of the same sample, so compensateTemperature must run before it; an old tFine
// would skew the result without any error.
uint32_t compensatePressure(uint32_t adc, const Bme680Calib& k)
{
    int32_t var1 = (k.tFine >> 1) - 64000;
    int32_t var2 = ((((var1 >> 2) * (var1 >> 2)) >> 11) * k.parP6) >> 2;
    var2 = var2 + ((var1 * k.parP5) * 2);
    var2 = (var2 >> 2) + (static_cast<int32_t>(k.parP4) * 65536);
    var1 = (((((var1 >> 2) * (var1 >> 2)) >> 13) * (static_cast<int32_t>(k.parP3) * 32)) >> 3)
        + ((k.parP2 * var1) >> 1);
    var1 = var1 >> 18;
    var1 = ((32768 + var1) * static_cast<int32_t>(k.parP1)) >> 15;
    // var1 is the divisor below. It becomes zero when parP1 is zero, for instance, and the
    // pressure is then reported as 0.
    if (var1 == 0)
        return 0;
    int32_t p = 1048576 - static_cast<int32_t>(adc);
    p = static_cast<int32_t>((p - (var2 >> 12)) * static_cast<uint32_t>(3125));
    // Doubling before the division keeps one more bit of precision, but from 2^30 upwards the
    // doubled value would not fit in int32_t, so there the division goes first.
    if (p >= (1 << 30))
        p = (p / var1) << 1;
    else
        p = (p << 1) / var1;
    var1 = (k.parP9 * static_cast<int32_t>(((p >> 3) * (p >> 3)) >> 13)) >> 12;
    var2 = (static_cast<int32_t>(p >> 2) * k.parP8) >> 13;
    int32_t var3 = (static_cast<int32_t>(p >> 8) * static_cast<int32_t>(p >> 8) * static_cast<int32_t>(p >> 8)
                       * static_cast<int32_t>(k.parP10))
        >> 17;
    p = p + ((var1 + var2 + var3 + (static_cast<int32_t>(k.parP7) * 128)) >> 4);
    return static_cast<uint32_t>(p);
}

// Also depends on the tFine of the same sample, from which it rebuilds the temperature in
// hundredths of a degree for the correction terms.
uint32_t compensateHumidity(uint16_t adc, const Bme680Calib& k)
{
    int32_t t = ((k.tFine * 5) + 128) >> 8;
    int32_t var1 = static_cast<int32_t>(adc - static_cast<int32_t>(k.parH1) * 16)
        - (((t * static_cast<int32_t>(k.parH3)) / 100) >> 1);
    int32_t var2 = (static_cast<int32_t>(k.parH2)
                       * (((t * static_cast<int32_t>(k.parH4)) / 100)
                           + (((t * ((t * static_cast<int32_t>(k.parH5)) / 100)) >> 6) / 100) + (1 << 14)))
        >> 10;
    int32_t var3 = var1 * var2;
    int32_t var4 = static_cast<int32_t>(k.parH6) << 7;
    var4 = (var4 + ((t * static_cast<int32_t>(k.parH7)) / 100)) >> 4;
    int32_t var5 = ((var3 >> 14) * (var3 >> 14)) >> 10;
    int32_t var6 = (var4 * var5) >> 1;
    int32_t h = (((var3 + var6) >> 10) * 1000) >> 12;
    // The corrections can push the value past either end of the scale, so it is held between 0 and
    // 100000, that is 0 to 100 %.
    return static_cast<uint32_t>(std::min(100000, std::max(0, h)));
}

// range indexes both tables and must be 0 to 15, which the caller ensures by masking with 0x0F.
uint32_t compensateGas(uint16_t adc, uint8_t range, const Bme680Calib& k)
{
    static const uint32_t table1[16] = { 2147483647u, 2147483647u, 2147483647u, 2147483647u, 2147483647u,
        2126008810u, 2147483647u, 2130303777u, 2147483647u, 2147483647u, 2143188679u, 2136746228u,
        2147483647u, 2126008810u, 2147483647u, 2147483647u };
    static const uint32_t table2[16]
        = { 4096000000u, 2048000000u, 1024000000u, 512000000u, 255744255u, 127110228u, 64000000u, 32258064u,
              16016016u, 8000000u, 4000000u, 2000000u, 1000000u, 500000u, 250000u, 125000u };
    int64_t var1
        = ((1340 + (5 * static_cast<int64_t>(k.rangeSwErr))) * static_cast<int64_t>(table1[range])) >> 16;
    // An adc of 512 cancels the offset, since 512 << 15 is 16777216. The result is then about
    // table2[range] / 512, for example 8000000 ohms in range 0.
    int64_t var2 = ((static_cast<int64_t>(adc) << 15) - 16777216) + var1;
    int64_t var3 = (static_cast<int64_t>(table2[range]) * var1) >> 9;
    if (var2 == 0)
        return 0;
    // Adding half the divisor makes the truncating division round to the nearest ohm.
    return static_cast<uint32_t>((var3 + (var2 >> 1)) / var2);
}

// Converts a target in degrees Celsius to the heater set point, holding targets above 400 at 400.
// It relies on the loaded calibration and on dev->ambTemp, so both must be set beforehand. With
// every heater coefficient zero, 320 gives x100 = 20672 and a register value of 207.
uint8_t heaterResistance(uint16_t temperature, const Bme680Dev* dev)
{
    const Bme680Calib& k = dev->calib;
    temperature = std::min<uint16_t>(temperature, 400);
    int32_t var1 = ((static_cast<int32_t>(dev->ambTemp) * k.parGh3) / 1000) * 256;
    int32_t var2 = (k.parGh1 + 784) * (((((k.parGh2 + 154009) * temperature * 5) / 100) + 3276800) / 10);
    int32_t var3 = var1 + (var2 / 2);
    int32_t var4 = var3 / (k.resHeatRange + 4);
    int32_t var5 = (131 * k.resHeatVal) + 65536;
    int32_t x100 = ((var4 / var5) - 250) * 34;
    // x100 is a hundred times the register value, so adding 50 rounds to the nearest step.
    return static_cast<uint8_t>((x100 + 50) / 100);
}

// Packs milliseconds into six bits of value and two bits of a power-of-four multiplier. 197 is
// divided once to 49, giving 49 + 64 = 113, which stands for 49 * 4 = 196 ms; remainders are
// dropped.
uint8_t heaterDuration(uint16_t duration)
{
    // 0xFC0 is 63 * 64, the longest wait the format can hold, so longer requests get that maximum.
    if (duration >= 0xFC0)
        return 0xFF;
    uint8_t factor = 0;
    while (duration > 0x3F) {
        duration /= 4;
        ++factor;
    }
    return static_cast<uint8_t>(duration + factor * 64);
}

} // namespace

// Stops at the first error and stores chipId only when the id matches. After
// BME680_E_DEV_NOT_FOUND the calibration has not been read.
int8_t bme680Init(Bme680Dev* dev)
{
    if (!valid(dev))
        return BME680_E_NULL_PTR;
    int8_t rc = writeReg(kRegReset, 0xB6, dev);
    // The chip needs time to restart after the reset before it can answer the id read.
    dev->delayMs(10);
    uint8_t id = 0;
    if (rc == BME680_OK)
        rc = readRegs(kRegChipId, &id, 1, dev);
    if (rc != BME680_OK)
        return rc;
    if (id != BME680_CHIP_ID)
        return BME680_E_DEV_NOT_FOUND;
    dev->chipId = id;
    return readCalibration(dev);
}

// Writes just the registers selected in desired and stops at the first bus error, so earlier
// writes may already be in effect. The chip is left asleep even though dev->powerMode is restored,
// so measuring needs a separate bme680SetSensorMode.
int8_t bme680SetSensorSettings(uint16_t desired, Bme680Dev* dev)
{
    if (!valid(dev))
        return BME680_E_NULL_PTR;
    int8_t rc = BME680_OK;
    uint8_t mode = dev->powerMode;
    // bme680SetSensorMode takes the mode from dev, so the field is lent to it and put back on
    // success and failure alike.
    dev->powerMode = BME680_SLEEP_MODE;
    rc = bme680SetSensorMode(dev);
    if (rc == BME680_OK && (desired & BME680_GAS_MEAS_SEL)) {
        // Only heater slot 0 is written.
        rc = writeReg(kRegResHeat0, heaterResistance(dev->gasSett.heatrTemp, dev), dev);
        if (rc == BME680_OK)
            rc = writeReg(kRegGasWait0, heaterDuration(dev->gasSett.heatrDur), dev);
    }
    if (rc == BME680_OK && (desired & BME680_FILTER_SEL))
        rc = writeReg(kRegConfig, static_cast<uint8_t>((dev->tphSett.filter & 0x07) << 2), dev);
    if (rc == BME680_OK && (desired & BME680_HCNTRL_SEL))
        rc = writeReg(kRegCtrlGas0, static_cast<uint8_t>((dev->gasSett.heatrCtrl & 0x01) << 3), dev);
    if (rc == BME680_OK && (desired & BME680_OSH_SEL))
        rc = writeReg(kRegCtrlHum, dev->tphSett.osH & 0x07, dev);
    // runGas and nbConv share a register, so selecting either group writes both from gasSett.
    if (rc == BME680_OK && (desired & (BME680_RUN_GAS_SEL | BME680_GAS_MEAS_SEL)))
        rc = writeReg(kRegCtrlGas1,
            static_cast<uint8_t>((dev->gasSett.runGas & 0x01) << 4 | (dev->gasSett.nbConv & 0x0F)), dev);
    // Both oversampling codes are written together and the mode bits as 0, which keeps the chip
    // asleep. osT 2 with osP 1 gives 0x44.
    if (rc == BME680_OK && (desired & (BME680_OST_SEL | BME680_OSP_SEL)))
        rc = writeReg(kRegCtrlMeas,
            static_cast<uint8_t>((dev->tphSett.osT & 0x07) << 5 | (dev->tphSett.osP & 0x07) << 2), dev);
    dev->powerMode = mode;
    return rc;
}

// Replaces the low two bits and keeps the oversampling bits read back from the register. Forced
// mode starts a measurement at once, so settings must be in place before this call.
int8_t bme680SetSensorMode(Bme680Dev* dev)
{
    if (!valid(dev))
        return BME680_E_NULL_PTR;
    uint8_t meas = 0;
    int8_t rc = readRegs(kRegCtrlMeas, &meas, 1, dev);
    if (rc != BME680_OK)
        return rc;
    return writeReg(kRegCtrlMeas, static_cast<uint8_t>((meas & 0xFC) | (dev->powerMode & 0x03)), dev);
}

// The chip falls back to sleep after a forced measurement, so a caller can use this to see whether
// one has ended.
int8_t bme680GetSensorMode(Bme680Dev* dev)
{
    if (!valid(dev))
        return BME680_E_NULL_PTR;
    uint8_t meas = 0;
    int8_t rc = readRegs(kRegCtrlMeas, &meas, 1, dev);
    dev->powerMode = meas & 0x03;
    return rc;
}

// Estimates a measurement in milliseconds, rounded up by a spare one. osT 2, osP 1 and osH 1 make
// 4 cycles: 12645 us, so 14 ms, and 211 ms with a gas heating of 197. Oversampling codes above 5
// count as 16 cycles. Both pointers must be valid.
void bme680GetProfileDur(uint16_t* duration, const Bme680Dev* dev)
{
    static const uint8_t cycles[6] = { 0, 1, 2, 4, 8, 16 };
    uint32_t meas = cycles[std::min<uint8_t>(dev->tphSett.osT, 5)]
        + cycles[std::min<uint8_t>(dev->tphSett.osP, 5)] + cycles[std::min<uint8_t>(dev->tphSett.osH, 5)];
    uint32_t us = meas * 1963u + 477u * 4 + 477u * 5 + 500;
    uint32_t ms = (us + 500) / 1000 + 1;
    if (dev->gasSett.runGas)
        ms += dev->gasSett.heatrDur;
    *duration = static_cast<uint16_t>(ms);
}

// Reads once without waiting. BME680_W_NO_NEW_DATA is positive, unlike the errors, and leaves data
// unchanged so that the caller can poll again.
int8_t bme680GetSensorData(Bme680FieldData* data, Bme680Dev* dev)
{
    if (!valid(dev) || !data)
        return BME680_E_NULL_PTR;
    uint8_t b[15];
    int8_t rc = readRegs(kRegField0, b, sizeof b, dev);
    if (rc != BME680_OK)
        return rc;
    // An idle bus can read as all 0xFF, which would pass the new-data bit test and be taken for a
    // sample.
    bool allOnes = std::all_of(b, b + sizeof b, [](uint8_t x) { return x == 0xFF; });
    if (allOnes || !(b[0] & BME680_NEW_DATA_MSK))
        return BME680_W_NO_NEW_DATA;
    // Pressure and temperature are 20-bit values over three bytes: 0x50, 0x12, 0x30 gives 0x50123.
    uint32_t adcP = static_cast<uint32_t>(b[2] << 12 | b[3] << 4 | b[4] >> 4);
    uint32_t adcT = static_cast<uint32_t>(b[5] << 12 | b[6] << 4 | b[7] >> 4);
    uint16_t adcH = static_cast<uint16_t>(b[8] << 8 | b[9]);
    uint16_t adcG = static_cast<uint16_t>(b[13] << 2 | b[14] >> 6);
    uint8_t range = b[14] & 0x0F;
    // Gas resistance is computed whatever these flags say, so the caller has to check the
    // gas-valid and heater-stable bits here before using it.
    data->status = static_cast<uint8_t>(
        (b[0] & BME680_NEW_DATA_MSK) | (b[14] & BME680_GASM_VALID_MSK) | (b[14] & BME680_HEAT_STAB_MSK));
    // This call must stay ahead of the pressure and humidity calls, which read the tFine it sets.
    data->temperature = compensateTemperature(adcT, dev->calib);
    data->pressure = compensatePressure(adcP, dev->calib);
    data->humidity = compensateHumidity(adcH, dev->calib);
    data->gasResistance = compensateGas(adcG, range, dev->calib);
    return BME680_OK;
}
