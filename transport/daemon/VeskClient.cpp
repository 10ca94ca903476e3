/*
 * Turns commands into requests to the node and handles the responses, on a worker thread. The hub
 * hands over commands and responses alike; both go through the queue and are told apart by their
 * form. Requests are posted back to the hub, and those for parameters and ping are guarded by a
 * timer that the matching response cancels. The session id kept in Configureation ties the steps
 * together: a login response stores it, the other requests need it, and a missing one posts a
 * session error.
 */
#include "transport/daemon/VeskClient.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonFunctionMessage.h"
#include "records/JsonMap.h"
#include "records/JsonReaders.h"
#include "transport/daemon/Configureation.h"
#include "transport/device/VeskController.h"

namespace {

// The text with every non-empty secret replaced, for logs.
std::string masked(std::string text, std::initializer_list<std::string> secrets)
{
    for (const std::string& secret : secrets) {
        // An empty text matches at every position, so the loop below would insert asterisks
        // without end.
        if (secret.empty())
            continue;
        // The search resumes behind the three asterisks just written, so a replacement is not
        // searched again. With the secret "ab", "xabyab" becomes "x***yab"; the search from 4 then
        // finds 5 and gives "x***y***".
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

} // namespace

std::string VeskClient::requestText(const std::string& messageId, const std::string& functionId,
    const std::string& functionName, const std::string& sessionId, const std::string& nodeId,
    const std::string& deviceId, const std::vector<Argument>& arguments)
{
    JsonFunctionMessage message;
    message.setProtocolID("REQUEST@VESKTRANSPORT@1.0");
    message.setDesID(nodeId);
    message.setSourceID(deviceId);
    message.setMessageID(messageId);
    message.setPriority("1");
    message.setFunctionID(functionId);
    if (!functionName.empty())
        message.setFunctionName(functionName);
    message.setSessionID(sessionId);
    for (const Argument& argument : arguments)
        message.addArgument(argument.id, argument.name, argument.encodeType, "none", argument.value);
    std::string text;
    message.toJson(text);
    return text;
}

VeskClient::VeskClient(Subject* hub)
    : ObserverBase(hub)
{
    VESK_LOG_INFO("Contructor\n");
    // Started here and not in the base constructor, where a call of handleText would still reach
    // the empty base version.
    startQueueThread();
}

VeskClient::~VeskClient()
{
    VESK_LOG_INFO("Destructor start\n");
    // Joined here and not left to the base destructor, because the thread calls this class's
    // handleText.
    stopQueueThread();
    VESK_LOG_INFO("Destructor end\n");
}

// Only queues the text, so the hub's thread is not held up; the work is done in handleText on the
// worker. The 1 ends the hub's search for a taker, and it is also returned when a full queue drops
// the text.
int VeskClient::onNotify(int event, const std::string& text)
{
    if (event != kNotifyResponse)
        return 0;
    pushMessage(text);
    return 1;
}

int VeskClient::setActivityLifecycle(int lifecycle)
{
    VESK_LOG_INFO("setActivityLifecycle::start state=%d\n", lifecycle);
    // After a session error (0), a connection error (2) or a stop (5), queued texts and running
    // guards are discarded. The numbers 1 and 4 leave both alone.
    if (lifecycle == 0 || lifecycle == 2 || lifecycle == 5) {
        if (_queue)
            _queue->clear();
        cancelAllTimer();
    }
    VESK_LOG_INFO("setActivityLifecycle::end\n");
    return 1;
}

int VeskClient::onTimeout(int observerType, int timerId)
{
    if (observerType != getObserverType())
        return 0;
    VESK_LOG_INFO("VeskClient::onTimeout %d %d\n", observerType, timerId);
    // Either guard running out means that no response came in time. This is posted as a lifecycle
    // event rather than handled here, so the other observers hear of it too.
    if ((timerId == kTimerParams || timerId == kTimerPing) && _hub) {
        VESK_LOG_INFO("VeskClient::onTimeout::id=[%d]\n", timerId);
        _hub->post(Subject::kEventLifecycle, Lifecycle::kClosed);
    }
    return 1;
}

void VeskClient::cancelAllTimer()
{
    if (!_hub)
        return;
    VESK_LOG_INFO("cancelAllTimer start\n");
    _hub->cancelTimer(getObserverType(), kTimerParams);
    _hub->cancelTimer(getObserverType(), kTimerPing);
    VESK_LOG_INFO("cancelAllTimer end\n");
}

void VeskClient::postSessionError()
{
    if (_hub)
        _hub->post(Subject::kEventLifecycle, Lifecycle::kSessionError);
}

void VeskClient::handleText(const std::string& text)
{
    // A bare command is exactly 10 characters, "0x" and 8 digits. A parameters command is longer,
    // with JSON behind the code, and is recognised by the code instead.
    if (text.size() == 10 || text.find(kCommandParams) != std::string::npos)
        processCommand(text);
    else
        onResponse(text);
}

void VeskClient::processCommand(const std::string& command)
{
    if (command == kCommandPing) {
        if (pingServerReq())
            postSessionError();
    } else if (command == kCommandLogin) {
        deviceLoginNodeReq();
    } else if (command.find(kCommandParams) != std::string::npos && command.size() > 10) {
        JsonMap map;
        // The code takes the first 10 characters: 0x00000010{"a":"b"} leaves {"a":"b"} to parse.
        map.parse(command.substr(10));
        const std::map<std::string, std::string> params = map.getStrings();
        if (!params.empty())
            setParamsToCloudReq(params);
    }
}

bool VeskClient::deviceLoginNodeReq()
{
    VESK_LOG_INFO("VeskClient::deviceLoginNodeReq\n");
    if (!_hub)
        return false;
    Configureation* settings = Configureation::getInstance();
    const std::string nodeId = settings->getNodeId();
    const std::string deviceId = settings->getDeviceId();
    const std::string token = settings->getNodeAccessToken();
    std::string hash;
    std::string divisor;
    // Without the store, hash and divisor stay empty and the login is still posted.
    if (_dbusClient && _dbusClient->getRestfulInfoStore())
        _dbusClient->getRestfulInfoStore()->makeTimeToken(token, "SHA-256", hash, divisor);
    std::string messageId;
    // This also enters the id in the hub's pending list, which is how the answer comes back as a
    // response and not as a call of the node.
    _hub->newMessageId(messageId);
    const std::string text = requestText(messageId, "0x311", "deviceLoginNode", "", nodeId, deviceId,
        { { "01", "nodeID", "none", nodeId }, { "02", "deviceID", "none", deviceId },
            { "03", "nodeAccessTokenHashType", "none", "SHA-256" },
            { "04", "nodeAccessTokenHash", "none", hash },
            { "05", "syncUnixTimeDivisor", "none", divisor } });
    if (!text.empty()) {
        VESK_LOG_INFO("deviceLoginNodeReq::Data=[%s]  &size= (%zd) \n", masked(text, { hash, token }).c_str(),
            text.size());
        _hub->post(Subject::kEventRequest, text);
    }
    // The heartbeat's login wait sees only the id of this login.
    settings->setSessionId("");
    return false;
}

bool VeskClient::pingServerReq()
{
    Configureation* settings = Configureation::getInstance();
    const std::string sessionId = settings->getSessionId();
    if (sessionId.empty()) {
        postSessionError();
        return true;
    }
    if (!_hub)
        return false;
    std::string messageId;
    _hub->newMessageId(messageId);
    const std::string text
        = requestText(messageId, "0x3FF", "", sessionId, settings->getNodeId(), settings->getDeviceId(), {});
    if (!text.empty()) {
        VESK_LOG_INFO(
            "pingServer::Data=[%s]  &size= (%zd) \n", masked(text, { sessionId }).c_str(), text.size());
        _hub->post(Subject::kEventRequest, text);
    }
    VESK_LOG_INFO("pingServerReq::startTimer\n");
    // Cancelled by the 0x3FF response in onResponse; otherwise onTimeout posts kClosed when the 60
    // seconds are over.
    _hub->startTimer(getObserverType(), kTimerPing, kGuardSeconds);
    return false;
}

bool VeskClient::setParamsToCloudReq(const std::map<std::string, std::string>& params)
{
    VESK_LOG_INFO("setParamsToCloudReq::params=[%zd]\n", params.size());
    Configureation* settings = Configureation::getInstance();
    const std::string sessionId = settings->getSessionId();
    if (sessionId.empty()) {
        postSessionError();
        return true;
    }
    if (!_hub)
        return false;
    std::vector<Argument> arguments;
    // Without a controller the request still goes out, with no arguments.
    if (_controller) {
        const std::string xml = _controller->setParamsToCloud(5003, params);
        // Base64 keeps the quotes and line breaks of the XML out of the JSON text.
        arguments.push_back({ "01", "VESKControlMsg", "base64", veskEncry::base64Encode(xml) });
    }
    std::string messageId;
    _hub->newMessageId(messageId);
    const std::string text = requestText(messageId, "0x318", "deviceSendToNodeVESKControlSynMsg", sessionId,
        settings->getNodeId(), settings->getDeviceId(), arguments);
    if (!text.empty())
        _hub->post(Subject::kEventRequest, text);
    VESK_LOG_INFO("setParamsToCloudReq::startTimer\n");
    _hub->startTimer(getObserverType(), kTimerParams, kGuardSeconds);
    return false;
}

void VeskClient::onResponse(const std::string& text)
{
    const std::string functionId = getJsonStringMember(text, "functionID");
    VESK_LOG_INFO(
        "functionId =[%s] and Size of packet=[%zd]\n", LogText::escape(functionId).c_str(), text.size());
    if (functionId == "0x311") {
        deviceLoginNodeResp(text);
    } else if (functionId == "0x318") {
        VESK_LOG_INFO("setParamsToCloudResp::Data=[%zd bytes]\n", text.size());
        if (_hub) {
            VESK_LOG_INFO("setParamsToCloudResp::cancelMessageTimeout\n");
            _hub->cancelTimer(getObserverType(), kTimerParams);
        }
    } else if (functionId == "0x3FF") {
        VESK_LOG_INFO("pingServerResp::Data=[%zd bytes]\n", text.size());
        if (_hub) {
            VESK_LOG_INFO("pingServerResp::cancelMessageTimeout\n");
            _hub->cancelTimer(getObserverType(), kTimerPing);
        }
    }
}

void VeskClient::deviceLoginNodeResp(const std::string& text)
{
    JsonFunctionMessage message;
    message.parse(text);
    const std::vector<JsonFunctionArgument*> arguments = message.getArguments();
    // The return code and the session id may come in either order, so a code of "01" starts a
    // second walk over the full list. An empty session id counts as a failed login.
    for (JsonFunctionArgument* argument : arguments) {
        if (argument->getArgumentName() != "returnCode" || argument->getArgumentValue() != "01")
            continue;
        for (JsonFunctionArgument* session : arguments) {
            if (session->getArgumentName() != "sessionID")
                continue;
            if (session->getArgumentValue().empty())
                postSessionError();
            else
                Configureation::getInstance()->setSessionId(session->getArgumentValue());
        }
        return;
    }
    // Reached when no returnCode argument is "01", as with "02" or a text that gave no arguments.
    postSessionError();
}
