/*
 * Answers the cloud menu's commands through the client's RESTful and system stores. Commands
 * without arguments must match the whole line, while setEndpoint is recognised from the split
 * words. The reading commands leave their answer in _output, which is printed in one place at the
 * end; pairs are joined with a comma.
 */
#include "cli/VeskCloud.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "central/SystemInfoStore.h"

#include <cstdio>

VeskCloud::VeskCloud(DbusManagerClient* client)
    : VeskSub(client,
        { "back\n", "getDeviceID\n", "getHearBeatPeriod\n", "getEndpoint\n", "getNodeIdFromDB\n",
            "getManufacturerAndFactory\n", "setEndpoint endpoint0 endpoint1\n" },
        { "back", "helper", "getDeviceID", "getHearBeatPeriod", "getEndpoint", "setEndpoint",
            "getManufacturerAndFactory", "getNodeIdFromDB" })
{
}

void VeskCloud::handle(const std::string& line)
{
    RestfulInfoStore* restful = _pClient->getRestfulInfoStore();
    auto words = splitWords(line);
    if (line == "getDeviceID") {
        restful->getDeviceId(_output);
    } else if (line == "getHearBeatPeriod") {
        int period = 0;
        restful->getHeartBeatPeriod(period);
        _output = std::to_string(period);
    } else if (line == "getManufacturerAndFactory") {
        std::string manufacturerId, factoryDeviceId;
        _pClient->getSystemInfoStore()->getFactoryInfo(manufacturerId, factoryDeviceId);
        _output = manufacturerId + "," + factoryDeviceId;
    } else if (line == "getNodeIdFromDB") {
        std::string key, value;
        restful->getNodeId(key, value);
        _output = key + "," + value;
    } else if (line == "getEndpoint") {
        std::string first, second;
        restful->getEndpoint(first);
        restful->getEndpoint2(second);
        _output = first + "," + second;
    } else if (words.size() == 3 && words[0] == "setEndpoint") {
        restful->setEndpoint(words[1]);
        restful->setEndpoint2(words[2]);
    }
    // An empty answer prints nothing, not even a blank line.
    if (!_output.empty())
        std::printf("%s\n", _output.c_str());
}
