/*
 * Trades the stored refresh token for new web-API tokens. validate() loads the secrets and derives
 * a time-bound hash, updateHeader() sends that hash instead of the refresh token itself, and
 * processJson() writes what changed back to the private settings. The result also goes into the
 * shared Configuration, where success clears the unauthorized flag and the failure count.
 */
#include "restful/RefreshWebApiTokenHandler.h"

#include "central/DbusManagerClient.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/Configuration.h"
#include "restful/SecretMask.h"

bool RefreshWebApiTokenHandler::validate()
{
    std::string pass;
    _client->getUserInfoStore()->getUser(_email, pass);
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    store->getDeviceId(_deviceId);
    std::string key;
    PrivateSettingInfoStore* secrets = _client->getPrivateSettingInfoStore();
    secrets->getPrivateItem(1, key, _authorization);
    // Item 1 is the access token and item 2 the refresh token; RegisterDeviceHandler::storeInfo()
    // writes item 2, and processJson() below renews both.
    secrets->getPrivateItem(2, key, _refreshToken);
    // Must follow the read of item 2, since the hash is made from the refresh token. The divisor
    // filled here has to be sent with this same hash.
    store->makeTimeToken(_refreshToken, _hashType, _refreshTokenHash, _divisor);
    if (_email.empty())
        VESK_LOG_ERROR("Email is empty");
    if (_deviceId.empty())
        VESK_LOG_ERROR("_deviceId is empty");
    if (_refreshToken.empty() || _authorization.empty())
        VESK_LOG_ERROR("_refreshWebApiToken is empty");
    // Both tokens are needed: one is hashed to prove the renewal, the other goes out as the bearer
    // value.
    return !_email.empty() && !_deviceId.empty() && !_refreshToken.empty() && !_authorization.empty();
}

std::string RefreshWebApiTokenHandler::getPath()
{
    return "/WebApiToken/deviceRefreshWebApiToken";
}

void RefreshWebApiTokenHandler::updateHeader()
{
    addHeader(RestfulKeys::emailId, _email);
    addHeader(RestfulKeys::deviceId, _deviceId);
    addHeader(RestfulKeys::syncUnixTimeDivisor, _divisor);
    addHeader(RestfulKeys::refreshTokenHashType, _hashType);
    addHeader(RestfulKeys::refreshTokenHash, _refreshTokenHash);
    addHeader(RestfulKeys::authorization, bearer(_authorization));
    VESK_LOG_INFO("updateHeader emailID=[%s]", LogText::escape(_email).c_str());
}

bool RefreshWebApiTokenHandler::getJson(std::string& /*body*/)
{
    return false;
}

int RefreshWebApiTokenHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("processJson data=[%s]", SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    const auto members = map.getStrings();
    int code = RestfulReply::returnCode(members);
    Configuration* session = Configuration::getInstance();
    if (code == SUCCEESS) {
        VESK_LOG_INFO("processJson returnCode=vesk::http::returnCode::SUCCEESS");
        PrivateSettingInfoStore* store = _client->getPrivateSettingInfoStore();
        std::string key;
        std::string stored;
        for (const auto& member : members) {
            // An empty member must not wipe a stored token, so it is skipped.
            if (member.second.empty())
                continue;
            if (member.first == "accessWebApiToken") {
                store->getPrivateItem(1, key, stored);
                // Writes only on a difference, which spares the store a write when the cloud
                // returns the token already held.
                if (stored != member.second)
                    store->setPrivateItem(1, "accessWebApiToken", member.second);
            } else if (member.first == "refreshWebApiToken") {
                store->getPrivateItem(2, key, stored);
                if (stored != member.second)
                    store->setPrivateItem(2, "refreshWebApiToken", member.second);
            } else if (member.first == "webApiTokenExpireInMS") {
                store->getPrivateItem(3, key, stored);
                // Only a lifetime above 60000 is stored: 60000 itself is dropped and 60001 is
                // kept. A dropped value leaves the former item 3 in place.
                if (stored != member.second && RestfulReply::toInt(member.second, 0) > 60000)
                    store->setPrivateItem(3, "ExpireInMinutesToken", member.second);
            }
        }
        // Reached on the success code even when no token in the reply differed from the stored
        // one.
        session->_isUnauthorized = false;
        session->_refreshFailures = 0;
        return 0;
    }
    showReturnCodeOnOled(code);
    // Codes 38 and 0 still return -1 but do not add to the failure count; another code adds one,
    // and the next success sets it back to 0.
    if (code != 38 && code != 0)
        session->_refreshFailures += 1;
    VESK_LOG_INFO("processJson returnCode=[%d]", code);
    return -1;
}
