/*
 * Runs a BME680 and the air-quality library from one background thread. Starting opens the bus,
 * prepares chip and library and then launches the loop; each pass asks the library what to
 * measure, triggers the chip, turns its readings into library inputs and publishes the outputs.
 * The bus callbacks use gFd, which must be open before initialisation and stay open until the
 * thread is joined. gOutputsMutex guards the published outputs and gRunMutex the run flag; the
 * sensor record has no lock because the thread touches it only after initialisation has finished.
 */
#include "gpio/sensor/BsecRunner.h"

#include "common/FileUtils.h"
#include "common/VeskEnvironment.h"
#include "gpio/sensor/I2cDev.h"
#include "platform/sensorkits/Bme680.h"
#include "platform/sensorkits/Bsec.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t i2c_address = 0x77;
constexpr const char* filename_state = "/opt/vesk/config/bsec_iaq.state";
constexpr const char* filename_config = "/opt/vesk/config/bsec_iaq.config";
// Counted in passes of the loop, not in milliseconds.
constexpr uint32_t kSaveInterval = 30000;
// With the nominal 5 ms pause after each poll, 200 polls cap the wait at about one second.
constexpr int kMaxModePolls = 200;

int gFd = -1;
std::thread gThread;
Bme680Dev gSensor {};
float gTemperatureOffset = 0.0f;
BsecOutputs gOutputs;
std::mutex gOutputsMutex;
// The run flag and the wake-up of the loop's sleeps.
bool gRunning = false;
std::mutex gRunMutex;
std::condition_variable gWake;

bool running()
{
    std::lock_guard<std::mutex> guard(gRunMutex);
    return gRunning;
}

// Sleeps (ms mod 1000) milliseconds, scaled; ends early when the loop stops.
void _sleep(uint32_t ms)
{
    std::unique_lock<std::mutex> guard(gRunMutex);
    // The predicate is checked under gRunMutex, so a stop that lands just before the wait is not
    // missed, and a spurious wake-up does not end the sleep.
    gWake.wait_for(
        guard, std::chrono::milliseconds(VeskEnvironment::scaledMillis(ms % 1000)), [] { return !gRunning; });
}

void delayMs(uint32_t ms)
{
    VeskEnvironment::sleepMillis(static_cast<long>(ms));
}

// Changes the status alone, so the values published last stay readable beside the error code.
void recordStatus(int status)
{
    std::lock_guard<std::mutex> guard(gOutputsMutex);
    gOutputs.bsecStatus = status;
}

int bsecIntegrationInit(float sampleRate, float temperatureOffset)
{
    gSensor = Bme680Dev {};
    gSensor.devId = 0x76; // only handed to the callbacks, which ignore it
    gSensor.intf = BME680_I2C_INTF;
    gSensor.read = bus_read;
    gSensor.write = bus_write;
    gSensor.delayMs = delayMs;
    gSensor.ambTemp = 25;
    int rc = bme680Init(&gSensor);
    if (rc != BME680_OK)
        return rc;
    if ((rc = bsecLibInit()) != BSEC_OK)
        return rc;
    // One buffer serves both blobs, so the configuration has to be handed to the library before
    // state_load overwrites it. A count of 0, as for a missing file, skips that step and
    // initialisation goes on.
    std::vector<uint8_t> blob(BSEC_MAX_PROPERTY_BLOB_SIZE);
    uint32_t n = config_load(blob.data(), static_cast<uint32_t>(blob.size()));
    if (n > 0 && (rc = bsecLibSetConfiguration(blob.data(), n)) != BSEC_OK)
        return rc;
    n = state_load(blob.data(), static_cast<uint32_t>(blob.size()));
    if (n > 0 && (rc = bsecLibSetState(blob.data(), n)) != BSEC_OK)
        return rc;
    gTemperatureOffset = temperatureOffset;
    const uint8_t ids[] = { BSEC_OUTPUT_IAQ, BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_TEMPERATURE,
        BSEC_OUTPUT_RAW_PRESSURE, BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_HUMIDITY, BSEC_OUTPUT_RAW_GAS,
        BSEC_OUTPUT_RAW_TEMPERATURE, BSEC_OUTPUT_RAW_HUMIDITY, BSEC_OUTPUT_STATIC_IAQ,
        BSEC_OUTPUT_CO2_EQUIVALENT, BSEC_OUTPUT_BREATH_VOC_EQUIVALENT };
    BsecSensorConfiguration requested[sizeof ids];
    for (size_t i = 0; i < sizeof ids; ++i)
        requested[i] = { sampleRate, ids[i] };
    return bsecLibUpdateSubscription(requested, sizeof ids);
}

void bsecTriggerMeasurement(const BsecBme680Settings& settings)
{
    if (!settings.triggerMeasurement)
        return;
    gSensor.tphSett.osH = settings.humidityOversampling;
    gSensor.tphSett.osP = settings.pressureOversampling;
    gSensor.tphSett.osT = settings.temperatureOversampling;
    gSensor.gasSett.runGas = settings.runGas;
    gSensor.gasSett.heatrTemp = settings.heaterTemperature;
    gSensor.gasSett.heatrDur = settings.heatingDuration;
    int8_t rc = bme680SetSensorSettings(0xCF, &gSensor);
    // The kit takes the wanted mode from the record, so it is set before bme680SetSensorMode; the
    // polls below then overwrite the field with the mode read from the chip.
    gSensor.powerMode = BME680_FORCED_MODE;
    if (rc == BME680_OK)
        rc = bme680SetSensorMode(&gSensor);
    if (rc != BME680_OK) {
        recordStatus(rc);
        return;
    }
    // The kit works out how long the profile just set takes; polling starts after that time and
    // ends once the chip has left forced mode.
    uint16_t duration = 0;
    bme680GetProfileDur(&duration, &gSensor);
    delayMs(duration);
    // A chip that stops answering ends the wait instead of holding the loop.
    for (int polls = 0; polls < kMaxModePolls && running(); ++polls) {
        if (bme680GetSensorMode(&gSensor) != BME680_OK || gSensor.powerMode != BME680_FORCED_MODE)
            break;
        delayMs(5);
    }
}

// Converts one measurement into library inputs and returns how many were written. The most is five
// (pressure, temperature with its heat source, humidity and gas), which fits the caller's array of
// six.
uint8_t bsecReadData(int64_t timeStampNs, uint32_t processData, BsecInput* inputs)
{
    if (processData == 0)
        return 0;
    Bme680FieldData data {};
    int8_t rc = bme680GetSensorData(&data, &gSensor);
    if (rc < 0) {
        // A chip that cannot be read is reported like a failed step.
        recordStatus(rc);
        return 0;
    }
    // A positive code, or a reading without the new-data flag, gives no inputs and leaves the
    // recorded status alone.
    if (rc != BME680_OK || !(data.status & BME680_NEW_DATA_MSK))
        return 0;
    uint8_t n = 0;
    if (processData & BSEC_PROCESS_PRESSURE)
        inputs[n++] = { timeStampNs, static_cast<float>(data.pressure), 1, BSEC_INPUT_PRESSURE };
    if (processData & BSEC_PROCESS_TEMPERATURE) {
        // The chip value is in hundredths of a degree: 2534 becomes 25.34. The offset follows with
        // the same stamp, as the heat source to compensate for.
        inputs[n++] = { timeStampNs, data.temperature / 100.0f, 1, BSEC_INPUT_TEMPERATURE };
        inputs[n++] = { timeStampNs, gTemperatureOffset, 1, BSEC_INPUT_HEATSOURCE };
    }
    if (processData & BSEC_PROCESS_HUMIDITY)
        inputs[n++] = { timeStampNs, data.humidity / 1000.0f, 1, BSEC_INPUT_HUMIDITY };
    if ((processData & BSEC_PROCESS_GAS) && (data.status & BME680_GASM_VALID_MSK))
        inputs[n++] = { timeStampNs, static_cast<float>(data.gasResistance), 1, BSEC_INPUT_GASRESISTOR };
    return n;
}

void bsecProcessData(const BsecInput* inputs, uint8_t count)
{
    if (count == 0)
        return;
    BsecOutput outputs[BSEC_NUMBER_OUTPUTS];
    uint8_t n = BSEC_NUMBER_OUTPUTS;
    int status = bsecLibDoSteps(inputs, count, outputs, &n);
    float iaq = 0, staticIaq = 0, co2 = 0, bvoc = 0, rawT = 0, rawP = 0, rawH = 0, gas = 0, temperature = 0,
          humidity = 0;
    uint8_t accuracy = 0;
    int64_t stamp = 0;
    // After a failed step the loop body does not run, so zeros are published with the error status
    // in place of the previous values.
    for (uint8_t i = 0; status == BSEC_OK && i < n; ++i) {
        const BsecOutput& o = outputs[i];
        switch (o.sensorId) {
        case BSEC_OUTPUT_IAQ:
            iaq = o.signal;
            accuracy = o.accuracy;
            break;
        case BSEC_OUTPUT_STATIC_IAQ:
            staticIaq = o.signal;
            break;
        case BSEC_OUTPUT_CO2_EQUIVALENT:
            co2 = o.signal;
            break;
        case BSEC_OUTPUT_BREATH_VOC_EQUIVALENT:
            bvoc = o.signal;
            break;
        case BSEC_OUTPUT_RAW_TEMPERATURE:
            rawT = o.signal;
            break;
        case BSEC_OUTPUT_RAW_PRESSURE:
            rawP = o.signal;
            break;
        case BSEC_OUTPUT_RAW_HUMIDITY:
            rawH = o.signal;
            break;
        case BSEC_OUTPUT_RAW_GAS:
            gas = o.signal;
            break;
        case BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_TEMPERATURE:
            temperature = o.signal;
            break;
        case BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_HUMIDITY:
            humidity = o.signal;
            break;
        case 18:
        case 21:
            break;
        default:
            continue;
        }
        stamp = o.timeStamp;
    }
    output_ready(
        stamp, iaq, accuracy, temperature, humidity, rawP, rawT, rawH, gas, status, staticIaq, co2, bvoc);
}

void bsecRunLoop(uint32_t saveInterval)
{
    uint32_t samples = 0;
    while (running()) {
        // Converts microseconds to the nanoseconds the library works in; the same stamp labels the
        // inputs of this pass.
        int64_t now = get_timestamp_us() * 1000;
        BsecBme680Settings settings {};
        bsecLibSensorControl(now, &settings);
        bsecTriggerMeasurement(settings);
        BsecInput inputs[6];
        uint8_t count = bsecReadData(now, settings.processData, inputs);
        bsecProcessData(inputs, count);
        if (++samples >= saveInterval) {
            uint8_t state[BSEC_MAX_STATE_BLOB_SIZE];
            uint32_t n = 0;
            if (bsecLibGetState(state, sizeof state, &n) == BSEC_OK)
                state_save(state, n);
            samples = 0;
        }
        // Nanoseconds to whole milliseconds, rounded down: 2,500,000 ns ahead gives 2. With less
        // than 1 ms left, or the time already past, the next pass starts at once.
        int64_t waitMs = (settings.nextCall - get_timestamp_us() * 1000) / 1000000;
        if (waitMs >= 1)
            _sleep(static_cast<uint32_t>(waitMs));
    }
    std::printf("bsec_bme680 end loop\n");
}

} // namespace

// Register and data go out in a single write, which makes one I2C message; a second write would
// start a new message whose first byte the chip takes as a register again.
int8_t bus_write(uint8_t, uint8_t reg, uint8_t* data, uint16_t length)
{
    std::vector<uint8_t> frame(length + 1u);
    frame[0] = reg;
    std::memcpy(frame.data() + 1, data, length);
    return ::write(gFd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()) ? 0 : 1;
}

int8_t bus_read(uint8_t, uint8_t reg, uint8_t* data, uint16_t length)
{
    if (::write(gFd, &reg, 1) != 1)
        return 1;
    return ::read(gFd, data, length) == static_cast<ssize_t>(length) ? 0 : 1;
}

int64_t get_timestamp_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    int64_t us = (static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec) / 1000;
    // Dividing by the scale speeds the clock up: at a scale of 0.5, 3 s of uptime read as
    // 6,000,000 microseconds.
    return static_cast<int64_t>(static_cast<double>(us) / VeskEnvironment::timeScale());
}

void output_ready(int64_t, float iaq, uint8_t iaqAccuracy, float temperature, float humidity, float pressure,
    float, float, float gas, int bsecStatus, float, float co2Equivalent, float breathVocEquivalent)
{
    std::lock_guard<std::mutex> guard(gOutputsMutex);
    gOutputs.iaq = iaq;
    gOutputs.iaqAccuracy = iaqAccuracy;
    gOutputs.temperature = temperature;
    gOutputs.humidity = humidity;
    gOutputs.pressure = pressure;
    gOutputs.gasResistance = gas;
    gOutputs.co2Equivalent = co2Equivalent;
    gOutputs.breathVocEquivalent = breathVocEquivalent;
    gOutputs.bsecStatus = bsecStatus;
}

uint32_t loadBinaryFile(uint8_t* buffer, uint32_t size, const char* path, uint32_t offset)
{
    std::string file = VeskEnvironment::path(path);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        std::fprintf(stderr, "stat'ing binary file %s: %s\n", path, std::strerror(errno));
        return 0;
    }
    // An offset past the end counts as empty: a 3-byte file read from offset 4 gives -1, which is
    // raised to 0. A length equal to the buffer size still fits.
    long length = static_cast<long>(st.st_size) - static_cast<long>(offset);
    if (length < 0)
        length = 0;
    if (length > static_cast<long>(size)) {
        std::fprintf(stderr, "%s: %d > %d\n", "binary data bigger than buffer", static_cast<int>(length),
            static_cast<int>(size));
        return 0;
    }
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        std::perror("fopen");
        return 0;
    }
    size_t n = 0;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0)
        n = std::fread(buffer, 1, static_cast<size_t>(length), f);
    std::fclose(f);
    if (n == 0)
        std::fprintf(stderr, "%s empty\n", path);
    return static_cast<uint32_t>(n);
}

uint32_t state_load(uint8_t* buffer, uint32_t size)
{
    return loadBinaryFile(buffer, size, filename_state, 0);
}

uint32_t config_load(uint8_t* buffer, uint32_t size)
{
    // Leaves out the first four bytes of the file, so a 100-byte file yields 96.
    return loadBinaryFile(buffer, size, filename_config, 4);
}

void state_save(const uint8_t* buffer, uint32_t size)
{
    // The string is built with an explicit size, so zero bytes inside the blob do not cut it
    // short.
    FileUtils::writeStringAtomic(
        VeskEnvironment::path(filename_state), std::string(reinterpret_cast<const char*>(buffer), size));
}

BsecOutputs getBsecOutputs()
{
    std::lock_guard<std::mutex> guard(gOutputsMutex);
    return gOutputs;
}

int startBsecThread(const char* path)
{
    // Ends an earlier run first: assigning to a std::thread that is still joinable terminates the
    // process, and gFd is about to be replaced.
    stopBsecThread();
    {
        std::lock_guard<std::mutex> guard(gOutputsMutex);
        gOutputs = BsecOutputs {};
    }
    gFd = openI2cBus(path);
    if (gFd < 0) {
        std::perror("i2cOpen");
        return -1;
    }
    if (::ioctl(gFd, I2C_SLAVE, i2c_address) < 0) {
        std::perror("i2cSetAddress");
        return -1;
    }
    if (bsecIntegrationInit(BSEC_SAMPLE_RATE_LP, 0.0f) != 0)
        return -1;
    {
        std::lock_guard<std::mutex> guard(gRunMutex);
        // Set before the thread exists; otherwise the loop could see false and end at once.
        gRunning = true;
    }
    try {
        gThread = std::thread([] { bsecRunLoop(kSaveInterval); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(gRunMutex);
        gRunning = false;
        return -1;
    }
    return 0;
}

// The order matters: the flag is cleared before the wake-up so that the sleeping loop sees it, and
// the descriptor is closed only after the join, since the loop may still be using the bus. With no
// thread running, the join is skipped.
void stopBsecThread()
{
    {
        std::lock_guard<std::mutex> guard(gRunMutex);
        gRunning = false;
    }
    gWake.notify_all();
    if (gThread.joinable())
        gThread.join();
    if (gFd >= 0)
        ::close(gFd);
    gFd = -1;
}
