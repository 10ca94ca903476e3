/*
 * Schedules gas measurements and turns their readings into an air-quality index and related
 * outputs. All state sits in gLib behind gMutex. bsecLibInit clears it, so restoring a saved state
 * and subscribing come afterwards; then each cycle asks bsecLibSensorControl what to measure and
 * when to return, and hands the readings to bsecLibDoSteps. The baseline jumps up to any higher
 * gas resistance and sinks slowly, and the index grows as a reading falls below it.
 */
#include "platform/sensorkits/Bsec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kStateMagic = 0x514B5356; // "VSKQ"
constexpr uint16_t kStateVersion = 1;
constexpr int64_t kPeriodNs = 3000000000LL; // one sample every 3 s
// The baseline falls back towards the current gas reading over about a day.
constexpr double kBaselineDecay = 1.0 / 28800.0;

// Copied to and from the blob as raw bytes, so its size, padding and byte order are part of the
// saved format. A change of fields needs a new kStateVersion, or old blobs may be misread.
struct State {
    uint32_t magic;
    uint16_t version;
    uint16_t reserved;
    double baseline;
    uint32_t samples;
};

// A nextCall of 0 means that no measurement has been scheduled yet, and only the first outputCount
// entries of outputs count.
struct Library {
    bool subscribed = false;
    uint8_t outputs[BSEC_NUMBER_OUTPUTS] = {};
    uint8_t outputCount = 0;
    int64_t nextCall = 0;
    double baseline = 0;
    uint32_t samples = 0;
} gLib;

// Each function that touches gLib takes this lock itself. It is not recursive, so none of them may
// call another while holding it.
std::mutex gMutex;

// Counts gas samples, not time; at one every 3 s the steps come after 1, 5 and 20 minutes.
uint8_t accuracyFor(uint32_t samples)
{
    if (samples < 20)
        return 0;
    if (samples < 100)
        return 1;
    if (samples < 400)
        return 2;
    return 3;
}

} // namespace

// Drops the subscription, the schedule and the learnt baseline together; save the state first to
// keep the learning.
int bsecLibInit()
{
    std::lock_guard<std::mutex> guard(gMutex);
    gLib = Library {};
    return BSEC_OK;
}

int bsecLibSetConfiguration(const uint8_t* blob, uint32_t size)
{
    if (!blob || size == 0)
        return BSEC_E_CONFIG_EMPTY;
    if (size > BSEC_MAX_PROPERTY_BLOB_SIZE)
        return BSEC_E_CONFIG_INSUFFICIENTBUFFER;
    // The stand-in has nothing to configure: any blob that fits is taken.
    return BSEC_OK;
}

// Validates a local copy before taking the lock, so a rejected blob leaves the current learning in
// place. The subscription and schedule are not affected.
int bsecLibSetState(const uint8_t* blob, uint32_t size)
{
    State state;
    if (!blob || size != sizeof state)
        return BSEC_E_STATE_INVALID;
    std::memcpy(&state, blob, sizeof state);
    // Written as !(x >= 0) because comparisons with NaN are false, so this rejects NaN as well as
    // negative values.
    if (state.magic != kStateMagic || state.version != kStateVersion || !(state.baseline >= 0)
        || !std::isfinite(state.baseline))
        return BSEC_E_STATE_INVALID;
    std::lock_guard<std::mutex> guard(gMutex);
    gLib.baseline = state.baseline;
    gLib.samples = state.samples;
    return BSEC_OK;
}

int bsecLibGetState(uint8_t* blob, uint32_t size, uint32_t* written)
{
    State state { kStateMagic, kStateVersion, 0, 0, 0 };
    if (!blob || !written || size < sizeof state)
        return BSEC_E_PARSE_SECTIONEXCEEDSWORKBUFFER;
    {
        // Both fields are read under one lock, so they belong to the same moment.
        std::lock_guard<std::mutex> guard(gMutex);
        state.baseline = gLib.baseline;
        state.samples = gLib.samples;
    }
    std::memcpy(blob, &state, sizeof state);
    *written = sizeof state;
    return BSEC_OK;
}

// Replaces the whole list. A count of 0 unsubscribes, though requested must still be non-null.
int bsecLibUpdateSubscription(const BsecSensorConfiguration* requested, uint8_t count)
{
    if (!requested || count > BSEC_NUMBER_OUTPUTS)
        return BSEC_E_SU_WRONGDATARATE;
    std::lock_guard<std::mutex> guard(gMutex);
    // Every rate is checked before anything is stored, so one wrong rate leaves the previous
    // subscription intact. The tolerance accepts 1.0f / 3 as well as the constant.
    for (uint8_t i = 0; i < count; ++i)
        if (std::fabs(requested[i].sampleRate - BSEC_SAMPLE_RATE_LP) > 0.001f)
            return BSEC_E_SU_WRONGDATARATE;
    gLib.outputCount = count;
    for (uint8_t i = 0; i < count; ++i)
        gLib.outputs[i] = requested[i].sensorId;
    gLib.subscribed = count > 0;
    return BSEC_OK;
}

// Takes and returns times in nanoseconds. A call before the due time gets zeroed settings with
// only nextCall filled in, so it triggers no measurement.
int bsecLibSensorControl(int64_t now, BsecBme680Settings* settings)
{
    if (!settings)
        return BSEC_E_DOSTEPS_INVALIDINPUT;
    std::lock_guard<std::mutex> guard(gMutex);
    *settings = BsecBme680Settings {};
    if (!gLib.subscribed) {
        settings->nextCall = now + kPeriodNs;
        return BSEC_OK;
    }
    if (now >= gLib.nextCall) {
        settings->triggerMeasurement = 1;
        settings->processData
            = BSEC_PROCESS_PRESSURE | BSEC_PROCESS_HUMIDITY | BSEC_PROCESS_TEMPERATURE | BSEC_PROCESS_GAS;
        settings->heaterTemperature = 320;
        settings->heatingDuration = 197;
        settings->runGas = 1;
        settings->pressureOversampling = 1;
        settings->temperatureOversampling = 2;
        settings->humidityOversampling = 1;
        // Counts from the planned time, so small delays do not add up: due at 6 s and called at
        // 6.2 s, the next is 9 s. Called at 10 s, 9 s has already passed, so the schedule restarts
        // at 13 s.
        gLib.nextCall = (gLib.nextCall == 0 ? now : gLib.nextCall) + kPeriodNs;
        if (gLib.nextCall <= now)
            gLib.nextCall = now + kPeriodNs;
    }
    settings->nextCall = gLib.nextCall;
    return BSEC_OK;
}

// outputCount is the capacity on entry and the number written on return. An unknown input id fails
// before any state changes; if an id is repeated, its last value wins. All outputs carry the first
// input's time stamp.
int bsecLibDoSteps(const BsecInput* inputs, uint8_t inputCount, BsecOutput* outputs, uint8_t* outputCount)
{
    if (!inputs || !outputs || !outputCount || inputCount == 0)
        return BSEC_E_DOSTEPS_INVALIDINPUT;
    // NAN marks an input that was not supplied. heat starts at 0 instead, so without a heat source
    // the compensated temperature equals the raw one.
    double pressure = NAN, humidity = NAN, temperature = NAN, gas = NAN, heat = 0;
    int64_t stamp = inputs[0].timeStamp;
    for (uint8_t i = 0; i < inputCount; ++i) {
        switch (inputs[i].sensorId) {
        case BSEC_INPUT_PRESSURE:
            pressure = inputs[i].signal;
            break;
        case BSEC_INPUT_HUMIDITY:
            humidity = inputs[i].signal;
            break;
        case BSEC_INPUT_TEMPERATURE:
            temperature = inputs[i].signal;
            break;
        case BSEC_INPUT_GASRESISTOR:
            gas = inputs[i].signal;
            break;
        case BSEC_INPUT_HEATSOURCE:
            heat = inputs[i].signal;
            break;
        default:
            return BSEC_E_DOSTEPS_INVALIDINPUT;
        }
    }
    std::lock_guard<std::mutex> guard(gMutex);
    double iaq = NAN;
    if (!std::isnan(gas) && gas > 0) {
        ++gLib.samples;
        // After bsecLibInit the baseline is 0, so the first valid reading becomes the baseline.
        // Either branch leaves it above zero for the division below.
        if (gas > gLib.baseline)
            gLib.baseline = gas;
        else
            gLib.baseline += (gas - gLib.baseline) * kBaselineDecay;
        double ratio = std::min(1.0, gas / gLib.baseline);
        // A ratio of 1 gives 25; a reading at half the baseline gives 25 + 0.5 * 475 = 262.5.
        iaq = std::min(500.0, std::max(0.0, 25.0 + (1.0 - ratio) * 475.0));
    }
    uint8_t accuracy = accuracyFor(gLib.samples);
    uint8_t n = 0;
    for (uint8_t i = 0; i < gLib.outputCount && n < *outputCount; ++i) {
        double value = NAN;
        switch (gLib.outputs[i]) {
        case BSEC_OUTPUT_IAQ:
        case BSEC_OUTPUT_STATIC_IAQ:
            value = iaq;
            break;
        case BSEC_OUTPUT_CO2_EQUIVALENT:
            // An index of 25 gives 525 here and 1.0 for the breath VOC equivalent.
            value = std::isnan(iaq) ? NAN : 400.0 + iaq * 5.0;
            break;
        case BSEC_OUTPUT_BREATH_VOC_EQUIVALENT:
            value = std::isnan(iaq) ? NAN : 0.5 + iaq / 50.0;
            break;
        case BSEC_OUTPUT_RAW_TEMPERATURE:
            value = temperature;
            break;
        case BSEC_OUTPUT_RAW_PRESSURE:
            value = pressure;
            break;
        case BSEC_OUTPUT_RAW_HUMIDITY:
            value = humidity;
            break;
        case BSEC_OUTPUT_RAW_GAS:
            value = gas;
            break;
        case BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_TEMPERATURE:
            value = temperature - heat;
            break;
        case BSEC_OUTPUT_SENSOR_HEAT_COMPENSATED_HUMIDITY:
            value = humidity;
            break;
        default:
            break;
        }
        // Outputs whose input is missing, or whose id has no case above, are left out, so callers
        // must match results by sensorId and not by position.
        if (std::isnan(value))
            continue;
        outputs[n++] = BsecOutput { stamp, static_cast<float>(value), 1, gLib.outputs[i], accuracy };
    }
    *outputCount = n;
    return BSEC_OK;
}
