/*
 * Polls the four converter inputs through the shared ADS1115 descriptor, which init opens and the
 * destructor closes. Each pass reads the chip even when cached values are requested, and reports a
 * change whether or not a voltage moved.
 */
#include "gpio/sensor/VeskSensorADS1115.h"

#include "common/Logger.h"
#include "gpio/sensor/SimpleChips.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorADS1115::VeskSensorADS1115(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorADS1115", thresholds, true)
{
}

VeskSensorADS1115::~VeskSensorADS1115()
{
    closeAds1115();
}

int VeskSensorADS1115::init()
{
    if (openAds1115("/dev/i2c-1") < 0) {
        _errorCode = 1;
        return 0;
    }
    if (setAds1115Address(0x48) < 0)
        _errorCode = -1;
    return _errorCode;
}

std::string VeskSensorADS1115::getName()
{
    return SensorNameConst::ads1115;
}

int VeskSensorADS1115::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    VESK_LOG_INFO("VeskSensorADS1115::getInfo hasCached=[%d]", cached);
    for (int channel = 0; channel < 4; ++channel) {
        float volts = readAds1115Channel(channel);
        // A failed channel is still reported, as -1.0, and the remaining channels are read. The
        // error code then stays at -1, since later good passes do not clear it.
        if (volts < 0)
            _errorCode = -1;
        _channels[channel] = volts;
        VESK_LOG_INFO("VeskSensorADS1115::_ads_%02d=[%f]", channel, _channels[channel]);
        // Readings above 3.5 V count as 0. Raw values with the top bit set land here too: 0xFFFF
        // converts to about 8.19 V.
        if (_channels[channel] > 3.5)
            _channels[channel] = 0;
    }
    _changed = true;
    values[SensorTextIdConst::adcIn01] = _channels[0];
    values[SensorTextIdConst::adcIn02] = _channels[1];
    values[SensorTextIdConst::adcIn03] = _channels[2];
    values[SensorTextIdConst::adcIn04] = _channels[3];
    return _errorCode;
}
