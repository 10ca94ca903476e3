/*
 * Runs command, wait and read-back exchanges with five kinds of Sensirion chip on one I2C bus and
 * converts raw words to integers. The SHT3x and SGP40 share a counted descriptor, the SHT4x has a
 * counted one of its own, and the SCD4x and SLF3x each keep one that initialising reopens. A
 * chip's init or start call must come first, since transfers on a closed descriptor fail. The
 * globals have no lock, so concurrent callers must serialise their calls.
 */
#include "platform/sensorkits/Sensirion.h"

#include "platform/sensorkits/KitI2c.h"
#include "platform/sensorkits/VocAlgorithm.h"

using namespace SensorKit;

namespace {

constexpr int kSht3x = 0x44;
constexpr int kSgp40 = 0x59;
constexpr int kScd4x = 0x62;
constexpr int kSlf3x = 0x08;

// The descriptor that the SHT3x and SGP40 drivers share, counted by user so
// that releasing one driver leaves the other's bus open.
int gSharedFd = -1;
int gSharedUsers = 0;
int gSht4xFd = -1;
int gSht4xUsers = 0;
// Used by all SHT4x calls, so only one such chip is addressed at a time.
int gSht4xAddress = 0x45;
int gScd4xFd = -1;
int gSlf3xFd = -1;
VocAlgorithm gVoc;

// Every initialisation counts as a user, whether the bus opened or not, so
// that each release matches one initialisation.
int acquireShared()
{
    ++gSharedUsers;
    if (gSharedFd < 0)
        gSharedFd = openBus("/dev/i2c-1");
    return gSharedFd < 0 ? kErrorBus : 0;
}

// The bus closes with the last user; the test for a positive count keeps an extra release from
// driving it below zero.
void releaseShared()
{
    if (gSharedUsers > 0 && --gSharedUsers == 0)
        closeBus(gSharedFd);
}

// Computes 175 * raw / 65536 - 45 degrees in thousandths, with 175000 / 65536 reduced to 21875 /
// 8192. A raw 0x6666 gives 69998 - 45000 = 24998. The largest product, 21875 * 65535, still fits
// in int32_t.
int32_t milliCelsius(uint16_t raw)
{
    return ((21875 * static_cast<int32_t>(raw)) >> 13) - 45000;
}

// Command, wait, then `count` words.
int query(int fd, int address, uint16_t command, long waitMs, uint16_t* words, size_t count)
{
    int rc = writeCommand(fd, address, command);
    if (rc != 0)
        return rc;
    // The chip needs this time to prepare its answer; reading too early would fail.
    sleepMs(waitMs);
    return readWords(fd, address, words, count);
}

} // namespace

int sht3xInitBus()
{
    return acquireShared();
}

// A status word with a correct CRC is proof enough that the chip answers; its value is discarded.
int sht3xProbe()
{
    uint16_t status;
    return query(gSharedFd, kSht3x, 0xF32D, 1, &status, 1);
}

// Gives thousandths of a degree and of a percent, written only on success. For humidity, 12500 /
// 8192 equals 100000 / 65536, so a word of 0x8000 gives 50000.
int sht3xMeasureBlockingRead(int32_t* temperature, int32_t* humidity)
{
    uint16_t words[2];
    int rc = query(gSharedFd, kSht3x, 0x2400, 15, words, 2);
    if (rc != 0)
        return rc;
    *temperature = milliCelsius(words[0]);
    *humidity = (12500 * static_cast<int32_t>(words[1])) >> 13;
    return 0;
}

void sht3xReleaseBus()
{
    releaseShared();
}

// Takes effect from the next transfer without reopening the bus, as the address is chosen per
// transfer.
void sht4xSelectAddress(bool at0x44)
{
    gSht4xAddress = at0x44 ? 0x44 : 0x45;
}

// Counts the caller even when opening fails, so each call needs its own release; a later call
// tries the opening again.
int sht4xInitBus()
{
    ++gSht4xUsers;
    if (gSht4xFd < 0)
        gSht4xFd = openBus("/dev/i2c-1");
    return gSht4xFd < 0 ? kErrorBus : 0;
}

int sht4xSerialNumber(uint32_t* serial)
{
    uint16_t words[2];
    const uint8_t command = 0x89; // the SHT4x takes one-byte commands
    int rc = writeBytes(gSht4xFd, gSht4xAddress, &command, 1);
    if (rc != 0)
        return rc;
    sleepMs(10);
    rc = readWords(gSht4xFd, gSht4xAddress, words, 2);
    if (rc == 0)
        *serial = static_cast<uint32_t>(words[0]) << 16 | words[1];
    return rc;
}

// Humidity spans 125 % from an offset of -6 %: a word of 0x8000 gives 62500 - 6000 = 56500. It is
// not clamped, so a word of 0 gives -6000 and high words exceed 100000.
int sht4xMeasureBlockingRead(int32_t* temperature, int32_t* humidity)
{
    uint16_t words[2];
    const uint8_t command = 0xFD;
    int rc = writeBytes(gSht4xFd, gSht4xAddress, &command, 1);
    if (rc != 0)
        return rc;
    sleepMs(10);
    if ((rc = readWords(gSht4xFd, gSht4xAddress, words, 2)) != 0)
        return rc;
    *temperature = milliCelsius(words[0]);
    *humidity = ((15625 * static_cast<int32_t>(words[1])) >> 13) - 6000;
    return 0;
}

void sht4xReleaseBus()
{
    if (gSht4xUsers > 0 && --gSht4xUsers == 0)
        closeBus(gSht4xFd);
}

// The shared bus stays counted even when this returns kSgp40ProbeFailed, so sgp40ReleaseBus is due
// after a failure too. Success also restarts the VOC algorithm from scratch.
int sgp40Start()
{
    if (acquireShared() != 0)
        return kSgp40ProbeFailed;
    uint16_t serial[3];
    if (query(gSharedFd, kSgp40, 0x3682, 1, serial, 3) != 0)
        return kSgp40ProbeFailed;
    gVoc.reset();
    return 0;
}

// Each success feeds one raw sample to gVoc; a failed exchange returns before that and leaves the
// algorithm where it was.
int sgp40MeasureVocIndex(int32_t* vocIndex)
{
    // Fractions of the 16-bit range: 0x8000 is half of 100 %, and 0x6666 is 0.4, from (25 + 45) /
    // 175.
    const uint16_t compensation[2] = { 0x8000, 0x6666 }; // 50 %RH, 25 °C
    int rc = writeCommand(gSharedFd, kSgp40, 0x260F, compensation, 2);
    if (rc != 0)
        return rc;
    sleepMs(30);
    uint16_t sraw;
    if ((rc = readWords(gSharedFd, kSgp40, &sraw, 1)) != 0)
        return rc;
    *vocIndex = gVoc.process(sraw);
    return 0;
}

void sgp40ReleaseBus()
{
    releaseShared();
}

// Closes an earlier descriptor first so that repeated calls do not leak it. There is no user
// count, so a single release closes the bus.
int scd4xInitBus()
{
    closeBus(gScd4xFd);
    gScd4xFd = openBus("/dev/i2c-1");
    return gScd4xFd < 0 ? -1 : 0;
}

int scd4xWakeUp()
{
    // The chip does not acknowledge the wake-up command.
    writeCommand(gScd4xFd, kScd4x, 0x36F6);
    // The chip needs this pause before it takes further commands. The write result is ignored, so
    // success here does not show that a chip is present.
    sleepMs(20);
    return 0;
}

int scd4xStopPeriodicMeasurement()
{
    int rc = writeCommand(gScd4xFd, kScd4x, 0x3F86);
    // The chip takes up to half a second to stop and accepts few commands until then, so
    // reinitialising or reading the serial number must follow this wait.
    sleepMs(500);
    return rc;
}

int scd4xReinit()
{
    int rc = writeCommand(gScd4xFd, kScd4x, 0x3646);
    sleepMs(20);
    return rc;
}

int scd4xGetSerialNumber(uint16_t* word0, uint16_t* word1, uint16_t* word2)
{
    uint16_t words[3];
    int rc = query(gScd4xFd, kScd4x, 0x3682, 1, words, 3);
    if (rc == 0) {
        *word0 = words[0];
        *word1 = words[1];
        *word2 = words[2];
    }
    return rc;
}

int scd4xStartPeriodicMeasurement()
{
    return writeCommand(gScd4xFd, kScd4x, 0x21B1);
}

int scd4xGetDataReadyFlag(bool* ready)
{
    uint16_t status;
    int rc = query(gScd4xFd, kScd4x, 0xE4B8, 1, &status, 1);
    // Only the low 11 bits tell whether data is waiting: 0x8000 means not ready, 0x8006 means
    // ready.
    if (rc == 0)
        *ready = (status & 0x07FF) != 0;
    return rc;
}

// Call it once the data-ready flag is set, as the chip has nothing to return before that. The CO2
// word is already in ppm and is passed on unscaled.
int scd4xReadMeasurement(uint16_t* co2, int32_t* temperature, int32_t* humidity)
{
    uint16_t words[3];
    int rc = query(gScd4xFd, kScd4x, 0xEC05, 1, words, 3);
    if (rc != 0)
        return rc;
    *co2 = words[0];
    *temperature = milliCelsius(words[1]);
    *humidity = (12500 * static_cast<int32_t>(words[2])) >> 13;
    return 0;
}

void scd4xReleaseBus()
{
    closeBus(gScd4xFd);
}

int slf3xInitBus()
{
    closeBus(gSlf3xFd);
    gSlf3xFd = openBus("/dev/i2c-1");
    return gSlf3xFd < 0 ? kErrorBus : 0;
}

int slf3xStopContinuousMeasurement()
{
    int rc = writeCommand(gSlf3xFd, kSlf3x, 0x3FF9);
    sleepMs(1);
    return rc;
}

// The two commands form one request and must be sent in this order before the read. Six words come
// back: two for the product identifier and four for the serial number.
int slf3xReadProductIdentifier(uint32_t* productIdentifier, uint8_t serialNumber[8])
{
    int rc = writeCommand(gSlf3xFd, kSlf3x, 0x367C);
    if (rc == 0)
        rc = writeCommand(gSlf3xFd, kSlf3x, 0xE102);
    uint16_t words[6];
    if (rc == 0)
        rc = readWords(gSlf3xFd, kSlf3x, words, 6);
    if (rc != 0)
        return rc;
    *productIdentifier = static_cast<uint32_t>(words[0]) << 16 | words[1];
    for (int i = 0; i < 4; ++i) {
        // High byte first: a word 0x1234 becomes 0x12, then 0x34.
        serialNumber[2 * i] = static_cast<uint8_t>(words[2 + i] >> 8);
        serialNumber[2 * i + 1] = static_cast<uint8_t>(words[2 + i]);
    }
    return 0;
}

int slf3xStartH2oContinuousMeasurement()
{
    int rc = writeCommand(gSlf3xFd, kSlf3x, 0x3608);
    // Gives the sensor time to produce its first values before they are read.
    sleepMs(12);
    return rc;
}

// Sends no command, since a chip in continuous mode answers plain reads; the measurement must have
// been started. Flow and temperature are reinterpreted as signed, so 0xFFFF is -1, and scaling is
// left to the caller.
int slf3xReadMeasurementDataRaw(int16_t* rawFlow, int16_t* rawTemperature, uint16_t* signalingFlags)
{
    uint16_t words[3];
    int rc = readWords(gSlf3xFd, kSlf3x, words, 3);
    if (rc != 0)
        return rc;
    *rawFlow = static_cast<int16_t>(words[0]);
    *rawTemperature = static_cast<int16_t>(words[1]);
    *signalingFlags = words[2];
    return 0;
}

void slf3xReleaseBus()
{
    closeBus(gSlf3xFd);
}
