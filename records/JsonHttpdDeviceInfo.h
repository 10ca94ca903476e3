#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace JsonHttpdDeviceInfo {

// The readings of one sensor: value names and values, index for index.
class Sensor {
public:
    virtual ~Sensor() = default;

    std::string Type;
    std::vector<std::string> Desc;
    std::vector<double> Values;
};

// One device's sensor snapshot.
class JsonHttpdDeviceInfo {
public:
    virtual ~JsonHttpdDeviceInfo() = default;

    std::string deviceID;
    std::string deviceName;
    std::string deviceType;
    std::string transportType;
    std::string accessPoint;
    int64_t epochTime = 0;
    std::vector<Sensor> sensors;
};

void to_json(nlohmann::json& j, const Sensor& sensor);
void from_json(const nlohmann::json& j, Sensor& sensor);
void to_json(nlohmann::json& j, const JsonHttpdDeviceInfo& info);
void from_json(const nlohmann::json& j, JsonHttpdDeviceInfo& info);

} // namespace JsonHttpdDeviceInfo
