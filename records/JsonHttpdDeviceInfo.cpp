/*
 * Converts the device snapshot and its sensors between the C++ classes and nlohmann JSON. The
 * library finds these functions by argument-dependent lookup, so the snapshot pair reaches the
 * Sensor pair through push_back and get.
 */
#include "records/JsonHttpdDeviceInfo.h"

#include "records/JsonNumbers.h"

namespace JsonHttpdDeviceInfo {

void to_json(nlohmann::json& j, const Sensor& sensor)
{
    j = nlohmann::json { { "Type", sensor.Type }, { "Desc", sensor.Desc }, { "Values", sensor.Values } };
}

void from_json(const nlohmann::json& j, Sensor& sensor)
{
    j.at("Type").get_to(sensor.Type);
    j.at("Desc").get_to(sensor.Desc);
    j.at("Values").get_to(sensor.Values);
}

void to_json(nlohmann::json& j, const JsonHttpdDeviceInfo& info)
{
    // "sensors" starts as an empty array, so a device without sensors still writes the member that
    // from_json requires.
    j = nlohmann::json { { "deviceID", info.deviceID }, { "deviceName", info.deviceName },
        { "deviceType", info.deviceType }, { "transportType", info.transportType },
        { "accessPoint", info.accessPoint }, { "epochTime", info.epochTime },
        { "sensors", nlohmann::json::array() } };
    for (const Sensor& sensor : info.sensors)
        j["sensors"].push_back(sensor);
}

void from_json(const nlohmann::json& j, JsonHttpdDeviceInfo& info)
{
    // at() throws when a member is missing; fields read before that keep their new values.
    j.at("deviceID").get_to(info.deviceID);
    j.at("deviceName").get_to(info.deviceName);
    j.at("deviceType").get_to(info.deviceType);
    j.at("transportType").get_to(info.transportType);
    j.at("accessPoint").get_to(info.accessPoint);
    readInt64(j.at("epochTime"), info.epochTime);
    // The vector is built whole before the assignment, so a bad sensor leaves the old list.
    info.sensors = j.at("sensors").get<std::vector<Sensor>>();
}

} // namespace JsonHttpdDeviceInfo
