/*
 * Takes its readings from a background runner that init starts and the destructor stops. An
 * uncached call fetches the runner's latest outputs and merges them into the stored values; both
 * kinds of call then report those stored values. With 20.0 stored and a threshold of 0.5, a new
 * 20.3 is therefore still reported as 20.0.
 */
#include "gpio/sensor/VeskSensorBME680.h"

#include "common/Logger.h"
#include "gpio/sensor/BsecRunner.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorBME680::VeskSensorBME680(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorBME680", thresholds, false)
{
}

VeskSensorBME680::~VeskSensorBME680()
{
    stopBsecThread();
}

int VeskSensorBME680::init()
{
    if (startBsecThread("/dev/i2c-1") != 0) {
        VESK_LOG_INFO("VeskSensorBME680:: init Error");
        _errorCode = -1;
    }
    return _errorCode;
}

std::string VeskSensorBME680::getName()
{
    return SensorNameConst::bme680;
}

int VeskSensorBME680::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    // A failed start or a bad status stops all later readings, because the code is not reset.
    if (_errorCode != 0) {
        VESK_LOG_ERROR("VeskSensorBME680:: returnCod=[%d]", _errorCode);
        return _errorCode;
    }
    if (!cached) {
        BsecOutputs outputs = getBsecOutputs();
        if (outputs.bsecStatus != 0) {
            VESK_LOG_ERROR("VeskSensorBME680:: Read Erro=[%d]", outputs.bsecStatus);
            _errorCode = -1;
            return -1;
        }
        update(_temperature, outputs.temperature, _thresholds.temperature);
        update(_humidity, outputs.humidity, _thresholds.humidity);
        update(_pressure, outputs.pressure, _thresholds.pressure);
        // Accuracy 0 leaves the index untouched. Until the first accepted value it stays at
        // -500002, below the -50000 limit under which SensorDataCollector ignores values.
        if (outputs.iaqAccuracy != 0)
            update(_iaq, outputs.iaq, _thresholds.iaq);
        // Stored without a threshold and without raising the changed flag.
        _co2 = outputs.co2Equivalent;
        _vocs = outputs.breathVocEquivalent;
        VESK_LOG_INFO("VeskSensorBME680::temperature=[%lf], humidity=[%lf], pressure=[%lf]", _temperature,
            _humidity, _pressure);
    }
    values[SensorTextIdConst::temperature] = _temperature;
    values[SensorTextIdConst::humidity] = _humidity;
    values[SensorTextIdConst::pressure] = _pressure;
    values[SensorTextIdConst::iaq] = _iaq;
    values[SensorTextIdConst::co2] = _co2;
    values[SensorTextIdConst::vocs] = _vocs;
    return 0;
}
