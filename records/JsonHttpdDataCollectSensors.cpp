/*
 * Turns collected sensor rows into JSON, the element's conversion using the one for its rows.
 */
#include "records/JsonHttpdDataCollectSensors.h"

namespace JsonHttpdDataCollectSensors {

void to_json(nlohmann::json& j, const Datum& datum)
{
    j = nlohmann::json { { "desc", datum.desc }, { "value", datum.value }, { "epochTime", datum.epochTime } };
}

void to_json(nlohmann::json& j, const JsonHttpdDataCollectSensorElement& element)
{
    // Starting from an explicit array gives a sensor without rows an empty list instead of null.
    j = nlohmann::json { { "sensorName", element.sensorName }, { "data", nlohmann::json::array() } };
    for (const Datum& datum : element.data)
        j["data"].push_back(datum);
}

} // namespace JsonHttpdDataCollectSensors
