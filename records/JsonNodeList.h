#pragma once

#include <map>
#include <string>

// The node list reply of the cloud:
// {"nodesList":[{"nodeID":..,"nodeName":..},..],"returnCode":..,"returnCodeName":..}
class JsonNodeList {
public:
    JsonNodeList() = default;

    // 0 when all three members were read, else -1; what was read stays read.
    int parse(const std::string& json);
    std::map<std::string, std::string> getNodes() const { return _nodes; }
    int getReturnCode() const { return _returnCode; }
    std::string getReturnCodeName() const { return _returnCodeName; }

private:
    std::map<std::string, std::string> _nodes;
    int _returnCode = -1;
    std::string _returnCodeName;
};
