/*
 * Asks the cloud for the user information that belongs to the stored email and keeps the software
 * update address from the answer. validate loads the email and device ID that updateHeader sends,
 * so it must run first; the request has no body.
 */
#include "restful/UserInfoHandler.h"

#include "central/DbusManagerClient.h"
#include "central/RestfulInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonUserInfoReply.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

#include <cstdio>

bool UserInfoHandler::validate()
{
    // getUser fills both values, but only the email is needed here.
    std::string pass;
    _client->getUserInfoStore()->getUser(_email, pass);
    _client->getRestfulInfoStore()->getDeviceId(_deviceId);
    if (!_email.empty() && !_deviceId.empty() && !_deviceAuthenPass.empty())
        return true;
    // All three values are logged so that the missing one can be told; the pass shows only as set
    // or unset.
    VESK_LOG_ERROR("Email=[%s]", LogText::escape(_email).c_str());
    VESK_LOG_ERROR("DeviceId=[%s]", LogText::escape(_deviceId).c_str());
    VESK_LOG_ERROR("DeviceAuthenPass=[%s]", SecretMask::text(_deviceAuthenPass).c_str());
    return false;
}

std::string UserInfoHandler::getPath()
{
    return "/DeviceManager/deviceGetUserInfoByEmail";
}

void UserInfoHandler::updateHeader()
{
    addHeader(RestfulKeys::emailId, _email);
    addHeader(RestfulKeys::deviceId, _deviceId);
    addHeader(RestfulKeys::deviceAuthenPass, _deviceAuthenPass);
}

bool UserInfoHandler::getJson(std::string& /*body*/)
{
    return false;
}

int UserInfoHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("data=[%s]", SecretMask::reply(reply).c_str());
    JsonUserInfoReply record;
    record.parse(reply);
    std::printf("STATUS:%d\n", record.getReturnCode());
    if (record.getReturnCode() == SUCCEESS) {
        // Only this address is stored, and only on success; the second endpoint's address is
        // merely logged.
        _client->getRestfulInfoStore()->setSoftwareUpdateLocation(record.getDeviceSoftwareUpdateAddress());
        VESK_LOG_INFO("SoftwareURL [%s]", LogText::escape(record.getDeviceSoftwareUpdateAddress()).c_str());
        VESK_LOG_INFO("Endpoint2 URL [%s]", LogText::escape(record.getZpcRestfulEndpoint2()).c_str());
        return 0;
    }
    showReturnCodeOnOled(record.getReturnCode());
    return -1;
}
