/*
 * Default for sensors without settings: logs both strings, escaped, and reports success without
 * storing them.
 */
#include "gpio/sensor/VeskSensorBase.h"

#include "common/LogText.h"
#include "common/Logger.h"

int VeskSensorBase::setData(const std::string& first, const std::string& second)
{
    VESK_LOG_INFO(" %s::setData=[%s]=[%s]", _className, LogText::escape(first).c_str(),
        LogText::escape(second).c_str());
    return 0;
}
