/*
 * Answers calls that the node sends: onNotify() queues a request, and the queue thread builds the
 * response in answer() and posts it to the hub as a reply. The controller does the real work on
 * the decoded XML, and its result travels back as a return code and a base64 argument. A lifecycle
 * change clears requests that still wait, so they get no reply.
 */
#include "transport/daemon/VeskServer.h"

#include "common/LogText.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonFunctionMessage.h"
#include "records/JsonReaders.h"
#include "transport/daemon/Configureation.h"
#include "transport/device/VeskController.h"

VeskServer::VeskServer(Subject* hub)
    : ObserverBase(hub)
{
    VESK_LOG_INFO("Contructor\n");
    startQueueThread();
}

VeskServer::~VeskServer()
{
    VESK_LOG_INFO("Destructor start\n");
    stopQueueThread();
    VESK_LOG_INFO("Destructor end\n");
}

int VeskServer::onNotify(int event, const std::string& text)
{
    if (event != kNotifyRequest)
        return 0;
    pushMessage(text);
    return 1;
}

int VeskServer::setActivityLifecycle(int)
{
    VESK_LOG_INFO("setActivityLifecycle::start\n");
    if (_queue)
        _queue->clear();
    VESK_LOG_INFO("setActivityLifecycle::end\n");
    return 1;
}

std::string VeskServer::answer(const std::string& text, bool& handled)
{
    handled = false;
    const std::string functionId = getJsonStringMember(text, "functionID");
    VESK_LOG_INFO(
        "functionId =(%s) & Size of packet=%zd\n", LogText::escape(functionId).c_str(), text.size());
    if (functionId != "0x314")
        return std::string();
    VESK_LOG_INFO("VeskServer::Parse XML format\n");
    JsonFunctionMessage request;
    request.parse(text);
    JsonFunctionMessage response;
    response.setProtocolID("RESPONSE@VESKTRANSPORT@1.0");
    // Copied only when present, so an empty request field does not overwrite what the response
    // starts with.
    if (!request.getFunctionName().empty())
        response.setFunctionName(request.getFunctionName());
    if (!request.getMessageID().empty())
        response.setMessageID(request.getMessageID());
    if (!request.getPriority().empty())
        response.setPriority(request.getPriority());
    response.setFunctionID("0x314");
    Configureation* settings = Configureation::getInstance();
    // The direction turns round for the answer: the node is the destination and this device the
    // source.
    response.setDesID(settings->getNodeId());
    response.setSourceID(settings->getDeviceId());
    response.setSessionID(settings->getSessionId());
    // Only the first VESKControlMsg counts. A request without one still gets a response, but with
    // no return arguments and with handled left false.
    for (JsonFunctionArgument* argument : request.getArguments()) {
        if (argument->getArgumentName() != "VESKControlMsg")
            continue;
        const std::string xml = veskEncry::base64Decode(argument->getArgumentValue());
        // Without a controller this stays empty and handled is false, so the node gets "02" and
        // "failure".
        std::string reply;
        // A message the controller refuses or does not know is a failure.
        handled = _controller && _controller->handleMessage(xml, reply) == VeskController::kHandled;
        response.addArgument("01", "returnCode", "none", "none", handled ? "01" : "02");
        response.addArgument("02", "returnCodeName", "none", "none", handled ? "success" : "failure");
        response.addArgument("03", "VESKControlResMsg", "base64", "none", veskEncry::base64Encode(reply));
        break;
    }
    std::string out;
    response.toJson(out);
    return out;
}

void VeskServer::handleText(const std::string& text)
{
    bool handled = false;
    const std::string response = answer(text, handled);
    // An empty response means a function id other than "0x314"; such a call gets no reply.
    if (response.empty() || !_hub)
        return;
    // The reply is posted before the dispatch. Id 0 makes VeskHeartBeat::onMessage() signal the
    // change to the central service.
    _hub->post(Subject::kEventReply, response);
    // The hardware daemon rereads the parameters the node may have set.
    if (handled)
        _hub->dispatchMessage(0);
}
