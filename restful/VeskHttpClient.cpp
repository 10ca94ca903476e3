/*
 * Keeps the hub's cloud session going from two inputs: signals of the central service and expiries
 * of its timers, which onPropertyUpdateTimeOut routes to the method for each timer. Registration
 * obtains tokens, registers the device and arms the timers; restoreSession arms them again from
 * stored values after a restart. verifyAcessToken is the gate in front of most requests and
 * combines _isOnline and _validateToken with flags of the Configuration singleton. A 401 from the
 * poll closes that gate, and the monitor timer then refreshes the token without passing it. E-mail
 * and SMS share one path for sending, keeping and retrying.
 */
#include "restful/VeskHttpClient.h"

#include "central/HttpdInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "restful/ConfigDeviceHandler.h"
#include "restful/Configuration.h"
#include "restful/EmailHandler.h"
#include "restful/LoginHandler.h"
#include "restful/NodeIdHandler.h"
#include "restful/RefreshWebApiTokenHandler.h"
#include "restful/RegisterDeviceHandler.h"
#include "restful/SMSHandler.h"
#include "restful/SecretMask.h"
#include "restful/UnregisterDeviceHandler.h"
#include "restful/UserInfoHandler.h"
#include "restful/WebApiTokenHandler.h"

#include <iostream>

namespace {

// In milliseconds: 11 retries 180000 ms apart keep a failed message going for about 33 minutes.
const int kRetryPeriod = 180000;
const int kMaxRetries = 11;
const int kRateLimitSeconds = 60;

// The rate limit is a wait of the program's own: scaled like its sleeps.
int rateLimitSeconds()
{
    // The scaling works on milliseconds, so the limit is converted there and back: unscaled, 60
    // becomes 60000 and then 60 again. The division drops any fraction of a second.
    return static_cast<int>(VeskEnvironment::scaledMillis(kRateLimitSeconds * 1000L) / 1000);
}

} // namespace

VeskHttpClient::VeskHttpClient()
{
    enableSignals();
    if (connect() == 1) {
        VESK_LOG_INFO("Connected Database successfully");
        DbusManagerClient::setInstance(this);
        registerWatchDog();
        restoreSession();
    } else {
        VESK_LOG_ERROR("Try to connect again.");
    }
}

VeskHttpClient::~VeskHttpClient()
{
    getTimerInfoStore()->cancelInterval(TimerPollNode);
    DbusManagerClient::clearInstance(this);
}

// Only the flag is lowered. The timers go on running, and the checks of _isOnline turn their
// requests away until the started signal raises it again.
int VeskHttpClient::onPropertyUpdateRESTfulProcessStopped(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateRESTfulProcessStopped");
    _isOnline = false;
    return 1;
}

// With the online setting off, the signal leaves _isOnline as it was and registers nothing.
int VeskHttpClient::onPropertyUpdateRESTfulProcessStarted(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateRESTfulProcessStarted");
    bool onlineEnabled = false;
    getHttpdInfoStore()->getOnlineEnabled(onlineEnabled);
    if (!onlineEnabled)
        return 1;
    // Must come before registerDeviceToZPC, which gives up at once while this flag is false.
    _isOnline = true;
    getHttpdInfoStore()->getOnlineEnabled(onlineEnabled);
    if (onlineEnabled)
        registerDeviceToZPC();
    return 1;
}

int VeskHttpClient::onRequestUnregisterDevice(int /*signalId*/)
{
    unregisterDeviceToZPC();
    return 1;
}

int VeskHttpClient::onRequestReportEmail(int reportFormat, int days, std::string /*sensorType*/)
{
    VESK_LOG_INFO("onRequestReportEmail reportFormat=[%d],days=[%d]", reportFormat, days);
    return 1;
}

// Sends at once and keeps the message only when a retry may help. Each channel has one slot, so a
// newer failed message replaces the one waiting. A success resets the count but leaves a waiting
// message and its timer alone, which gives that message its full number of tries again.
void VeskHttpClient::request(int timerId, const std::string& message, std::string& kept, int& count,
    int (VeskHttpClient::*send)(const std::string&))
{
    int result = (this->*send)(message);
    if (result == 0) {
        count = 0;
    } else if (result == kDailyMaximum) {
        VESK_LOG_INFO("The day's allowance is used up: the message is not kept");
    } else {
        kept = message;
        getTimerInfoStore()->startInterval(timerId, kRetryPeriod);
    }
}

int VeskHttpClient::onRequestSendEmail(std::string message)
{
    request(TimerEmailRetry, message, _emailMessage, _emailRetryCount, &VeskHttpClient::sendEmail);
    return 1;
}

int VeskHttpClient::onRequestSendSMS(std::string message)
{
    request(TimerSmsRetry, message, _smsMessage, _smsRetryCount, &VeskHttpClient::sendSMS);
    return 1;
}

// Runs on each expiry of a channel's retry timer. Success and a used-up daily allowance both end
// the retries, and message, timer and count are then reset together so that the next failure
// starts afresh.
void VeskHttpClient::retry(
    int timerId, std::string& message, int& count, int (VeskHttpClient::*send)(const std::string&))
{
    // An empty text means that nothing is waiting.
    if (message.empty())
        return;
    // Counted before the send, so the eleventh failing retry brings the count to kMaxRetries and
    // stops the timer.
    count += 1;
    int result = (this->*send)(message);
    if (result == 0 || result == kDailyMaximum) {
        getTimerInfoStore()->cancelInterval(timerId);
        message.clear();
        count = 0;
    } else if (count >= kMaxRetries) {
        getTimerInfoStore()->cancelInterval(timerId);
        count = 0;
    }
}

int VeskHttpClient::onPropertyUpdateTimeOut(int appId, int timerId)
{
    // Timer ids have a meaning only within one application: the same id from another appId is not
    // this client's timer.
    if (appId != getAppId())
        return 1;
    VESK_LOG_INFO("onPropertyUpdateTimeOut id=[%d]", timerId);
    switch (timerId) {
    case TimerPollNode:
        if (pollIsDue()) {
            isLoginOnZPC();
            // Taken after the call, not before it. If a poll blocked for 60 s and the start were
            // recorded, an expiry queued meanwhile would seem 60 s late and be polled at once.
            _pollEnded = std::chrono::steady_clock::now();
        } else {
            VESK_LOG_INFO("onPropertyUpdateTimeOut: within half a period of the last poll, not polled");
        }
        break;
    case TimerRefreshToken:
        refreshToken();
        break;
    case TimerMonitorStatus:
        monitorDevivceStatus();
        break;
    case TimerPrimaryEndpoint:
        connectToPrimaryEndpont();
        break;
    case TimerGetConfigs:
        getConfigs();
        break;
    case TimerEmailRetry:
        retry(TimerEmailRetry, _emailMessage, _emailRetryCount, &VeskHttpClient::sendEmail);
        break;
    case TimerSmsRetry:
        retry(TimerSmsRetry, _smsMessage, _smsRetryCount, &VeskHttpClient::sendSMS);
        break;
    default:
        break;
    }
    return 1;
}

// A call holds the dispatch thread for up to its 60-s time-out, and the
// login-status timer (6 s by default) keeps falling due meanwhile: each
// expiry is delivered after it. Those come right after the poll that held
// them; polling on each would make a run of polls, and a cloud that does not
// answer would leave an ever longer queue behind it. The timer keeps its own
// beat (armed again only when its period changes), so one handled late
// brings the next one early: half a period after the last poll ended is the
// bound. Central timers and this clock run at the hub's one time scale.
bool VeskHttpClient::pollIsDue() const
{
    // No poll has been made yet, so the first expiry is due whatever the period.
    if (!_pollEnded)
        return true;
    // With a period of 6000 ms the spacing is 3000 ms. If a poll runs from second 6 to second 20,
    // the expiries of seconds 12 and 18 are skipped on delivery, and the one of second 24 is
    // polled, 4 s after the end.
    const std::chrono::milliseconds spacing(VeskEnvironment::scaledMillis(_pollingNodePeriod / 2));
    return std::chrono::steady_clock::now() - *_pollEnded >= spacing;
}

// Looks at local state only and sends nothing. The token counts as present when it is stored, so
// one that the cloud no longer accepts is noticed only through the unauthorized flag, which
// isLoginOnZPC sets.
bool VeskHttpClient::verifyAcessToken()
{
    Configuration* session = Configuration::getInstance();
    if (!_isOnline) {
        VESK_LOG_INFO("verifyAcessToken: No internet");
        return false;
    }
    if (!session->_isRegistered) {
        VESK_LOG_INFO("verifyAcessToken::The device didn't register");
        return false;
    }
    if (!_validateToken) {
        VESK_LOG_INFO("verifyAcessToken::_validateToken");
        return false;
    }
    if (session->_isUnauthorized) {
        VESK_LOG_INFO("verifyAcessToken::Unauthorized");
        return false;
    }
    return true;
}

// Item 1 is the access token that WebApiTokenHandler stores. The flag is a copy taken at this
// moment, so it has to be read again after the item changes, or the gate works with the old
// answer.
void VeskHttpClient::readValidateToken()
{
    std::string key;
    std::string value;
    getPrivateSettingInfoStore()->getPrivateItem(1, key, value);
    _validateToken = !key.empty() && !value.empty();
}

// Uses the periods as they stand in the members, so callers load them from the store first.
void VeskHttpClient::startSessionTimers(int monitorPeriod)
{
    TimerInfoStore* timers = getTimerInfoStore();
    timers->startInterval(TimerPollNode, _pollingNodePeriod);
    timers->startInterval(TimerMonitorStatus, monitorPeriod);
    timers->startInterval(TimerPrimaryEndpoint, _pollingPrimary);
}

// Goes through account, token, node id and registration in that order, as a later step needs what
// an earlier one stored. A device that is already registered also gives -1, so that result does
// not always mean a failed request.
int VeskHttpClient::registerDeviceToZPC()
{
    Configuration* session = Configuration::getInstance();
    if (!_isOnline) {
        VESK_LOG_INFO("registerDeviceToZPC: No internet");
        return -1;
    }
    if (session->_isRegistered) {
        VESK_LOG_INFO("registerDeviceToZPC: the device already registered on ZPC");
        return -1;
    }
    std::string email;
    std::string password;
    getUserInfoStore()->getUser(email, password);
    if (email.empty() || password.empty()) {
        VESK_LOG_INFO("Email or password are empty");
        return -1;
    }
    // The result is not looked at: what counts is whether a token is in the store afterwards,
    // which the check of authorization below decides.
    getWebApiToken();
    std::string key;
    std::string authorization;
    getPrivateSettingInfoStore()->getPrivateItem(1, key, authorization);
    VESK_LOG_INFO("registerDeviceToZPC::authorization=[%s]", SecretMask::text(authorization).c_str());
    if (authorization.empty()) {
        VESK_LOG_INFO("registerDeviceToZPC::authorization is empty");
        return -1;
    }
    int nodeResult = NodeIdHandler(this).execute();
    VESK_LOG_INFO("NodeIdHandler ret: %d", nodeResult);
    int result = RegisterDeviceHandler(this).execute();

    bool registered = false;
    // The stored state, not the handler's result, decides whether the session starts.
    getSystemInfoStore()->isDeviceRegistered(registered);
    session->_isRegistered = registered;
    if (registered) {
        // Has to precede getConfigs, whose gate refuses while _validateToken or _isRegistered is
        // still false.
        readValidateToken();
        getConfigs();
        getRestfulInfoStore()->getPollingNodePeriod219(_pollingNodePeriod);
        startSessionTimers(30000);
        startTimerToRefreshToken();
    }
    return result;
}

// Rebuilds the session from stored values without any request to the cloud.
int VeskHttpClient::restoreSession()
{
    Configuration* session = Configuration::getInstance();
    RestfulInfoStore* store = getRestfulInfoStore();
    store->getConfigId(_configId);
    readValidateToken();
    bool registered = false;
    getSystemInfoStore()->isDeviceRegistered(registered);
    session->_isRegistered = registered;
    // Both copies of the configuration id start equal, so a poll reloads the configuration only
    // once the session's copy has changed.
    session->setConfigId(_configId);
    store->getPollingNodePeriod219(_pollingNodePeriod);
    store->getPollingPrimay(_pollingPrimary);
    if (registered)
        startSessionTimers(60000);
    // Armed even for an unregistered device; until it registers, refreshToken stops at the gate on
    // each expiry.
    startTimerToRefreshToken();
    return 0;
}

// Aims at a refresh five minutes before the token ends, but never at a period below 1600000 ms. A
// lifetime of 3600000 gives 3300000, the same as an empty text; 1800000 would give 1500000 and is
// raised to 1600000.
int VeskHttpClient::refreshPeriodFor(const std::string& lifetime)
{
    if (lifetime.empty())
        return 3300000;
    int value = RestfulReply::toInt(lifetime, 0);
    if (value <= 0)
        return 1600000;
    long period = static_cast<long>(value) - 300000;
    return period < 1600000 ? 1600000 : static_cast<int>(period);
}

// Despite its name, _expireInMinutesToken holds milliseconds. It starts at 0, which
// refreshPeriodFor never returns, so the first call arms the timer; later calls with an unchanged
// period leave its beat undisturbed.
int VeskHttpClient::startTimerToRefreshToken()
{
    std::string key;
    std::string lifetime;
    getPrivateSettingInfoStore()->getPrivateItem(3, key, lifetime);
    int period = refreshPeriodFor(lifetime);
    if (period != _expireInMinutesToken) {
        _expireInMinutesToken = period;
        VESK_LOG_INFO("startTimerToRefreshToken: expireInMinutesToken=[%d]", period);
        getTimerInfoStore()->startInterval(TimerRefreshToken, period);
    }
    return 0;
}

// Asks only for a connection and not for the whole gate, because this is the call that obtains the
// token the gate requires.
int VeskHttpClient::getWebApiToken()
{
    if (!_isOnline) {
        VESK_LOG_INFO("getWebApiToken: No internet");
        return -1;
    }
    setPriorityMessage(getAppId(), 2, "TextId_Rest_0018");
    return WebApiTokenHandler(this).execute();
}

int VeskHttpClient::refreshToken()
{
    if (!verifyAcessToken())
        return -1;
    return RefreshWebApiTokenHandler(this).execute();
}

int VeskHttpClient::getConfigs()
{
    if (!verifyAcessToken())
        return -1;
    return ConfigDeviceHandler(this).execute();
}

// Polls the login status, then adapts the poll period and the configuration to what the stores
// hold afterwards.
int VeskHttpClient::isLoginOnZPC()
{
    if (!verifyAcessToken())
        return -1;
    Configuration* session = Configuration::getInstance();
    LoginHandler handler(this);
    int result = handler.execute();
    // From here on the gate refuses further polls, and monitorDevivceStatus takes over with its
    // token refresh.
    if (handler.getHttpStatus() == 401) {
        session->_isUnauthorized = true;
        return -1;
    }
    RestfulInfoStore* store = getRestfulInfoStore();
    TimerInfoStore* timers = getTimerInfoStore();
    int alwaysConnect = 0;
    int deviceStatus = 0;
    store->getAlwaysConnect(alwaysConnect);
    getSystemInfoStore()->getDeviceStatus(deviceStatus);

    int period = 0;
    if (alwaysConnect == 1 && session->_isUserLoggedIn) {
        store->getMixPollingNodePeriod(period);
        if (period != _pollingNodePeriod) {
            _pollingNodePeriod = period;
            timers->startInterval(TimerPollNode, period);
            store->setPollingNodePeriod219(period);
        }
    } else if (alwaysConnect == 1) {
        // Unlike the other two cases, this one does not write the period back to the value that
        // restoreSession reads.
        store->getPollingNodePeriodScaled(period);
        if (period != _pollingNodePeriod) {
            _pollingNodePeriod = period;
            timers->startInterval(TimerPollNode, period);
        }
    } else {
        store->getPollingNodePeriod213(period);
        VESK_LOG_INFO("isLoginOnZPC:: pollingNodePeriod=[%d] and def==[%d] ", _pollingNodePeriod, period);
        if (period != _pollingNodePeriod) {
            _pollingNodePeriod = period;
            timers->startInterval(TimerPollNode, period);
            store->setPollingNodePeriod219(period);
        }
    }
    VESK_LOG_INFO("isLoginOnZPC: CurretPollingNodePeriod=[%d] and alwaysconnect=[%d]", _pollingNodePeriod,
        alwaysConnect);

    // Reading the id back from the store ends the difference once the new one is stored there. If
    // the store still holds the old id, the next successful poll tries again.
    if (session->getConfigId() != _configId) {
        getConfigs();
        store->getConfigId(_configId);
    }
    // Comes last so that its period replaces the one armed by the cases above.
    if (deviceStatus == 2) {
        VESK_LOG_INFO("isLoginOnZPC: deviceStatus =[%d] ", deviceStatus);
        store->getPollingNodePeriod(period);
        timers->startInterval(TimerPollNode, period);
        store->setPollingNodePeriod219(period);
    }
    return result;
}

// Acts only on a registered device whose token was refused. It calls the refresh handler directly,
// since refreshToken would stop at the gate because of that very refusal.
int VeskHttpClient::monitorDevivceStatus()
{
    VESK_LOG_INFO("monitorDevivceStatus ");
    Configuration* session = Configuration::getInstance();
    if (!_isOnline || !session->_isRegistered || !session->_isUnauthorized)
        return 0;
    VESK_LOG_INFO("monitorDevivceStatus Unauthorized");
    RefreshWebApiTokenHandler(this).execute();
    // One failed refresh is tolerated; from the second on, the registration is treated as deleted.
    if (session->_refreshFailures > 1) {
        VESK_LOG_INFO("monitorDevivceStatus delete info");
        deviceDeletedNotice();
    }
    return 0;
}

// Copies each stored address into use only when it is set, so an empty one leaves the current
// address in place.
int VeskHttpClient::connectToPrimaryEndpont()
{
    VESK_LOG_INFO("connectToPrimaryEndpont ");
    RestfulInfoStore* store = getRestfulInfoStore();
    std::string url;
    store->getEndpoint2(url);
    if (!url.empty())
        store->setEndpoint(url);
    // Without this, a read that left the text untouched would pass the first address off as the
    // second.
    url.clear();
    store->getQuorEndpointUrl02(url);
    if (!url.empty()) {
        store->setQuorEndpointUrl01(url);
        Configuration::getInstance()->_stateUrl = 1;
    }
    return 0;
}

// Brings the local state in line with a registration that is gone, after an unregistration or
// repeated refresh failures. The timers are not cancelled; their requests stop at the checks of
// _isRegistered.
int VeskHttpClient::deviceDeletedNotice()
{
    signalTransportStopped();
    signalRESTfulDeviceDeleted();
    Configuration::getInstance()->_isRegistered = false;
    getSystemInfoStore()->setDeviceRegister(false);
    setItem(217, "ConfigId", "");
    getUserInfoStore()->setDisplayName("");
    // The access token of a deleted registration is of no further use.
    getPrivateSettingInfoStore()->clearPrivateItem(1);
    _validateToken = false;
    std::string text
        = std::string("The device was deleted on the Quorplatform: ") + VeskHttpBase::kPlatformAddress;
    getTextIdBase64("TextId_notify_006", text);
    getNotificationInfoStore()->pushNotification(text, true);
    return 0;
}

int VeskHttpClient::unregisterDeviceToZPC()
{
    VESK_LOG_INFO("unregisterDeviceToZPC");
    if (!verifyAcessToken())
        return -1;
    VESK_LOG_INFO("unregisterDeviceToZPC:: start");
    UnregisterDeviceHandler handler(this);
    int result = handler.execute();
    // Both the handler's result and the HTTP status must report success. Otherwise the local
    // registration stays, and the request can be made again.
    if (result == 0 && handler.getHttpStatus() == 200)
        deviceDeletedNotice();
    VESK_LOG_INFO("unregisterDeviceToZPC:: Done");
    return result;
}

// The result steers request() and retry(): 0 ends the matter, kDailyMaximum drops the message, and
// anything else leads to another try.
int VeskHttpClient::sendEmail(const std::string& message)
{
    if (!verifyAcessToken())
        return -1;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    // A message held back here is retried after 180 s, well past the 60 s limit unless another one
    // went out meanwhile.
    if (social->isEmailTooSoon(rateLimitSeconds()) != 0) {
        VESK_LOG_INFO("sendEmail::hasEmailRateLimiting");
        return -1;
    }
    int maxEmail = 0;
    int sentToday = 0;
    social->getMaxEmail(maxEmail);
    social->getEmailCount(sentToday);
    VESK_LOG_INFO("maxEmai=[%d] and totalEmailDay=[%d]", maxEmail, sentToday);
    // With a maximum of 10, the tenth message still goes out, as 9 were counted before it, and the
    // eleventh is dropped. A maximum of 0 blocks all sending.
    if (sentToday >= maxEmail) {
        VESK_LOG_INFO("Dont't allowing sending email");
        return kDailyMaximum;
    }
    EmailHandler handler(this);
    handler.setMessage(message);
    return handler.execute();
}

// Applies the same checks in the same order as sendEmail, but with limits and counts of its own,
// so e-mail does not use up the SMS allowance.
int VeskHttpClient::sendSMS(const std::string& message)
{
    if (!verifyAcessToken())
        return -1;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    if (social->isSMSTooSoon(rateLimitSeconds()) != 0) {
        VESK_LOG_INFO("sendSMS::hasSMSRateLimiting");
        return -1;
    }
    int maxSms = 0;
    int sentToday = 0;
    social->getMaxSMS(maxSms);
    social->getSMSCount(sentToday);
    if (sentToday >= maxSms)
        return kDailyMaximum;
    SMSHandler handler(this);
    handler.setMessage(message);
    return handler.execute();
}

// Calls the methods directly, so a test message that fails is neither kept nor retried.
int VeskHttpClient::testSend(int choice)
{
    switch (choice) {
    case 1:
        return registerDeviceToZPC();
    case 2:
        return unregisterDeviceToZPC();
    case 3:
        return isLoginOnZPC();
    case 4:
        return getConfigs();
    case 5:
        return getWebApiToken();
    case 6:
        return refreshToken();
    case 7:
        if (!verifyAcessToken())
            return -1;
        return UserInfoHandler(this).execute();
    case 8:
        return sendEmail("Test Email");
    case 9:
        return sendSMS("Test SMS");
    case 10:
        return onPropertyUpdateRESTfulProcessStarted(205);
    case 11:
        return onPropertyUpdateRESTfulProcessStopped(204);
    default: {
        // An unknown choice, including the -1 for unreadable input, takes one more number from the
        // input and drops it. The stream is cleared after a failure because otherwise later reads
        // would fail at once.
        int discarded = 0;
        std::cin >> discarded;
        if (!std::cin)
            std::cin.clear();
        return 0;
    }
    }
}
