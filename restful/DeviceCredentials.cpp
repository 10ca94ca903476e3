/*
 * Gathers the identity of the device from the central stores and hands it to a request as headers.
 * read() has to run first; complete() then tells whether the set can be sent, and the log methods
 * show what an incomplete set holds.
 */
#include "restful/DeviceCredentials.h"

#include "central/DbusManagerClient.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/RestfulKeys.h"
#include "restful/SecretMask.h"
#include "restful/VeskHttpBase.h"

void DeviceCredentials::read(DbusManagerClient* client)
{
    std::string pass;
    client->getUserInfoStore()->getUser(email, pass);
    RestfulInfoStore* store = client->getRestfulInfoStore();
    store->getDeviceId(deviceId);
    store->getNodeAccessToken(nodeAccessToken);
    std::string key;
    // Private item 1 is the access token that RefreshWebApiTokenHandler renews; the key returned
    // with it is not used.
    client->getPrivateSettingInfoStore()->getPrivateItem(1, key, authorization);
    // Needs the node access token read above. The hash and the divisor come from the same call and
    // belong together, so neither may be refreshed alone.
    store->makeTimeToken(nodeAccessToken, hashType, nodeAccessTokenHash, divisor);
}

// The divisor and the plain node token are not checked here; the hash stands for them.
bool DeviceCredentials::complete() const
{
    return !email.empty() && !deviceId.empty() && !authorization.empty() && !nodeAccessTokenHash.empty();
}

void DeviceCredentials::addHeaders(VeskHttpBase& request) const
{
    request.addHeader(RestfulKeys::emailId, email);
    request.addHeader(RestfulKeys::deviceId, deviceId);
    request.addHeader(RestfulKeys::syncUnixTimeDivisor, divisor);
    request.addHeader(RestfulKeys::nodeAccessTokenHashType, hashType);
    request.addHeader(RestfulKeys::nodeAccessTokenHash, nodeAccessTokenHash);
    request.addHeader(RestfulKeys::authorization, RestfulKeys::bearer + " " + authorization);
}

void DeviceCredentials::logIdentity() const
{
    VESK_LOG_INFO("Email=[%s]", LogText::escape(email).c_str());
    VESK_LOG_INFO("DeviceId=[%s]", LogText::escape(deviceId).c_str());
    VESK_LOG_INFO("authorization=[%s]", SecretMask::text(authorization).c_str());
    VESK_LOG_INFO("nodeAccessTokenHash=[%s]", SecretMask::text(nodeAccessTokenHash).c_str());
}

void DeviceCredentials::logTokens() const
{
    VESK_LOG_INFO("nodeAccessToken=[%s]", SecretMask::text(nodeAccessToken).c_str());
    VESK_LOG_INFO("nodeAccessTokenHash=[%s]", SecretMask::text(nodeAccessTokenHash).c_str());
    VESK_LOG_INFO("authorization=[%s]", SecretMask::text(authorization).c_str());
}
