/*
 * Holds the steps common to messages for the account owner. validate() reads the credentials, and
 * updateHeader() and putIdentity() then split them between headers and body. settleReply() ends
 * the call with the texts, counter and failure flag that the derived handler supplies in a Kind.
 */
#include "restful/OwnerMessageHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SocialMediaInfoStore.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"

bool OwnerMessageHandler::validate()
{
    _credentials.read(_client);
    if (_credentials.complete())
        return true;
    _credentials.logIdentity();
    return false;
}

void OwnerMessageHandler::updateHeader()
{
    addHeader(RestfulKeys::contentType, RestfulKeys::contentJson);
    // The divisor goes here and its hash into the body through putIdentity(); both must stem from
    // the same read().
    addHeader(RestfulKeys::syncUnixTimeDivisor, _credentials.divisor);
    addHeader(RestfulKeys::authorization, bearer(_credentials.authorization));
}

void OwnerMessageHandler::putIdentity(JsonMap& map) const
{
    map.putString("emailID", _credentials.email);
    map.putString("deviceID", _credentials.deviceId);
    map.putString("nodeAccessTokenHashType", _credentials.hashType);
    map.putString("nodeAccessTokenHash", _credentials.nodeAccessTokenHash);
}

int OwnerMessageHandler::settleReply(const std::string& reply, const Kind& kind)
{
    VESK_LOG_INFO("%s data=[%s]", kind.name, SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    int code = RestfulReply::returnCode(map.getStrings());
    if (code == SUCCEESS) {
        VESK_LOG_INFO("EmailHandler processJson returnCode=vesk::http::returnCode::SUCCEESS");
        (_client->getSocialMediaInfoStore()->*kind.countSent)();
        notify(kind.sentTextId, kind.sentText);
        kind.failed = false;
        return 0;
    }
    showReturnCodeOnOled(code);
    // exchange() sets the flag and returns its former value in one step, so only the first failure
    // notifies, even with two threads. Failure, failure, success, failure notifies the failure at
    // the first and the fourth reply.
    if (!kind.failed.exchange(true))
        notify(kind.failedTextId, kind.failedText);
    return -1;
}
