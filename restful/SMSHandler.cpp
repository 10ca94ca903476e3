#include "restful/SMSHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

std::atomic<bool> gSmsFailed { false };

bool SMSHandler::validate()
{
    _credentials.read(_client);
    if (_credentials.complete())
        return true;
    _credentials.logIdentity();
    return false;
}

std::string SMSHandler::getPath()
{
    return "/DeviceManager/deviceNotifySMS";
}

void SMSHandler::updateHeader()
{
    addHeader(RestfulKeys::contentType, RestfulKeys::contentJson);
    addHeader(RestfulKeys::syncUnixTimeDivisor, _credentials.divisor);
    addHeader(RestfulKeys::authorization, bearer(_credentials.authorization));
}

bool SMSHandler::getJson(std::string& body)
{
    std::string deviceName;
    _client->getSystemInfoStore()->getDeviceName(deviceName);
    JsonMap map;
    map.putString("emailID", _credentials.email);
    map.putString("deviceID", _credentials.deviceId);
    map.putString("nodeAccessTokenHashType", _credentials.hashType);
    map.putString("nodeAccessTokenHash", _credentials.nodeAccessTokenHash);
    map.putString("phoneNumbersList", _phoneNumbers);
    map.putString("messageNotify", "Notification From " + deviceName + ": " + _message);
    map.toJson(body);
    VESK_LOG_INFO("SMSHandler getJson body=[%s]", SecretMask::reply(body).c_str());
    return true;
}

int SMSHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("SMSHandler data=[%s]", SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    int code = RestfulReply::returnCode(map.getStrings());
    if (code == SUCCEESS) {
        VESK_LOG_INFO("EmailHandler processJson returnCode=vesk::http::returnCode::SUCCEESS");
        _client->getSocialMediaInfoStore()->incrementSMSCount();
        notify("TextId_notify_301", "The SMS was sent successfully");
        gSmsFailed = false;
        return 0;
    }
    showReturnCodeOnOled(code);
    if (!gSmsFailed.exchange(true))
        notify("TextId_notify_303", "The SMS sent failed");
    return -1;
}
