// Built only while the tree has no sensor hub: the device then has no
// sensors to switch on, publish or collect.
#include "gpio/SmartSocketAtTiny24.h"

#include "common/Logger.h"

int SmartSocketAtTiny24::onPropertyEnabledSensorChanged(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyEnabledSensorChanged: no sensor hub in this build\n");
    return 1;
}

int SmartSocketAtTiny24::onRequestReportAllSensorsToZPC(int /*signalId*/)
{
    return 1;
}
int SmartSocketAtTiny24::onPropertySensorMCP23017Changed(int /*signalId*/)
{
    return 1;
}
int SmartSocketAtTiny24::onPropertySensorMCP4725Changed(int /*signalId*/)
{
    return 1;
}
int SmartSocketAtTiny24::updateValueOfSensor()
{
    return 0;
}
int SmartSocketAtTiny24::updateDataCollectors()
{
    return 0;
}
void SmartSocketAtTiny24::EnableSensor() { }
void SmartSocketAtTiny24::disableSensor(bool /*final*/) { }
void SmartSocketAtTiny24::deleteSensorHub() { }
void SmartSocketAtTiny24::sendMessageSensorChanged() { }
void SmartSocketAtTiny24::collectDataSensor() { }
void SmartSocketAtTiny24::monitorSensor() { }
void SmartSocketAtTiny24::publishSensorEntry(const std::string& /*name*/,
    const std::vector<std::string>& /*desc*/, const std::vector<double>& /*values*/)
{
}
