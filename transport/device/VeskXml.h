#ifndef VESK_TRANSPORT_VESKXML_H
#define VESK_TRANSPORT_VESKXML_H

#include "transport/xml/VeskParam.h"

#include <map>
#include <string>

class DbusManagerClient;

// What the device offers its message builder.
class VeskDeviceCallBack {
public:
    // Every parameter with its current value; owned by the caller.
    virtual VeskParamList* callbackListOfParamsD2C() = 0;
    // One parameter per map entry, in key order; owned by the caller.
    virtual VeskParamList* buildParamList(const std::map<std::string, std::string>& values) = 0;
    // Applies values sent by the cloud: all of them, or none when one names no
    // parameter or carries no value. False when refused.
    virtual bool callbackListOfParamsC2D(VeskParamList* list) = 0;

protected:
    ~VeskDeviceCallBack() = default;
};

// The device's message builder: answers the node's requests and builds the
// hub's own parameter messages.
class VeskXml {
public:
    // Answer codes of a set request.
    static constexpr const char* kSetRefusedCode = "0x02";
    static constexpr const char* kSetRefusedMessage = "parameters refused";

    explicit VeskXml(VeskDeviceCallBack* callback);
    virtual ~VeskXml();

    void setClient(DbusManagerClient* client) { _client = client; }

    // The 0x5011 answer; ok tells whether the values were applied.
    std::string replySetParams(const std::string& text, bool* ok = nullptr);
    std::string replyGetParams(const std::string& text);
    std::string toString5003(const std::map<std::string, std::string>& values);
    std::string toString5004();

private:
    void readIds(std::string& nodeId, std::string& deviceId);

    VeskDeviceCallBack* _callback;
    DbusManagerClient* _client = nullptr;
};

#endif
