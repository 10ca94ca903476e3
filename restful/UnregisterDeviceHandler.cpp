/*
 * Asks the cloud to drop the device's registration, using headers only. validate reads the
 * credentials afresh and updateHeader then sends them, so validate has to come first, as it does
 * in execute. processJson reports the result and clears no stored data itself.
 */
#include "restful/UnregisterDeviceHandler.h"

#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "restful/SecretMask.h"

bool UnregisterDeviceHandler::validate()
{
    _credentials.read(_client);
    if (_credentials.complete())
        return true;
    _credentials.logTokens();
    return false;
}

std::string UnregisterDeviceHandler::getPath()
{
    return "/DeviceManager/userUnregisterDevice";
}

void UnregisterDeviceHandler::updateHeader()
{
    _credentials.addHeaders(*this);
}

bool UnregisterDeviceHandler::getJson(std::string& /*body*/)
{
    return false;
}

int UnregisterDeviceHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("UnregisterDeviceHandler::processJson data=[%s]", SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    for (const auto& member : map.getStrings()) {
        VESK_LOG_INFO("UnregisterDeviceHandler:: key=[%s]", LogText::escape(member.first).c_str());
        VESK_LOG_INFO("UnregisterDeviceHandler:: value=[%s]", LogText::escape(member.second).c_str());
        // The first returnCode member, in any case, settles the result: "1" gives 0, while "24" is
        // kept in _returnCode and the method returns -1. Without such a member _returnCode keeps
        // its earlier value.
        if (!GeneralUtils::equalsIgnoreCase(member.first, "returnCode"))
            continue;
        _returnCode = RestfulReply::toInt(member.second, -1);
        if (_returnCode == SUCCEESS) {
            VESK_LOG_INFO("UnregisterDeviceHandler:: Will be deleted all info");
            return 0;
        }
        break;
    }
    VESK_LOG_INFO("UnregisterDeviceHandler:: Could't delete the device");
    return -1;
}
