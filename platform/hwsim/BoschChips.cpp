/*
 * Simulates two Bosch environment sensors at register level, so that a driver's own compensation
 * arithmetic yields the configured values. Each chip publishes its calibration in registers when
 * constructed. A write that starts a measurement makes measure search, by bisection over the same
 * compensation formulas, for the raw ADC values that decode to the wanted temperature, humidity,
 * pressure and gas resistance. Temperature is solved first because its fine value feeds the
 * pressure and humidity formulas. RegisterChip moves the bytes and calls written after each stored
 * one.
 */
#include "platform/hwsim/BoschChips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The input in [lo, hi] for which the monotonic f comes closest to target.
long invert(const std::function<double(long)>& f, double target, long lo, long hi)
{
    // Comparing the ends gives the direction, so one loop serves rising temperature curves and
    // falling pressure curves. With f(x) = 10x on 0 to 8 and target 34, the bounds shrink to 3 and
    // 4, and 3 wins because 30 is nearer than 40. A target outside the range ends at the nearer
    // limit.
    bool rising = f(hi) > f(lo);
    while (hi - lo > 1) {
        long mid = lo + (hi - lo) / 2;
        if ((f(mid) < target) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return std::fabs(f(lo) - target) <= std::fabs(f(hi) - target) ? lo : hi;
}

// Low byte first; negative values come out as two's complement, so -1000 (0xFC18) is stored as
// 0x18, 0xFC.
void put16(uint8_t* p, int value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// BME280 calibration of the simulated part.
struct Bme280Calib {
    double t1 = 27504, t2 = 26435, t3 = -1000;
    double p1 = 36477, p2 = -10685, p3 = 3024, p4 = 2855, p5 = 140, p6 = -7, p7 = 15500, p8 = -14600,
           p9 = 6000;
    double h1 = 75, h2 = 362, h3 = 0, h4 = 313, h5 = 50, h6 = 30;
} kBme280;

// Returns temperature times 5120. With t1 = 27504, a raw value of 440064 (27504 * 16) cancels both
// terms and gives 0 °C.
double bme280TFine(long adcT)
{
    const Bme280Calib& c = kBme280;
    double var1 = (adcT / 16384.0 - c.t1 / 1024.0) * c.t2;
    double d = adcT / 131072.0 - c.t1 / 8192.0;
    return var1 + d * d * c.t3;
}

double bme280Pressure(long adcP, double tFine)
{
    const Bme280Calib& c = kBme280;
    // Zero at 25 °C, where tFine is 128000, so the temperature corrections vanish there.
    double var1 = tFine / 2.0 - 64000.0;
    double var2 = var1 * var1 * c.p6 / 32768.0;
    var2 = var2 + var1 * c.p5 * 2.0;
    var2 = var2 / 4.0 + c.p4 * 65536.0;
    var1 = (c.p3 * var1 * var1 / 524288.0 + c.p2 * var1) / 524288.0;
    var1 = (1.0 + var1 / 32768.0) * c.p1;
    // The raw value is subtracted, so pressure falls as adcP grows.
    double p = 1048576.0 - adcP;
    p = (p - var2 / 4096.0) * 6250.0 / var1;
    var1 = c.p9 * p * p / 2147483648.0;
    var2 = p * c.p8 / 32768.0;
    return p + (var1 + var2 + c.p7) / 16.0;
}

double bme280Humidity(long adcH, double tFine)
{
    const Bme280Calib& c = kBme280;
    // 76800 is 15 °C in tFine units. There the offset is just h4 * 64 = 20032, so a raw value of
    // 20032 means 0 %RH. The result isn't clamped, which keeps the curve usable for the search.
    double h = tFine - 76800.0;
    h = (adcH - (c.h4 * 64.0 + c.h5 / 16384.0 * h))
        * (c.h2 / 65536.0 * (1.0 + c.h6 / 67108864.0 * h * (1.0 + c.h3 / 67108864.0 * h)));
    return h * (1.0 - c.h1 * h / 524288.0);
}

// BME680 calibration of the simulated part.
struct Bme680Calib {
    double t1 = 26077, t2 = 26264, t3 = 3;
    double p1 = 36325, p2 = -10425, p3 = 88, p4 = 5483, p5 = -139, p6 = 30, p7 = 57, p8 = -2510, p9 = -3329,
           p10 = 30;
    double h1 = 826, h2 = 1009, h3 = 0, h4 = 45, h5 = 20, h6 = 120, h7 = -100;
    double gh1 = -30, gh2 = -12000, gh3 = 18;
    int rangeSwErr = 0;
} kBme680;

double bme680TFine(long adcT)
{
    const Bme680Calib& c = kBme680;
    double var1 = (adcT / 16384.0 - c.t1 / 1024.0) * c.t2;
    double d = adcT / 131072.0 - c.t1 / 8192.0;
    // t3 carries a factor of 16 here, unlike in the BME280 formula.
    return var1 + d * d * (c.t3 * 16.0);
}

double bme680Pressure(long adcP, double tFine)
{
    const Bme680Calib& c = kBme680;
    double var1 = tFine / 2.0 - 64000.0;
    double var2 = var1 * var1 * (c.p6 / 131072.0);
    var2 = var2 + var1 * c.p5 * 2.0;
    var2 = var2 / 4.0 + c.p4 * 65536.0;
    var1 = (c.p3 * var1 * var1 / 16384.0 + c.p2 * var1) / 524288.0;
    var1 = (1.0 + var1 / 32768.0) * c.p1;
    double p = 1048576.0 - adcP;
    p = (p - var2 / 4096.0) * 6250.0 / var1;
    var1 = c.p9 * p * p / 2147483648.0;
    var2 = p * (c.p8 / 32768.0);
    double var3 = (p / 256.0) * (p / 256.0) * (p / 256.0) * (c.p10 / 131072.0);
    return p + (var1 + var2 + var3 + c.p7 * 128.0) / 16.0;
}

double bme680Humidity(long adcH, double tFine)
{
    const Bme680Calib& c = kBme680;
    double t = tFine / 5120.0;
    // h3 is 0, so the offset is 826 * 16 = 13216 at any temperature, and that raw value means 0
    // %RH.
    double var1 = adcH - (c.h1 * 16.0 + c.h3 / 2.0 * t);
    double var2 = var1 * (c.h2 / 262144.0 * (1.0 + c.h4 / 16384.0 * t + c.h5 / 1048576.0 * t * t));
    double var3 = c.h6 / 16384.0;
    double var4 = c.h7 / 2097152.0;
    return var2 + (var3 + var4 * t) * var2 * var2;
}

// Corrections in percent, indexed by gas range; range 7 has -0.8 in both tables, which gives
// factors of 0.992.
const double kGasK1[16] = { 0, 0, 0, 0, 0, -1, 0, -0.8, 0, 0, -0.2, -0.5, 0, -1, 0, 0 };
const double kGasK2[16] = { 0, 0, 0, 0, 0.1, 0.7, 0, -0.8, -0.1, 0, 0, 0, 0, 0, 0, 0 };

// Resistance falls as adc rises, and each higher range roughly halves it: at adc 512, range 0
// gives 8 MOhm and range 7 about 63 kOhm. range must be 0 to 15, the size of the tables.
double bme680Gas(long adc, int range)
{
    double var1 = 1340.0 + 5.0 * kBme680.rangeSwErr;
    double var2 = var1 * (1.0 + kGasK1[range] / 100.0);
    double var3 = 1.0 + kGasK2[range] / 100.0;
    return 1.0 / (var3 * 0.000000125 * static_cast<double>(1 << range) * ((adc - 512.0) / var2 + 1.0));
}

} // namespace

int RegisterChip::write(const uint8_t* data, size_t length)
{
    if (length == 0)
        return 0;
    _pointer = data[0];
    // The 8-bit pointer wraps from 0xFF to 0x00, so it can't leave _regs. written runs after the
    // store and therefore sees the new value; a one-byte write only moves the pointer.
    for (size_t i = 1; i < length; ++i) {
        uint8_t reg = _pointer++;
        _regs[reg] = data[i];
        written(reg);
    }
    return 0;
}

// The fault "ones" replaces the data with 0xFF, but the pointer still advances as in a normal
// read.
int RegisterChip::read(uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        data[i] = fault("ones") ? 0xFF : _regs[static_cast<uint8_t>(_pointer + i)];
    _pointer = static_cast<uint8_t>(_pointer + length);
    return 0;
}

Bme280Chip::Bme280Chip()
    : RegisterChip({ { "temperature", 22.5 }, { "humidity", 45.0 }, { "pressure", 101325.0 } }, {})
{
    const Bme280Calib& c = kBme280;
    uint8_t* a = _regs + 0x88;
    const double words[] = { c.t1, c.t2, c.t3, c.p1, c.p2, c.p3, c.p4, c.p5, c.p6, c.p7, c.p8, c.p9 };
    for (size_t i = 0; i < 12; ++i)
        put16(a + 2 * i, static_cast<int>(words[i]));
    _regs[0xA1] = static_cast<uint8_t>(c.h1);
    put16(_regs + 0xE1, static_cast<int>(c.h2));
    _regs[0xE3] = static_cast<uint8_t>(c.h3);
    int h4 = static_cast<int>(c.h4), h5 = static_cast<int>(c.h5);
    // h4 and h5 are 12-bit values sharing the middle register. 313 (0x139) and 50 (0x032) become
    // 0x13, 0x29, 0x03.
    _regs[0xE4] = static_cast<uint8_t>(h4 >> 4);
    _regs[0xE5] = static_cast<uint8_t>((h4 & 0x0F) | (h5 & 0x0F) << 4);
    _regs[0xE6] = static_cast<uint8_t>(h5 >> 4);
    _regs[0xE7] = static_cast<uint8_t>(static_cast<int8_t>(c.h6));
    changed();
}

// Touches only the chip id. Changed sensor values reach the data registers at the next
// measurement.
void Bme280Chip::changed()
{
    _regs[0xD0] = fault("probe") ? 0x58 : 0x60;
}

void Bme280Chip::written(uint8_t reg)
{
    // The soft reset clears the control registers but keeps calibration and the last measured
    // data.
    if (reg == 0xE0 && _regs[0xE0] == 0xB6) {
        _regs[0xF2] = _regs[0xF4] = _regs[0xF5] = 0;
        _regs[0xE0] = 0;
    }
    // Any mode other than sleep measures at once: writing 0x25 leaves 0x24, while 0x27 (normal
    // mode) stays as written.
    if (reg == 0xF4 && (_regs[0xF4] & 0x03) != 0) {
        measure();
        if ((_regs[0xF4] & 0x03) != 0x03)
            _regs[0xF4] &= 0xFC; // forced mode ends in sleep
    }
}

void Bme280Chip::measure()
{
    long adcT = raw("temperature");
    // A raw value of zero or more is used as given; a negative one means that the ADC value has to
    // be found from the physical value.
    if (adcT < 0)
        adcT = invert([](long a) { return bme280TFine(a) / 5120.0; }, value("temperature"), 0, 0xFFFFF);
    double tFine = bme280TFine(adcT);
    long adcP = raw("pressure");
    if (adcP < 0)
        adcP = invert([&](long a) { return bme280Pressure(a, tFine); }, value("pressure"), 1, 0xFFFFF);
    long adcH = raw("humidity");
    if (adcH < 0)
        adcH = invert([&](long a) { return bme280Humidity(a, tFine); }, value("humidity"), 0, 0xFFFF);
    uint8_t* d = _regs + 0xF7;
    // Pressure and temperature are 20-bit values, left-aligned in three bytes: 0x51234 becomes
    // 0x51, 0x23, 0x40. Humidity has 16 bits in two bytes.
    d[0] = static_cast<uint8_t>(adcP >> 12);
    d[1] = static_cast<uint8_t>(adcP >> 4);
    d[2] = static_cast<uint8_t>((adcP & 0x0F) << 4);
    d[3] = static_cast<uint8_t>(adcT >> 12);
    d[4] = static_cast<uint8_t>(adcT >> 4);
    d[5] = static_cast<uint8_t>((adcT & 0x0F) << 4);
    d[6] = static_cast<uint8_t>(adcH >> 8);
    d[7] = static_cast<uint8_t>(adcH);
}

Bme680Chip::Bme680Chip()
    : RegisterChip(
        { { "temperature", 22.5 }, { "humidity", 45.0 }, { "pressure", 101325.0 }, { "gas", 50000.0 } },
        { "nogas" })
{
    const Bme680Calib& c = kBme680;
    put16(_regs + 0x8A, static_cast<int>(c.t2));
    _regs[0x8C] = static_cast<uint8_t>(static_cast<int8_t>(c.t3));
    put16(_regs + 0x8E, static_cast<int>(c.p1));
    put16(_regs + 0x90, static_cast<int>(c.p2));
    _regs[0x92] = static_cast<uint8_t>(static_cast<int8_t>(c.p3));
    put16(_regs + 0x94, static_cast<int>(c.p4));
    put16(_regs + 0x96, static_cast<int>(c.p5));
    _regs[0x98] = static_cast<uint8_t>(static_cast<int8_t>(c.p7));
    _regs[0x99] = static_cast<uint8_t>(static_cast<int8_t>(c.p6));
    put16(_regs + 0x9C, static_cast<int>(c.p8));
    put16(_regs + 0x9E, static_cast<int>(c.p9));
    _regs[0xA0] = static_cast<uint8_t>(c.p10);
    int h1 = static_cast<int>(c.h1), h2 = static_cast<int>(c.h2);
    // The shared middle register holds the low nibble of h2 on top and that of h1 below: 1009
    // (0x3F1) and 826 (0x33A) become 0x3F, 0x1A, 0x33.
    _regs[0xE1] = static_cast<uint8_t>(h2 >> 4);
    _regs[0xE2] = static_cast<uint8_t>((h2 & 0x0F) << 4 | (h1 & 0x0F));
    _regs[0xE3] = static_cast<uint8_t>(h1 >> 4);
    _regs[0xE4] = static_cast<uint8_t>(static_cast<int8_t>(c.h3));
    _regs[0xE5] = static_cast<uint8_t>(static_cast<int8_t>(c.h4));
    _regs[0xE6] = static_cast<uint8_t>(static_cast<int8_t>(c.h5));
    _regs[0xE7] = static_cast<uint8_t>(c.h6);
    _regs[0xE8] = static_cast<uint8_t>(static_cast<int8_t>(c.h7));
    put16(_regs + 0xE9, static_cast<int>(c.t1));
    put16(_regs + 0xEB, static_cast<int>(c.gh2));
    _regs[0xED] = static_cast<uint8_t>(static_cast<int8_t>(c.gh1));
    _regs[0xEE] = static_cast<uint8_t>(static_cast<int8_t>(c.gh3));
    _regs[0x02] = 0x10; // res_heat_range 1
    _regs[0x00] = 0x30; // res_heat_val
    _regs[0x04] = 0x00; // range_sw_err
    changed();
}

void Bme680Chip::changed()
{
    _regs[0xD0] = fault("probe") ? 0x60 : 0x61;
}

void Bme680Chip::written(uint8_t reg)
{
    if (reg == 0xE0 && _regs[0xE0] == 0xB6) {
        // 0x71 holds the heater bit that measure tests, so gas readings are marked invalid after a
        // reset until the driver sets it again.
        _regs[0x72] = _regs[0x74] = _regs[0x75] = _regs[0x71] = 0;
        _regs[0xE0] = 0;
    }
    // Only forced mode starts a measurement on this chip, and clearing the mode bits reports it as
    // finished.
    if (reg == 0x74 && (_regs[0x74] & 0x03) == 0x01) {
        measure();
        _regs[0x74] &= 0xFC;
    }
}

void Bme680Chip::measure()
{
    long adcT = raw("temperature");
    if (adcT < 0)
        adcT = invert([](long a) { return bme680TFine(a) / 5120.0; }, value("temperature"), 0, 0xFFFFF);
    double tFine = bme680TFine(adcT);
    long adcP = raw("pressure");
    if (adcP < 0)
        adcP = invert([&](long a) { return bme680Pressure(a, tFine); }, value("pressure"), 1, 0xFFFFF);
    long adcH = raw("humidity");
    if (adcH < 0)
        adcH = invert([&](long a) { return bme680Humidity(a, tFine); }, value("humidity"), 0, 0xFFFF);
    // The gas range whose scale holds the resistance best, then the ADC value.
    int range = 0;
    long adcG = 512;
    // Neighbouring ranges overlap and the lowest match wins. For 50000 ohms, range 7 is the first
    // to fit (about 45.5 to 102.5 kOhm), with an ADC value of 858. A resistance outside all ranges
    // keeps range 0 and 512.
    for (int r = 0; r < 16; ++r) {
        double lo = bme680Gas(1023, r), hi = bme680Gas(0, r);
        if (value("gas") >= lo && value("gas") <= hi) {
            range = r;
            adcG = invert([r](long a) { return bme680Gas(a, r); }, value("gas"), 0, 1023);
            break;
        }
    }
    bool heaterOn = (_regs[0x71] & 0x10) != 0;
    uint8_t* d = _regs + 0x1D;
    d[0] = 0x80; // new data
    d[2] = static_cast<uint8_t>(adcP >> 12);
    d[3] = static_cast<uint8_t>(adcP >> 4);
    d[4] = static_cast<uint8_t>((adcP & 0x0F) << 4);
    d[5] = static_cast<uint8_t>(adcT >> 12);
    d[6] = static_cast<uint8_t>(adcT >> 4);
    d[7] = static_cast<uint8_t>((adcT & 0x0F) << 4);
    d[8] = static_cast<uint8_t>(adcH >> 8);
    d[9] = static_cast<uint8_t>(adcH);
    d[13] = static_cast<uint8_t>(adcG >> 2);
    uint8_t valid = heaterOn && !fault("nogas") ? 0x30 : 0x00; // gas valid, heater stable
    // Packs the low two ADC bits, the valid flags and the range. For 858 in range 7 with the
    // heater on, the two bytes are 0xD6 and 0xB7.
    d[14] = static_cast<uint8_t>((adcG & 0x03) << 6 | valid | range);
}
