/*
 * Builds the four kinds of text the device sends: answers to set and get requests, and the hub's
 * own 0x5003 and 0x5004 messages. An answer takes its addresses from the request; the hub's own
 * messages take them from the client's info store. Parameter values come from or go to the device
 * through the callback, so this code needs no knowledge of widgets or storage.
 */
#include "transport/device/VeskXml.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "transport/xml/Xml5001.h"
#include "transport/xml/Xml5002.h"
#include "transport/xml/Xml5003.h"
#include "transport/xml/Xml5004.h"
#include "transport/xml/Xml5011.h"
#include "transport/xml/Xml5012.h"

namespace {

template <typename Request> void logRequest(const Request& request)
{
    // These fields come from the node's message, so they are escaped before they reach the log.
    VESK_LOG_INFO("MessageType=(%s)\n", LogText::escape(request.getMessageType()).c_str());
    VESK_LOG_INFO("messageID=(%s)\n", LogText::escape(request.getMessageID()).c_str());
    VESK_LOG_INFO("DesID=(%s)\n", LogText::escape(request.getDesID()).c_str());
    VESK_LOG_INFO("DesType=(%s)\n", LogText::escape(request.getDesType()).c_str());
    VESK_LOG_INFO("SourceID=(%s)\n", LogText::escape(request.getSourceID()).c_str());
    VESK_LOG_INFO("SourceType=(%s)\n", LogText::escape(request.getSourceType()).c_str());
}

// The answer goes back where the request came from.
template <typename Request, typename Answer> void answerTo(const Request& request, Answer& answer)
{
    answer.setMessageID(request.getMessageID());
    // Source and destination change places: a request from N1 to H1 is answered with DesID N1 and
    // SourceID H1. The message id stays the same, which lets the sender match the answer to its
    // request.
    answer.setDesID(request.getSourceID());
    answer.setDesType(request.getSourceType());
    answer.setSourceID(request.getDesID());
    answer.setSourceType(request.getDesType());
}

} // namespace

VeskXml::VeskXml(VeskDeviceCallBack* callback)
    : _callback(callback)
{
    VESK_LOG_INFO("constructor\n");
}

VeskXml::~VeskXml()
{
    VESK_LOG_INFO("destructor\n");
}

std::string VeskXml::replySetParams(const std::string& text, bool* ok)
{
    Xml5001 request;
    bool parsed = request.parseFromMemory(text) == 0;
    logRequest(request);
    // The order matters: the callback is reached only after a successful parse, so a broken
    // document changes no value. An answer is still built then, with the refusal code.
    bool applied = parsed && _callback && _callback->callbackListOfParamsC2D(request.getParamList());
    Xml5011 answer;
    answerTo(request, answer);
    if (!applied) {
        answer.setResponseCode(kSetRefusedCode);
        answer.setResponseMessage(kSetRefusedMessage);
    }
    if (ok)
        *ok = applied;
    std::string out;
    answer.createDocument(out);
    return out;
}

std::string VeskXml::replyGetParams(const std::string& text)
{
    VESK_LOG_INFO("iXml5002=(%s)\n", LogText::escape(text).c_str());
    Xml5002 request;
    request.parseFromMemory(text);
    logRequest(request);
    Xml5012 answer;
    answerTo(request, answer);
    if (_callback) {
        // Null means the device has no parameters to offer, and the answer then goes out without a
        // list being set. Otherwise the list is handed to the message and not used again here.
        VeskParamList* list = _callback->callbackListOfParamsD2C();
        if (list)
            answer.setParamList(list);
    }
    std::string out;
    answer.createDocument(out);
    return out;
}

// Without a client or its store both strings stay as the caller passed them, which is empty in the
// two callers below. nodeValue only receives the second result of getNodeId and is dropped.
void VeskXml::readIds(std::string& nodeId, std::string& deviceId)
{
    if (!_client || !_client->getRestfulInfoStore())
        return;
    std::string nodeValue;
    _client->getRestfulInfoStore()->getNodeId(nodeId, nodeValue);
    _client->getRestfulInfoStore()->getDeviceId(deviceId);
}

std::string VeskXml::toString5003(const std::map<std::string, std::string>& values)
{
    Xml5003 message;
    message.setMessageID("toString5003");
    std::string nodeId;
    std::string deviceId;
    readIds(nodeId, deviceId);
    message.setDesID(nodeId);
    // In both messages built by the hub, type 2 goes with the node's id and type 1 with the
    // device's id.
    message.setDesType("2");
    message.setSourceID(deviceId);
    message.setSourceType("1");
    if (_callback) {
        VeskParamList* list = _callback->buildParamList(values);
        if (list)
            message.setParamList(list);
    }
    std::string out;
    message.createDocument(out);
    return out;
}

std::string VeskXml::toString5004()
{
    Xml5004 message;
    message.setMessageID("toString5004");
    std::string nodeId;
    std::string deviceId;
    readIds(nodeId, deviceId);
    message.setDesID(nodeId);
    message.setDesType("2");
    message.setSourceID(deviceId);
    message.setSourceType("1");
    message.setNodeID(nodeId);
    message.setNodeControllerID("ZPC#01");
    // The two ids asked for are fixed and do not follow the capability list; the callback is only
    // tested here, not called.
    if (_callback)
        message.setParamIds(new std::vector<std::string> { "0x01", "0x02" });
    std::string out;
    message.createDocument(out);
    VESK_LOG_INFO("oXml504=(%s)\n", out.c_str());
    return out;
}
