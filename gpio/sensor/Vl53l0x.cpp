/*
 * Drives the VL53L0X over a Linux I2C device with plain register writes and reads. Initialisation
 * opens the bus, saves the stop variable, sets up the reference SPADs, loads the tuning table,
 * optionally switches to the long-range periods and finally calibrates; after that each distance
 * read starts one measurement and polls for its result. The descriptor, stop variable and timing
 * budget are file-level state shared by these steps, so one chip is served at a time and init has
 * to come before a read. Timeouts are converted between microseconds and macro periods, whose
 * length depends on the laser pulse period.
 */
#include "gpio/sensor/Vl53l0x.h"

#include "common/VeskEnvironment.h"
#include "gpio/sensor/I2cDev.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// -1 while closed. The register helpers use it as it stands, so it must be open before they run.
int gFd = -1;
// Read from register 0x91 during init and written back there before each measurement.
uint8_t gStopVariable = 0;
// Last computed or applied budget in microseconds. It is 0 until the first init has measured one,
// which makes reapplyBudgetAndCalibrate skip the budget step during the long-range setup of that
// init.
uint32_t gTimingBudgetUs = 0;

enum Reg : uint8_t {
    SYSRANGE_START = 0x00,
    SYSTEM_SEQUENCE_CONFIG = 0x01,
    SYSTEM_INTERRUPT_CONFIG_GPIO = 0x0A,
    SYSTEM_INTERRUPT_CLEAR = 0x0B,
    RESULT_INTERRUPT_STATUS = 0x13,
    RESULT_RANGE_STATUS = 0x14,
    FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT = 0x44,
    MSRC_CONFIG_TIMEOUT_MACROP = 0x46,
    FINAL_RANGE_CONFIG_VALID_PHASE_LOW = 0x47,
    FINAL_RANGE_CONFIG_VALID_PHASE_HIGH = 0x48,
    PRE_RANGE_CONFIG_VCSEL_PERIOD = 0x50,
    PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x51,
    PRE_RANGE_CONFIG_VALID_PHASE_LOW = 0x56,
    PRE_RANGE_CONFIG_VALID_PHASE_HIGH = 0x57,
    MSRC_CONFIG_CONTROL = 0x60,
    FINAL_RANGE_CONFIG_VCSEL_PERIOD = 0x70,
    FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x71,
    GPIO_HV_MUX_ACTIVE_HIGH = 0x84,
    VHV_CONFIG_PAD_SCL_SDA__EXTSUP_HV = 0x89,
    GLOBAL_CONFIG_SPAD_ENABLES_REF_0 = 0xB0,
    GLOBAL_CONFIG_REF_EN_START_SELECT = 0xB6,
    DYNAMIC_SPAD_NUM_REQUESTED_REF_SPAD = 0x4E,
    DYNAMIC_SPAD_REF_EN_START_OFFSET = 0x4F,
    IDENTIFICATION_MODEL_ID = 0xC0,
    IDENTIFICATION_REVISION_ID = 0xC2,
};

bool writeReg(uint8_t reg, uint8_t value)
{
    const uint8_t frame[2] = { reg, value };
    return ::write(gFd, frame, 2) == 2;
}

bool writeReg16(uint8_t reg, uint16_t value)
{
    const uint8_t frame[3] = { reg, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value) };
    return ::write(gFd, frame, 3) == 3;
}

bool readMulti(uint8_t reg, uint8_t* data, size_t length)
{
    return ::write(gFd, &reg, 1) == 1 && ::read(gFd, data, length) == static_cast<ssize_t>(length);
}

// A failed read yields 0, so the loops that wait for a non-zero status treat it as not ready and
// run on to their limit.
uint8_t readReg(uint8_t reg)
{
    uint8_t value = 0;
    readMulti(reg, &value, 1);
    return value;
}

// The high byte comes first: 0x01, 0x2C gives 300.
uint16_t readReg16(uint8_t reg)
{
    uint8_t data[2] = { 0, 0 };
    readMulti(reg, data, 2);
    return static_cast<uint16_t>(data[0] << 8 | data[1]);
}

void writeList(const uint8_t (*pairs)[2], size_t count)
{
    for (size_t i = 0; i < count; ++i)
        writeReg(pairs[i][0], pairs[i][1]);
}

void sleep5ms()
{
    VeskEnvironment::sleepMillis(5);
}

// Length of one macro period in nanoseconds, rounded: a pulse period of 14 gives 53384, 18 gives
// 68636.
uint32_t macroPeriodNs(uint32_t vcselPeriodPclks)
{
    return ((2304 * vcselPeriodPclks * 1655) + 500) / 1000;
}

uint32_t timeoutMclksToUs(uint32_t mclks, uint8_t vcselPclks)
{
    uint32_t ns = macroPeriodNs(vcselPclks);
    return ((mclks * ns) + (ns / 2)) / 1000;
}

// Rounds to the nearest macro period: 1000 us at a pulse period of 14 is 19. The product is 32
// bits wide, so us has to stay below about 4.29 million.
uint32_t timeoutUsToMclks(uint32_t us, uint8_t vcselPclks)
{
    uint32_t ns = macroPeriodNs(vcselPclks);
    return (((us * 1000) + (ns / 2)) / ns);
}

// The low byte is a mantissa, the high byte a shift count, and the stored value is one less than
// the timeout: 0x01FE is (254 << 1) + 1 = 509.
uint16_t decodeTimeout(uint16_t value)
{
    return static_cast<uint16_t>(((value & 0x00FF) << ((value & 0xFF00) >> 8)) + 1);
}

// Inverse of decodeTimeout, halving until the mantissa fits a byte. The bits shifted out are lost,
// so long timeouts come back slightly shorter: 500 becomes 499, then 249 with shift 1, which is
// 0x01F9 and decodes to 499.
uint16_t encodeTimeout(uint32_t mclks)
{
    if (mclks == 0)
        return 0;
    uint32_t lsb = mclks - 1;
    uint16_t msb = 0;
    while ((lsb & 0xFFFFFF00) > 0) {
        lsb >>= 1;
        ++msb;
    }
    return static_cast<uint16_t>((msb << 8) | (lsb & 0xFF));
}

struct StepEnables {
    bool tcc, msrc, dss, preRange, finalRange;
};

struct StepTimeouts {
    uint16_t preRangeVcselPclks, finalRangeVcselPclks;
    uint16_t msrcDssTccMclks, preRangeMclks, finalRangeMclks;
    uint32_t msrcDssTccUs, preRangeUs, finalRangeUs;
};

// The register holds half the period less one, so 6 means 14 and 8 means 18.
uint8_t decodeVcselPeriod(uint8_t value)
{
    return static_cast<uint8_t>((value + 1) << 1);
}

StepEnables stepEnables()
{
    uint8_t config = readReg(SYSTEM_SEQUENCE_CONFIG);
    return { ((config >> 4) & 1) != 0, ((config >> 2) & 1) != 0, ((config >> 3) & 1) != 0,
        ((config >> 6) & 1) != 0, ((config >> 7) & 1) != 0 };
}

StepTimeouts stepTimeouts(const StepEnables& enables)
{
    StepTimeouts t {};
    t.preRangeVcselPclks = decodeVcselPeriod(readReg(PRE_RANGE_CONFIG_VCSEL_PERIOD));
    t.msrcDssTccMclks = static_cast<uint16_t>(readReg(MSRC_CONFIG_TIMEOUT_MACROP) + 1);
    t.msrcDssTccUs = timeoutMclksToUs(t.msrcDssTccMclks, static_cast<uint8_t>(t.preRangeVcselPclks));
    t.preRangeMclks = decodeTimeout(readReg16(PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI));
    t.preRangeUs = timeoutMclksToUs(t.preRangeMclks, static_cast<uint8_t>(t.preRangeVcselPclks));
    t.finalRangeVcselPclks = decodeVcselPeriod(readReg(FINAL_RANGE_CONFIG_VCSEL_PERIOD));
    t.finalRangeMclks = decodeTimeout(readReg16(FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI));
    // The final-range register counts the pre-range periods as well, so they are taken off to get
    // the step's own time: 509 with a pre-range of 151 leaves 358. Code that writes the register
    // adds them back.
    if (enables.preRange)
        t.finalRangeMclks = static_cast<uint16_t>(t.finalRangeMclks - t.preRangeMclks);
    t.finalRangeUs = timeoutMclksToUs(t.finalRangeMclks, static_cast<uint8_t>(t.finalRangeVcselPclks));
    return t;
}

// Adds up the time of the enabled steps plus a fixed overhead for each, and stores the sum as the
// current budget. DSS counts twice and takes the place of MSRC when both are on.
uint32_t measurementTimingBudget()
{
    const uint32_t startOverhead = 1910, endOverhead = 960, msrcOverhead = 660, tccOverhead = 590,
                   dssOverhead = 690, preRangeOverhead = 660, finalRangeOverhead = 550;
    uint32_t budget = startOverhead + endOverhead;
    StepEnables e = stepEnables();
    StepTimeouts t = stepTimeouts(e);
    if (e.tcc)
        budget += t.msrcDssTccUs + tccOverhead;
    if (e.dss)
        budget += 2 * (t.msrcDssTccUs + dssOverhead);
    else if (e.msrc)
        budget += t.msrcDssTccUs + msrcOverhead;
    if (e.preRange)
        budget += t.preRangeUs + preRangeOverhead;
    if (e.finalRange)
        budget += t.finalRangeUs + finalRangeOverhead;
    gTimingBudgetUs = budget;
    return budget;
}

// Gives the final range whatever the other enabled steps leave of the budget. Returns false, with
// nothing written, below 20000 us or when those steps alone exceed the budget; with the final
// range disabled it returns true but changes neither the register nor the stored budget.
bool setMeasurementTimingBudget(uint32_t budgetUs)
{
    const uint32_t startOverhead = 1910, endOverhead = 960, msrcOverhead = 660, tccOverhead = 590,
                   dssOverhead = 690, preRangeOverhead = 660, finalRangeOverhead = 550, minBudget = 20000;
    if (budgetUs < minBudget)
        return false;
    uint32_t used = startOverhead + endOverhead;
    StepEnables e = stepEnables();
    StepTimeouts t = stepTimeouts(e);
    if (e.tcc)
        used += t.msrcDssTccUs + tccOverhead;
    if (e.dss)
        used += 2 * (t.msrcDssTccUs + dssOverhead);
    else if (e.msrc)
        used += t.msrcDssTccUs + msrcOverhead;
    if (e.preRange)
        used += t.preRangeUs + preRangeOverhead;
    if (e.finalRange) {
        used += finalRangeOverhead;
        if (used > budgetUs)
            return false;
        // With 23000 us left and a period of 14 this is 431 macro periods; a pre-range of 151 then
        // makes it 582, since the register covers both.
        uint32_t finalMclks = timeoutUsToMclks(budgetUs - used, static_cast<uint8_t>(t.finalRangeVcselPclks));
        if (e.preRange)
            finalMclks += t.preRangeMclks;
        writeReg16(FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(finalMclks));
        gTimingBudgetUs = budgetUs;
    }
    return true;
}

// Runs the calibration selected by the caller through SYSTEM_SEQUENCE_CONFIG, which must be set
// beforehand. Gives up after 100 sleeps of 5 ms.
bool singleRefCalibration(uint8_t vhvInitByte)
{
    writeReg(SYSRANGE_START, static_cast<uint8_t>(0x01 | vhvInitByte));
    int sleeps = 0;
    while ((readReg(RESULT_INTERRUPT_STATUS) & 0x07) == 0) {
        if (++sleeps > 100)
            return false;
        sleep5ms();
    }
    writeReg(SYSTEM_INTERRUPT_CLEAR, 0x01);
    writeReg(SYSRANGE_START, 0x00);
    return true;
}

// Re-applies the stored budget and runs a phase calibration.
void reapplyBudgetAndCalibrate()
{
    if (gTimingBudgetUs > 19999)
        setMeasurementTimingBudget(gTimingBudgetUs);
    // The phase calibration needs 0x02 as the only sequence setting, so the steps in use are saved
    // and put back afterwards.
    uint8_t sequence = readReg(SYSTEM_SEQUENCE_CONFIG);
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0x02);
    singleRefCalibration(0x00);
    writeReg(SYSTEM_SEQUENCE_CONFIG, sequence);
}

// Reads the timeouts in microseconds before the period changes, because the same count lasts
// longer at 18. A pre-range of 151 periods at 14 is 8087 us, which becomes 118 periods at 18.
void setPreRangePeriod18()
{
    StepEnables e = stepEnables();
    StepTimeouts t = stepTimeouts(e);
    const uint8_t period = 18, encoded = (period >> 1) - 1;
    writeReg(PRE_RANGE_CONFIG_VALID_PHASE_HIGH, 0x50);
    writeReg(PRE_RANGE_CONFIG_VALID_PHASE_LOW, 0x08);
    writeReg(PRE_RANGE_CONFIG_VCSEL_PERIOD, encoded);
    writeReg16(PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(timeoutUsToMclks(t.preRangeUs, period)));
    uint32_t msrc = timeoutUsToMclks(t.msrcDssTccUs, period);
    // The register is one byte and holds the count less one, so anything above 256 is capped at
    // 255.
    writeReg(MSRC_CONFIG_TIMEOUT_MACROP, static_cast<uint8_t>(msrc > 256 ? 255 : msrc - 1));
    reapplyBudgetAndCalibrate();
}

// Must follow setPreRangePeriod18: the pre-range count added to the final-range timeout is read
// back from the chip and has to be in the new period already.
void setFinalRangePeriod14()
{
    StepEnables e = stepEnables();
    StepTimeouts t = stepTimeouts(e);
    const uint8_t period = 14, encoded = (period >> 1) - 1;
    writeReg(FINAL_RANGE_CONFIG_VALID_PHASE_HIGH, 0x48);
    writeReg(FINAL_RANGE_CONFIG_VALID_PHASE_LOW, 0x08);
    writeReg(0x32, 0x03); // GLOBAL_CONFIG_VCSEL_WIDTH
    writeReg(0x30, 0x07); // ALGO_PHASECAL_CONFIG_TIMEOUT
    // Writing 0xFF switches the register bank, so 0x30 here is a different register from the one
    // just above. The bank must return to 0 before the next ordinary access.
    writeReg(0xFF, 0x01);
    writeReg(0x30, 0x20); // ALGO_PHASECAL_LIM
    writeReg(0xFF, 0x00);
    writeReg(FINAL_RANGE_CONFIG_VCSEL_PERIOD, encoded);
    uint32_t mclks = timeoutUsToMclks(t.finalRangeUs, period);
    if (e.preRange)
        mclks += t.preRangeMclks;
    writeReg16(FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(mclks));
    reapplyBudgetAndCalibrate();
}

// Reference SPAD count and aperture; false on a timeout.
bool spadInfo(uint8_t& count, bool& aperture)
{
    const uint8_t before[][2] = { { 0x80, 0x01 }, { 0xFF, 0x01 }, { 0x00, 0x00 }, { 0xFF, 0x06 } };
    writeList(before, 4);
    writeReg(0x83, readReg(0x83) | 0x04);
    const uint8_t start[][2]
        = { { 0xFF, 0x07 }, { 0x81, 0x01 }, { 0x80, 0x01 }, { 0x94, 0x6B }, { 0x83, 0x00 } };
    writeList(start, 5);
    // Waits up to 50 sleeps of 5 ms. A timeout leaves the loop rather than the function, so that
    // the register changes made above are still undone below.
    int sleeps = 0;
    bool ok = true;
    while (readReg(0x83) == 0x00) {
        if (++sleeps > 50) {
            std::fprintf(stderr, "Timeout while waiting for SPAD info\n");
            ok = false;
            break;
        }
        sleep5ms();
    }
    writeReg(0x83, 0x01);
    // Bits 0 to 6 are the count and bit 7 the aperture flag: 0x85 means 5 aperture SPADs.
    uint8_t tmp = readReg(0x92);
    count = ok ? (tmp & 0x7F) : 0;
    aperture = ok && ((tmp >> 7) & 0x01) != 0;
    writeReg(0x81, 0x00);
    writeReg(0xFF, 0x06);
    writeReg(0x83, readReg(0x83) & ~0x04);
    const uint8_t after[][2] = { { 0xFF, 0x01 }, { 0x00, 0x01 }, { 0xFF, 0x00 }, { 0x80, 0x00 } };
    writeList(after, 4);
    return ok;
}

// Register and value pairs, written from first to last. Their order matters, because each write to
// 0xFF selects the bank for the pairs that follow.
const uint8_t kTuning[][2] = { { 0xFF, 0x01 }, { 0x00, 0x00 }, { 0xFF, 0x00 }, { 0x09, 0x00 }, { 0x10, 0x00 },
    { 0x11, 0x00 }, { 0x24, 0x01 }, { 0x25, 0xFF }, { 0x75, 0x00 }, { 0xFF, 0x01 }, { 0x4E, 0x2C },
    { 0x48, 0x00 }, { 0x30, 0x20 }, { 0xFF, 0x00 }, { 0x30, 0x09 }, { 0x54, 0x00 }, { 0x31, 0x04 },
    { 0x32, 0x03 }, { 0x40, 0x83 }, { 0x46, 0x25 }, { 0x60, 0x00 }, { 0x27, 0x00 }, { 0x50, 0x06 },
    { 0x51, 0x00 }, { 0x52, 0x96 }, { 0x56, 0x08 }, { 0x57, 0x30 }, { 0x61, 0x00 }, { 0x62, 0x00 },
    { 0x64, 0x00 }, { 0x65, 0x00 }, { 0x66, 0xA0 }, { 0xFF, 0x01 }, { 0x22, 0x32 }, { 0x47, 0x14 },
    { 0x49, 0xFF }, { 0x4A, 0x00 }, { 0xFF, 0x00 }, { 0x7A, 0x0A }, { 0x7B, 0x00 }, { 0x78, 0x21 },
    { 0xFF, 0x01 }, { 0x23, 0x34 }, { 0x42, 0x00 }, { 0x44, 0xFF }, { 0x45, 0x26 }, { 0x46, 0x05 },
    { 0x40, 0x40 }, { 0x0E, 0x06 }, { 0x20, 0x1A }, { 0x43, 0x40 }, { 0xFF, 0x00 }, { 0x34, 0x03 },
    { 0x35, 0x44 }, { 0xFF, 0x01 }, { 0x31, 0x04 }, { 0x4B, 0x09 }, { 0x4C, 0x05 }, { 0x4D, 0x04 },
    { 0xFF, 0x00 }, { 0x44, 0x00 }, { 0x45, 0x20 }, { 0x47, 0x08 }, { 0x48, 0x28 }, { 0x67, 0x00 },
    { 0x70, 0x04 }, { 0x71, 0x01 }, { 0x72, 0xFE }, { 0x76, 0x00 }, { 0x77, 0x00 }, { 0xFF, 0x01 },
    { 0x0D, 0x01 }, { 0xFF, 0x00 }, { 0x80, 0x01 }, { 0x01, 0xF8 }, { 0xFF, 0x01 }, { 0x8E, 0x01 },
    { 0x00, 0x01 }, { 0xFF, 0x00 }, { 0x80, 0x00 } };

} // namespace

int vl53l0xInit(int bus, int address, int longRange)
{
    // Releases the descriptor of an earlier init, so repeated calls don't leak one.
    vl53l0xClose();
    std::string path = "/dev/i2c-" + std::to_string(bus);
    gFd = openI2cBus(path.c_str());
    if (gFd < 0) {
        std::fprintf(stderr, "Failed to open the i2c bus; need to run as sudo?\n");
        return 0;
    }
    if (::ioctl(gFd, I2C_SLAVE, address) < 0) {
        std::fprintf(stderr, "Failed to acquire bus access or talk to slave\n");
        vl53l0xClose();
        return 0;
    }
    // 2.8 V I/O, then the stop variable.
    writeReg(VHV_CONFIG_PAD_SCL_SDA__EXTSUP_HV, readReg(VHV_CONFIG_PAD_SCL_SDA__EXTSUP_HV) | 0x01);
    const uint8_t listA[][2] = { { 0x88, 0x00 }, { 0x80, 0x01 }, { 0xFF, 0x01 }, { 0x00, 0x00 } };
    writeList(listA, 4);
    // Has to be read between the two lists: the first opens access to this register and the second
    // restores the normal bank.
    gStopVariable = readReg(0x91);
    const uint8_t listB[][2] = { { 0x00, 0x01 }, { 0xFF, 0x00 }, { 0x80, 0x00 } };
    writeList(listB, 3);
    writeReg(MSRC_CONFIG_CONTROL, readReg(MSRC_CONFIG_CONTROL) | 0x12);
    // Fixed point with seven fraction bits: 0x20 is 32 / 128 = 0.25.
    writeReg16(FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT, 0x0020); // 0.25 MCPS
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0xFF);

    uint8_t spadCount = 0;
    bool aperture = false;
    spadInfo(spadCount, aperture);
    uint8_t map[6] = {};
    readMulti(GLOBAL_CONFIG_SPAD_ENABLES_REF_0, map, 6);
    const uint8_t spadSetup[][2] = { { 0xFF, 0x01 }, { DYNAMIC_SPAD_REF_EN_START_OFFSET, 0x00 },
        { DYNAMIC_SPAD_NUM_REQUESTED_REF_SPAD, 0x2C }, { 0xFF, 0x00 },
        { GLOBAL_CONFIG_REF_EN_START_SELECT, 0xB4 } };
    writeList(spadSetup, 5);
    // Aperture SPADs start at bit 12 of the 48-bit map. The loop keeps the first spadCount set
    // bits from there on and clears the rest: for 3 aperture SPADs, bits 0 to 11 are cleared,
    // three set bits stay, and all later ones go.
    uint8_t first = aperture ? 12 : 0;
    uint8_t enabled = 0;
    for (uint8_t i = 0; i < 48; ++i) {
        if (i < first || enabled == spadCount)
            map[i / 8] = static_cast<uint8_t>(map[i / 8] & ~(1 << (i % 8)));
        else if ((map[i / 8] >> (i % 8)) & 0x1)
            ++enabled;
    }
    // The register number and the six map bytes go out in a single write.
    uint8_t frame[7] = { GLOBAL_CONFIG_SPAD_ENABLES_REF_0 };
    std::copy(map, map + 6, frame + 1);
    ssize_t n = ::write(gFd, frame, 7);
    (void)n;

    writeList(kTuning, sizeof kTuning / sizeof kTuning[0]);

    if (longRange) {
        writeReg16(FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT, 0x000D); // 0.1 MCPS
        setPreRangePeriod18();
        setFinalRangePeriod14();
    }

    writeReg(SYSTEM_INTERRUPT_CONFIG_GPIO, 0x04);
    writeReg(GPIO_HV_MUX_ACTIVE_HIGH, readReg(GPIO_HV_MUX_ACTIVE_HIGH) & ~0x10);
    writeReg(SYSTEM_INTERRUPT_CLEAR, 0x01);

    // The budget is measured before the sequence changes to 0xE8, which turns TCC and MSRC off.
    // Setting the same total again afterwards hands any time this frees to the final range.
    uint32_t budget = measurementTimingBudget();
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0xE8);
    if (budget > 19999)
        setMeasurementTimingBudget(budget);

    // Each of the two calibrations needs its own sequence value, so the working value 0xE8 is
    // restored only after both have succeeded.
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0x01);
    if (!singleRefCalibration(0x40))
        return 0;
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0x02);
    if (!singleRefCalibration(0x00))
        return 0;
    writeReg(SYSTEM_SEQUENCE_CONFIG, 0xE8);
    return 1;
}

int vl53l0xReadDistance()
{
    // The chip needs its stop variable back in 0x91 before every start.
    const uint8_t start[][2] = { { 0x80, 0x01 }, { 0xFF, 0x01 }, { 0x00, 0x00 }, { 0x91, gStopVariable },
        { 0x00, 0x01 }, { 0xFF, 0x00 }, { 0x80, 0x00 } };
    writeList(start, 7);
    writeReg(SYSRANGE_START, 0x01);
    int sleeps = 0;
    // First the start bit must clear, then the result interrupt must appear. Each wait has its own
    // limit of 50 sleeps and its own return value, so callers can tell them apart.
    while (readReg(SYSRANGE_START) & 0x01) {
        if (++sleeps > 50)
            return -1;
        sleep5ms();
    }
    sleeps = 0;
    while ((readReg(RESULT_INTERRUPT_STATUS) & 0x07) == 0) {
        if (++sleeps > 50)
            return 65535;
        sleep5ms();
    }
    // The range lies 10 bytes into the result block, at 0x1E. Clearing the interrupt afterwards
    // keeps the next read from taking this result for its own.
    int range = readReg16(RESULT_RANGE_STATUS + 10);
    writeReg(SYSTEM_INTERRUPT_CLEAR, 0x01);
    return range;
}

// Leaves both outputs untouched while the bus is closed, so callers should preset them; either
// pointer may be null.
void vl53l0xGetModel(int* model, int* revision)
{
    if (gFd < 0)
        return;
    if (model)
        *model = readReg(IDENTIFICATION_MODEL_ID);
    if (revision)
        *revision = readReg(IDENTIFICATION_REVISION_ID);
}

// Can be called repeatedly, as the reset to -1 turns a second call into a no-op.
void vl53l0xClose()
{
    if (gFd >= 0)
        ::close(gFd);
    gFd = -1;
}
