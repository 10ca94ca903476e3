/*
 * Exchanges the account's e-mail and password for web-API tokens and stores them for the other
 * requests. validate() loads the credentials that updateHeader() sends, so it has to run first.
 * processJson() either stores the tokens or, when the cloud refuses, erases the account and tells
 * the user.
 */
#include "restful/WebApiTokenHandler.h"

#include "central/DbusManagerClient.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

bool WebApiTokenHandler::validate()
{
    _client->getUserInfoStore()->getUser(_email, _pass);
    if (_email.empty())
        VESK_LOG_ERROR("Email is empty");
    if (_pass.empty())
        VESK_LOG_ERROR("pass is empty");
    return !_email.empty() && !_pass.empty();
}

std::string WebApiTokenHandler::getPath()
{
    return "/WebApiToken/deviceGetWebApiToken";
}

void WebApiTokenHandler::updateHeader()
{
    addHeader(RestfulKeys::emailId, _email);
    addHeader(RestfulKeys::userPassword, _pass);
    VESK_LOG_INFO("updateHeader emailID=[%s]", LogText::escape(_email).c_str());
    VESK_LOG_INFO("updateHeader _pass=[%s]", SecretMask::text(_pass).c_str());
}

// No body is supplied, as the credentials travel in the headers.
bool WebApiTokenHandler::getJson(std::string& /*body*/)
{
    return false;
}

int WebApiTokenHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("processJson data=[%s]", SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    const auto members = map.getStrings();
    int code = RestfulReply::returnCode(members);
    if (code == SUCCEESS) {
        VESK_LOG_INFO("processJson returnCode=vesk::http::returnCode::SUCCEESS");
        PrivateSettingInfoStore* store = _client->getPrivateSettingInfoStore();
        // Missing or empty members leave the stored items as they were. Item 1 feeds the client's
        // gate, and item 3 is the lifetime in milliseconds from which the refresh period is
        // derived.
        for (const auto& member : members) {
            if (member.first == "accessWebApiToken" && !member.second.empty())
                store->setPrivateItem(1, "accessWebApiToken", member.second);
            else if (member.first == "refreshWebApiToken" && !member.second.empty())
                store->setPrivateItem(2, "refreshWebApiToken", member.second);
            else if (member.first == "webApiTokenExpireInMS" && RestfulReply::toInt(member.second, 0) > 0)
                store->setPrivateItem(3, "ExpireInMinutesToken", member.second);
        }
        return 0;
    }
    VESK_LOG_INFO("processJson returnCode=[%d]", code);
    // With the account erased, registerDeviceToZPC stops at its check for an empty e-mail instead
    // of sending the refused credentials again, until an account is entered anew.
    _client->getUserInfoStore()->setUser("", "");
    notify("TextId_notify_007",
        std::string("The e-mail or password is invalid for registering the device on the Quorplatform: ")
            + kPlatformAddress);
    _client->signalShowErrorNotificationOnLed();
    return -1;
}
