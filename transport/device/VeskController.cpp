/*
 * Takes a raw message from the node, picks its type by a plain text search and passes the whole
 * text to the device, which parses it and builds the answer. The mutex keeps set, get and 0x5003
 * building from running in the device at the same time. A controller built without a client has no
 * device: it then answers kNoDevice to messages and gives empty strings for outgoing ones.
 */
#include "transport/device/VeskController.h"

#include "central/DbusManagerClient.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "transport/device/VeskDeviceElectricSocket.h"

VeskController::VeskController(DbusManagerClient* client)
    : _client(client)
{
    pthread_mutex_init(&_mutex, nullptr);
    if (client)
        _device = new VeskDeviceElectricSocket(client);
}

VeskController::VeskController()
{
    pthread_mutex_init(&_mutex, nullptr);
}

VeskController::~VeskController()
{
    pthread_mutex_destroy(&_mutex);
    delete _device;
}

// Works on the text before any XML parsing, so the attribute must be written exactly as
// MessageType=" with no spaces and with double quotes. An unclosed quote gives an empty string;
// handleMessage rejects that just as it does "unknow".
std::string VeskController::getMessageType(const std::string& text)
{
    static const std::string marker = "MessageType=\"";
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return "unknow";
    size_t start = at + marker.size();
    size_t end = text.find('"', start);
    if (end == std::string::npos)
        return std::string();
    return text.substr(start, end - start);
}

int VeskController::handleMessage(const std::string& text, std::string& answer)
{
    if (!_device)
        return kNoDevice;
    std::string type = getMessageType(text);
    VESK_LOG_INFO("\nMessageType=(%s)\n", LogText::escape(type).c_str());
    int result = kHandled;
    // Only an exact type is understood.
    if (type == "0x5001") {
        VESK_LOG_INFO("C2D_SET_PARAM- Response  0x5011\n");
        bool applied = false;
        pthread_mutex_lock(&_mutex);
        answer = _device->replySetParams(text, &applied);
        pthread_mutex_unlock(&_mutex);
        if (!applied)
            result = kRejected;
    } else if (type == "0x5002") {
        VESK_LOG_INFO("C2D_GET_PARAM- Response 0x5012\n");
        pthread_mutex_lock(&_mutex);
        answer = _device->replyGetParams(text);
        pthread_mutex_unlock(&_mutex);
        // The answer is already built at this point, so whatever this request brings can only show
        // in a later one.
        if (_client)
            _client->signalRequestReportAllSensorsToZPC();
    } else {
        VESK_LOG_INFO("Don't support the mesage\n");
        result = kRejected;
    }
    VESK_LOG_INFO("End \n");
    return result;
}

std::string VeskController::setParamsToCloud(int code, const std::map<std::string, std::string>& values)
{
    // The code is decimal 5003, not the 0x5003 of the message type, which would be 20483; any
    // other code gives an empty string.
    if (!_device || code != 5003)
        return std::string();
    VESK_LOG_INFO("D2C_SET_PARAM- Response  0x5003\n");
    pthread_mutex_lock(&_mutex);
    std::map<std::string, std::string> copy = values;
    std::string out = _device->toString5003(copy);
    pthread_mutex_unlock(&_mutex);
    return out;
}

std::string VeskController::getParamsFromCloud(int code)
{
    if (!_device || code != 5004)
        return std::string();
    VESK_LOG_INFO("D2C_GET_PARAM- Response  0x5004\n");
    return _device->toString5004();
}
