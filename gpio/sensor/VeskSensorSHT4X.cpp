/*
 * Reads temperature and humidity from a chip at one of two addresses, chosen by the type code.
 * init selects the address and uses the serial number query as a presence test; getInfo measures
 * on live calls and repeats the stored pair on cached ones. A failure at 0x44 clears the shared
 * selection flag, so the hub tries the SHT3X driver for that address next.
 */
#include "gpio/sensor/VeskSensorSHT4X.h"

#include "common/Logger.h"
#include "gpio/Configuration.h"
#include "platform/sensorkits/Sensirion.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorSHT4X::VeskSensorSHT4X(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorSHT4X", thresholds, true)
{
}

VeskSensorSHT4X::~VeskSensorSHT4X()
{
    sht4xReleaseBus();
}

int VeskSensorSHT4X::address() const
{
    // Type 0 is the chip found at 0x44, type 11 the one at 0x45.
    return _type == 11 ? 0x45 : 0x44;
}

int VeskSensorSHT4X::init()
{
    sht4xSelectAddress(address() == 0x44);
    sht4xInitBus();
    uint32_t serial = 0;
    int rc = sht4xSerialNumber(&serial);
    if (rc == 0) {
        VESK_LOG_INFO("Error executing sht4x_serial_number(): %u", serial);
        _errorCode = 0;
        return 0;
    }
    VESK_LOG_ERROR("Error executing sht4x_serial_number(): %i", rc);
    // Only 0x44 has an alternative driver. The hub builds this class for type 11 whatever the flag
    // says, so a failure at 0x45 leaves the flag alone.
    if (address() == 0x44)
        Configuration::getInstance()->setShtSelect(false);
    _errorCode = 1;
    return 1;
}

std::string VeskSensorSHT4X::getName()
{
    return SensorNameConst::sht4xd;
}

int VeskSensorSHT4X::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::temperature] = _temperature;
        values[SensorTextIdConst::humidity] = _humidity;
        return 0;
    }
    int32_t temperature = 0, humidity = 0;
    // The selected address belongs to the driver functions, not to this object, so an instance at
    // the other address may have changed it since init.
    sht4xSelectAddress(address() == 0x44);
    int ret = sht4xMeasureBlockingRead(&temperature, &humidity);
    if (ret != 0) {
        VESK_LOG_ERROR("VeskSensorSHT4X:: Read Error ret=[%d]", ret);
        if (address() == 0x44)
            Configuration::getInstance()->setShtSelect(false);
        _errorCode = -1;
        return -1;
    }
    double t = temperature / 1000.0f;
    double h = humidity / 1000.0f;
    // The map gets the fresh values; the fields for cached calls go through update and its
    // thresholds.
    values[SensorTextIdConst::temperature] = t;
    values[SensorTextIdConst::humidity] = h;
    update(_temperature, t, _thresholds.temperature);
    update(_humidity, h, _thresholds.humidity);
    VESK_LOG_INFO("VeskSensorSHT4X::temperature=[%lf], humidity=[%lf]", _temperature, _humidity);
    _errorCode = 0;
    return 0;
}
