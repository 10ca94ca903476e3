/*
 * Builds the SMS request and judges its answer. getJson joins the identity members, the phone list
 * and the message into one JSON body, and processJson leaves the outcome to the shared
 * settleReply, handing it the SMS counter, texts and failure flag.
 */
#include "restful/SMSHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

std::atomic<bool> gSmsFailed { false };

std::string SMSHandler::getPath()
{
    return "/DeviceManager/deviceNotifySMS";
}

bool SMSHandler::getJson(std::string& body)
{
    std::string deviceName;
    _client->getSystemInfoStore()->getDeviceName(deviceName);
    JsonMap map;
    putIdentity(map);
    map.putString("phoneNumbersList", _phoneNumbers);
    // With device name "Hub" and message "Door open" this gives "Notification From Hub: Door
    // open".
    map.putString("messageNotify", "Notification From " + deviceName + ": " + _message);
    map.toJson(body);
    VESK_LOG_INFO("SMSHandler getJson body=[%s]", SecretMask::reply(body).c_str());
    return true;
}

int SMSHandler::processJson(const std::string& reply)
{
    static const Kind sms = { "SMSHandler", &SocialMediaInfoStore::incrementSMSCount, "TextId_notify_301",
        "The SMS was sent successfully", "TextId_notify_303", "The SMS sent failed", gSmsFailed };
    return settleReply(reply, sms);
}
