/*
 * Asks for the status of the account and the hub and turns the answer into store updates, signals
 * and messages. validate() fills the credentials that updateHeader() sends, so it has to come
 * first. processJson() walks the members of the reply and passes the user status to
 * processUserStatus() and a changed device status to processDeviceStatus(). switchNewURI() counts
 * failures in static members and onHttpOk() clears the count, while the login flag and the
 * configuration id live in the shared Configuration.
 */
#include "restful/LoginHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonMap.h"
#include "records/RestfulKeys.h"
#include "restful/Configuration.h"
#include "restful/SecretMask.h"

#include <ctime>

// Static, so the failure count and the place in the rotation carry over from one LoginHandler
// object to the next.
int LoginHandler::_retryConnection = 0;
int LoginHandler::_stateUrl = 1;
std::string LoginHandler::_lastNotifyMessage;

void LoginHandler::setHostName()
{
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    store->getQuorDefaultUrl(_defaultUrl);
    store->getEndpoint(_host);
    // No endpoint has been chosen yet: the default URL is used and stored, so later requests start
    // from the same host.
    if (_host.empty()) {
        _host = _defaultUrl;
        store->setEndpoint(_host);
    }
    _method = RestfulKeys::methodPost;
    VESK_LOG_INFO("LoginHandler::setHostName=[%s]", LogText::escape(_host).c_str());
}

// Switches on the third call without an onHttpOk() in between. From the starting state 1, the
// third, sixth and ninth call select getEndpoint2(), getEndpoint3() and the default URL, while the
// state runs 2, 0, 1.
void LoginHandler::switchNewURI()
{
    _retryConnection += 1;
    if (_retryConnection > 2) {
        RestfulInfoStore* store = _client->getRestfulInfoStore();
        std::string url;
        switch (_stateUrl) {
        case 0:
            store->getQuorDefaultUrl(url);
            _stateUrl = 1;
            break;
        case 1:
            store->getEndpoint2(url);
            _stateUrl = 2;
            break;
        default:
            store->getEndpoint3(url);
            _stateUrl = 0;
            break;
        }
        // An empty slot keeps the present host, but the state has already moved on, so three more
        // failures try the next slot. Storing the URL is what lets setHostName() find it again.
        if (!url.empty()) {
            store->setEndpoint(url);
            _host = url;
        }
        _retryConnection = 0;
    }
    VESK_LOG_ERROR("switchNewURI::_curUrl=[%s] and _stateUrl[%d]", LogText::escape(_host).c_str(), _stateUrl);
}

void LoginHandler::onHttpOk()
{
    _retryConnection = 0;
}

bool LoginHandler::validate()
{
    _credentials.read(_client);
    if (_credentials.complete())
        return true;
    _credentials.logIdentity();
    return false;
}

std::string LoginHandler::getPath()
{
    return "/DeviceManager/deviceGetMainStatus";
}

void LoginHandler::updateHeader()
{
    _credentials.addHeaders(*this);
}

bool LoginHandler::getJson(std::string& /*body*/)
{
    return false;
}

int LoginHandler::processJson(const std::string& reply)
{
    VESK_LOG_INFO("data=[%s]", SecretMask::reply(reply).c_str());
    JsonMap map;
    map.parse(reply);
    const std::map<std::string, std::string> members = map.getStrings();
    // A reply that yields no text members counts as a failure with code -1.
    if (members.empty()) {
        showReturnCodeOnOled(-1);
        return -1;
    }
    int code = RestfulReply::returnCode(members);
    if (code != SUCCEESS) {
        showReturnCodeOnOled(code);
        return -1;
    }
    VESK_LOG_INFO("processJson returnCode=vesk::http::returnCode::SUCCEESS");
    SystemInfoStore* system = _client->getSystemInfoStore();
    UserInfoStore* user = _client->getUserInfoStore();
    // The map is sorted by name, so in this spelling deviceStatus is handled before userStatus and
    // processUserStatus() reads the status stored just before. With deviceStatus 2 and userStatus
    // 7 in one reply, the 2 is stored first and no transport start is signalled.
    for (const auto& member : members) {
        const std::string& name = member.first;
        const std::string& value = member.second;
        if (value.empty())
            continue;
        if (GeneralUtils::equalsIgnoreCase(name, "userStatus")) {
            processUserStatus(RestfulReply::toInt(value, -1));
        } else if (GeneralUtils::equalsIgnoreCase(name, "deviceStatus")) {
            int status = RestfulReply::toInt(value, -1);
            int stored = 0;
            system->getDeviceStatus(stored);
            // Only a change is stored and notified; otherwise each poll would repeat the blocked
            // or activated message.
            if (status != stored) {
                system->setDeviceStatus(status);
                processDeviceStatus(status);
                VESK_LOG_INFO("DeviceStatus=[%d]", status);
            }
        } else if (GeneralUtils::equalsIgnoreCase(name, "username")) {
            std::string displayName;
            user->getDisplayName(displayName);
            if (displayName != value)
                user->setDisplayName(value);
        } else if (GeneralUtils::equalsIgnoreCase(name, "quorConfigId")) {
            Configuration::getInstance()->setConfigId(value);
        } else if (GeneralUtils::equalsIgnoreCase(name, "notifyMessage")) {
            // The same text may come with every poll, so it is pushed only when it differs from
            // the last one.
            if (value != _lastNotifyMessage) {
                _lastNotifyMessage = value;
                _client->getNotificationInfoStore()->pushNotification(value, true);
            }
        }
    }
    return 0;
}

// The transport and login signals go out each time a status is handled, while the priority
// messages follow a change of _isUserLoggedIn. The statuses 7, 7, 8 from a logged-out start give
// two messages, one at the first 7 and one at the 8.
void LoginHandler::processUserStatus(int userStatus)
{
    int deviceStatus = 0;
    _client->getSystemInfoStore()->getDeviceStatus(deviceStatus);
    VESK_LOG_INFO("processUserStatus userStatus=[%d]", userStatus);
    VESK_LOG_INFO("processUserStatus deviceStatus=[%d]", deviceStatus);
    Configuration* session = Configuration::getInstance();
    switch (userStatus) {
    case 7:
        VESK_LOG_INFO("User is login ");
        _client->signalRESTfulUserLoggedIn();
        if (deviceStatus != 2)
            _client->signalTransportStarted();
        // Renewed on each status 7, so the time since login really counts from the last reply that
        // showed the user logged in.
        _client->getUserInfoStore()->setLastLogin(static_cast<unsigned long>(time(nullptr)));
        if (!session->_isUserLoggedIn) {
            session->_isUserLoggedIn = true;
            priorityMessage(1, "TextId_Common_0007");
        }
        break;
    case 8: {
        VESK_LOG_INFO("User is logout ");
        int alwaysConnect = 0;
        _client->getRestfulInfoStore()->getAlwaysConnect(alwaysConnect);
        // An alwaysConnect of 2 keeps the transport running after logout, unless the device status
        // is 2, the one notified as blocked.
        if (alwaysConnect == 2 && deviceStatus != 2)
            _client->signalTransportStarted();
        else
            _client->signalTransportStopped();
        _client->signalRESTfulUserLoggedOut();
        if (session->_isUserLoggedIn) {
            session->_isUserLoggedIn = false;
            priorityMessage(1, "TextId_Common_0005");
        }
        updatePollingInterval();
        break;
    }
    case 6:
        _client->signalTransportStopped();
        break;
    default:
        _client->signalTransportStopped();
        VESK_LOG_INFO("default: userStatus=[%d]", userStatus);
        break;
    }
}

void LoginHandler::processDeviceStatus(int deviceStatus)
{
    VESK_LOG_INFO("processDeviceStatus DeviceStatus=[%d]", deviceStatus);
    if (deviceStatus == 2)
        notify("TextId_notify_014", "The device was blocked by quorplatform");
    else if (deviceStatus == 7)
        notify("TextId_notify_015", "The device was actived by quorplatform");
}

// Each limit belongs to the next step: 43199 seconds give 6000, 43200 give 7000. A negative span,
// as after the clock was set back, also gives 6000.
int LoginHandler::pollingIntervalFor(long seconds)
{
    if (seconds < 43200)
        return 6000;
    if (seconds < 86400)
        return 7000;
    if (seconds < 172800)
        return 9000;
    if (seconds < 259200)
        return 12000;
    if (seconds < 518400)
        return 40000;
    if (seconds < 1209600)
        return 80000;
    if (seconds < 1900800)
        return 160000;
    if (seconds < 2592000)
        return 300000;
    return 240000;
}

// Runs on logout only and slows polling the longer the account stays unused: a last login 100000
// seconds ago lies below 172800 and sets a period of 9000.
void LoginHandler::updatePollingInterval()
{
    unsigned long lastLogin = 0;
    _client->getUserInfoStore()->getLastLogin(lastLogin);
    long now = static_cast<long>(time(nullptr));
    long since = now - static_cast<long>(lastLogin);
    VESK_LOG_INFO("Raw time:[%ld], lastLogin:[%ld], secsSinceLastLogin:[%ld]", now,
        static_cast<long>(lastLogin), since);
    int period = pollingIntervalFor(since);
    VESK_LOG_INFO("pollingInterval:[%d]", period);
    _client->getRestfulInfoStore()->setPollingNodePeriodScaled(period);
}
