/*
 * Sends the device's capabilities as a JSON record and reads a status record back. The fields come
 * from the setters, so they must be filled before execute calls validate and getJson.
 */
#include "restful/UpdateCapabilitiesHandler.h"

#include "common/Logger.h"
#include "records/JsonDeviceCapabilities.h"
#include "records/JsonDeviceStatus.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

bool UpdateCapabilitiesHandler::validate()
{
    // Only the device ID is required; the other fields go into the record even when empty.
    return !_deviceId.empty();
}

std::string UpdateCapabilitiesHandler::getPath()
{
    return "/DeviceManager/deviceUpdateCapability";
}

void UpdateCapabilitiesHandler::updateHeader()
{
    addHeader(RestfulKeys::contentType, RestfulKeys::contentJson);
}

bool UpdateCapabilitiesHandler::getJson(std::string& body)
{
    JsonDeviceCapabilities record;
    record.setEmailID(_email);
    record.setEncryptionPass(_encryptionPass);
    record.setDeviceCapabilitiesB64(_capabilities);
    record.setDeviceID(_deviceId);
    record.toJson(body);
    return true;
}

int UpdateCapabilitiesHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("data=[%s]", SecretMask::reply(reply).c_str());
    JsonDeviceStatus status;
    status.parse(reply);
    _returnCode = status.getReturnCode();
    if (_returnCode == SUCCEESS) {
        VESK_LOG_INFO("Update capabilities successful!");
        return 0;
    }
    // This does more than display: code 24, for example, also blanks the stored user.
    showReturnCodeOnOled(_returnCode);
    return -1;
}
