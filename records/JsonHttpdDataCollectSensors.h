#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace JsonHttpdDataCollectSensors {

// One row of collected data, texts as read from the CSV file.
class Datum {
public:
    virtual ~Datum() = default;

    std::vector<std::string> desc;
    std::vector<std::string> value;
    std::string epochTime;
};

// The collected data of one sensor.
class JsonHttpdDataCollectSensorElement {
public:
    virtual ~JsonHttpdDataCollectSensorElement() = default;

    std::string sensorName;
    std::vector<Datum> data;
};

void to_json(nlohmann::json& j, const Datum& datum);
void to_json(nlohmann::json& j, const JsonHttpdDataCollectSensorElement& element);

} // namespace JsonHttpdDataCollectSensors
