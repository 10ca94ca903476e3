// veskSocialMedia's object: construction, the callbacks with the timer
// table, and the client of the bridge service (request, endpoints, bearer
// token, hardware blob).
#include "socialmedia/TelegramUpdater.h"

#include "central/GpioInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/DaemonMain.h"
#include "common/GeneralUtils.h"
#include "common/INIParser.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "records/JsonReturnCode.h"
#include "socialmedia/BridgeHttpClient.h"

#include <algorithm>
#include <cstdlib>

// Shared by all objects of the class. It counts refusals by the service in getBearerToken(), which
// sets it back to 0 once a new token is stored.
int TelegramUpdater::_bearerFailCount = 0;

namespace {

const char* const kSettingsFile = "/opt/vesk/config/veskSocialMedia.ini";
// Defaults of the hardware blob's cipher; the settings file may give others.
const char* const kDefaultBlobKey = "VeskHubBlobKey16";
const char* const kDefaultBlobIv = "VeskHubBlobIv016";
const size_t kLogCut = 512;

} // namespace

// The limit counts bytes of the raw text, before escaping: 512 bytes go through whole, while of
// 513 the first 512 are escaped and followed by dots. The escaped result can therefore be longer
// than the limit.
std::string TelegramUpdater::forLog(const std::string& text)
{
    if (text.size() <= kLogCut)
        return LogText::escape(text);
    return LogText::escape(std::string_view(text).substr(0, kLogCut)) + "...";
}

TelegramUpdater::TelegramUpdater()
{
    enableSignals();
    enableMapMessages();
    // Without a connection none of the set-up below runs. The lock has to be released on this way
    // out too, or whoever waits for it would stay blocked.
    if (connect() != 1) {
        _setupLock.unlock();
        return;
    }
    DbusManagerClient::setInstance(this);
    registerWatchDog();
    // The map message window counts from here, so a map message in the first 30 s (scaled) after
    // construction starts no poll.
    _lastMapPollTime = std::chrono::steady_clock::now();

    TimerInfoStore* timers = getTimerInfoStore();
    // Set-up begins with these timers unarmed; startTimers() arms its timers when the network is
    // reported up.
    timers->cancelInterval(TIMER_ID_INTERVAL_BEARER_TOKEN);
    timers->cancelInterval(TIMER_ID_INTERVAL_POLLING);
    timers->cancelTimeout(TIMER_ID_TIMEOUT_USER_TOKENS);
    timers->cancelTimeout(TIMER_ID_INTERVAL_PRIMARY_ENDPOINT);
    timers->cancelTimeout(TIMER_ID_INTERVAL_SENSORS_CACHE);

    getRestfulInfoStore()->getPollingPrimay(_pollingPrimaryPeriod);
    getRestfulInfoStore()->getPollingNodePeriod(_pollingNodePeriodBlocked);

    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    // The current URL is tried first because countFailure() saves each switch there, so a
    // restarted daemon goes on with the endpoint it last used. If both URLs are empty,
    // construction still completes: request() then counts every failed send, and the fifth loads
    // another URL.
    social->getTelegramCurUrl(_host);
    if (_host.empty()) {
        social->getTelegramUrl(_host);
        social->setTelegramCurUrl(_host);
        if (_host.empty())
            VESK_LOG_ERROR("TelegramUpdater host [%s]\n", _host.c_str());
    }
    VESK_LOG_INFO("Set host [%s]\n", forLog(_host).c_str());
    social->setPendingTelegramTokenList({});

    std::string key;
    std::string value;
    // With this item empty, the 30 s default is written to the store before the interval is read
    // back just below, so the member and the store agree.
    getItem(511, key, value);
    if (value.empty())
        social->setTelegraPollingInterval(30000);
    social->getTelegraPollingInterval(_pollingInterval);
    social->getTelegramConfigId(_configId);
    int status = 0;
    getSystemInfoStore()->getDeviceStatus(status);
    std::string token;
    social->getTelegramToken(token);
    // A stored token is taken as valid until the service says otherwise: getBearerToken() lowers
    // the flag on return codes 5 and 6, and dropBearerToken() does so together with emptying the
    // store.
    _bearerTokenValid = !token.empty();
    _privateIpv4.clear();
    _md5Wifi.clear();
    readBlobSettings();
    _setupLock.unlock();
}

TelegramUpdater::~TelegramUpdater()
{
    DbusManagerClient::clearInstance(this);
    // Waits for a callback in progress (a request in flight ends at once
    // once the daemon stops); later ones do nothing.
    std::lock_guard<std::recursive_mutex> wait(_callbackMutex);
    _closing = true;
}

// The defaults go in first, so a settings file that cannot be read, or one without these entries,
// leaves a usable pair. AES-128 takes a 16-byte key and a 16-byte iv. The two are replaced
// together or not at all: a 16-character key beside a 15-character iv changes neither.
void TelegramUpdater::readBlobSettings()
{
    _blobKey = kDefaultBlobKey;
    _blobIv = kDefaultBlobIv;
    INIParser settings(VeskEnvironment::path(kSettingsFile));
    if (settings.ParseError() != 0)
        return;
    std::string key = settings.Get("HBLOB", "AES_KEY", _blobKey);
    std::string iv = settings.Get("HBLOB", "AES_IV", _blobIv);
    if (key.size() == 16 && iv.size() == 16) {
        _blobKey = key;
        _blobIv = iv;
    } else {
        VESK_LOG_ERROR("The hardware blob's key and iv need 16 characters each; the defaults stay\n");
    }
}

// Without the central service the program cannot work: a failure status
// makes systemd start it again.
void TelegramUpdater::onServiceNotReady()
{
    VESK_LOG_ERROR("onServiceNotReady\n");
    std::exit(EXIT_FAILURE);
}

void TelegramUpdater::onServiceError()
{
    VESK_LOG_ERROR("onServiceError\n");
    endAfterServiceError();
}

// ---- network up and down -------------------------------------------------

int TelegramUpdater::onPropertyUpdateRESTfulProcessStopped(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    // The monitor and pending notification timers keep running while the network is down. A
    // monitor expiry then sends no token request, because getBearerToken() returns at once while
    // _restfulStarted is false.
    if (_restfulStarted) {
        getTimerInfoStore()->cancelTimeout(TIMER_ID_TIMEOUT_USER_TOKENS);
        getTimerInfoStore()->cancelInterval(TIMER_ID_INTERVAL_BEARER_TOKEN);
        getTimerInfoStore()->cancelInterval(TIMER_ID_INTERVAL_POLLING);
    }
    _restfulStarted = false;
    return 0;
}

int TelegramUpdater::onPropertyUpdateRESTfulProcessStarted(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    VESK_LOG_INFO("onPropertyUpdateRESTfulProcessStarted()\n");
    // A repeated start signal must not arm the timers again, since that would restart their
    // periods; the flag goes back to false only when the stop signal comes.
    if (!_restfulStarted)
        startTimers();
    // The fingerprint and the address are read once and then kept over later stops and starts. If
    // the fingerprint came back empty, the next start signal reads both again.
    if (_md5Wifi.empty()) {
        _md5Wifi = getNetWorkInfoStore()->getNetworkFingerprint();
        getNetWorkInfoStore()->getPrivateIp4(_privateIpv4);
    }
    _restfulStarted = true;
    if (!_tokenQueue.empty())
        handleTokenQueue();
    return 0;
}

void TelegramUpdater::startTimers()
{
    TimerInfoStore* timers = getTimerInfoStore();
    timers->startInterval(TIMER_ID_INTERVAL_BEARER_TOKEN, 3600000);
    startPollTimer(30000);
    timers->startInterval(TIMER_ID_INTERVAL_MONITOR, 30000);
    timers->startInterval(TIMER_ID_INTERVAL_PRIMARY_ENDPOINT, _pollingPrimaryPeriod);
    timers->startInterval(TIMER_ID_INTERVAL_SENSORS_CACHE, 240000);
    timers->startInterval(TIMER_ID_INTERVAL_PENDING_NOTIFICATION, 120000);
    // The period is read again here because the store may have changed since construction. The
    // first attempts are made at once instead of after a full period.
    if (_blocked) {
        getRestfulInfoStore()->getPollingNodePeriod(_pollingNodePeriodBlocked);
        timers->startInterval(TIMER_ID_INTERVAL_DEVICE_BLOCKED, _pollingNodePeriodBlocked);
        VESK_LOG_INFO(
            "TIMER_ID_INTERVAL_DEVICE_BLOCKED _pollingNodePeriodBlocked=%d\n", _pollingNodePeriodBlocked);
        blockedDeviceAttempts();
    }
}

// Makes up to 11 tries in a row on the calling thread, so other callbacks wait meanwhile. Each
// token request that is sent first sleeps a second in request(), which makes a full run last 11 s
// or more before scaling. The authentication code is read anew in each round, since
// getBearerToken() may have cleared it. The daemon's stop ends the loop before its next round.
void TelegramUpdater::blockedDeviceAttempts()
{
    for (int attempt = 0; attempt < 11 && DaemonMain::isRunning(); ++attempt) {
        getBearerToken();
        std::string authen;
        getSocialMediaInfoStore()->getTelegramAuthen(authen);
        if (!authen.empty() && _blocked && getConfigures(true) == 0)
            break;
    }
}

// ---- polls -------------------------------------------------------------

int TelegramUpdater::onPropertyEnabledSensorChanged(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    forcedPoll();
    return 0;
}

int TelegramUpdater::onPropertyUpdateBlocklyEnabled(int signalId)
{
    return onPropertyEnabledSensorChanged(signalId);
}

int TelegramUpdater::onPropertyUpdateASEnabled(int signalId)
{
    return onPropertyEnabledSensorChanged(signalId);
}

// The start is noted before the timer is armed. In the other order a new expiry could come just
// under one period after the noted start, and pollIsDue() would drop it. The adaptive interval and
// the idle count are left alone.
void TelegramUpdater::forcedPoll()
{
    _pollStarted = std::chrono::steady_clock::now();
    startPollTimer(_pollingInterval + 3);
    updateInteractive(true);
    _lastButtons.clear();
}

// Polls faster while there is something to do. A result above 0 sets the interval to 5 s; 0 or a
// negative result counts as idle, and the 31st idle poll in a row, some 155 s later at that pace,
// returns to the stored interval. A stored 30000 is used as it is, while a stored 2000 is raised
// to 5000.
void TelegramUpdater::adaptivePoll()
{
    _pollStarted = std::chrono::steady_clock::now();
    if (updateInteractive(false) > 0) {
        _pollingInterval = 5000;
        _idlePollCount = 0;
    } else if (++_idlePollCount > 30) {
        _idlePollCount = 0;
        getSocialMediaInfoStore()->getTelegraPollingInterval(_pollingInterval);
        _pollingInterval = std::max(_pollingInterval, 5000);
    }
    startPollTimer(_pollingInterval);
}

// Every start of the poll timer has to go through here: pollIsDue() measures against the period
// last armed, which can differ from _pollingInterval, as with the 30000 that startTimers() passes.
void TelegramUpdater::startPollTimer(int period)
{
    _pollTimerPeriod = period;
    getTimerInfoStore()->startInterval(TIMER_ID_INTERVAL_POLLING, period);
}

// A request holds the dispatch thread for up to its time-out; expiries of
// the poll timer that fall due meanwhile wait and are each delivered after
// it. One that comes sooner than the timer's period after the last poll
// started fell due before that poll was over: polling on it would make the
// polls after a long request follow one another at once. The timer as last
// armed (after that start) fires no sooner; central timers and this clock
// run at the hub's one time scale.
bool TelegramUpdater::pollIsDue() const
{
    // Before the first poll there is no start to measure from, so the first expiry counts. Example
    // with a 5 s period: a poll starts at 0 s and lasts 12 s, so the expiries of 5 s and 10 s are
    // delivered after it. The first is 12 s from the start and polls again at 12 s; the second,
    // handled at 13 s, is only 1 s from that start and is dropped.
    if (!_pollStarted)
        return true;
    const std::chrono::milliseconds period(VeskEnvironment::scaledMillis(_pollTimerPeriod));
    return std::chrono::steady_clock::now() - *_pollStarted >= period;
}

int TelegramUpdater::onPropertyUpdateMapMessageSignal(
    int /*appId*/, int /*type*/, std::map<std::string, std::string> /*data*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    // At most one poll in 30 s: a wait of the program's own, scaled like its
    // sleeps and counted on the monotonic clock.
    const auto now = std::chrono::steady_clock::now();
    // A message inside the window is dropped, not put off, and does not lengthen the window: after
    // a poll at 0 s, one at 29 s does nothing and one at 31 s polls.
    if (now - _lastMapPollTime < std::chrono::milliseconds(VeskEnvironment::scaledMillis(30000)))
        return 0;
    _lastMapPollTime = now;
    _pollStarted = std::chrono::steady_clock::now();
    startPollTimer(_pollingInterval + 3);
    updateInteractive(false);
    return 0;
}

int TelegramUpdater::onPropertyUpdateLocationChanged(int /*signalId*/)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    getLocalizationInfoStore()->getGps(_gps);
    return 0;
}

int TelegramUpdater::onPropertyUpdateTimeOut(int appId, int timerId)
{
    CallbackGuard guard(*this);
    if (!guard)
        return 0;
    if (appId != kAppId)
        return 0;
    switch (timerId) {
    case TIMER_ID_INTERVAL_BEARER_TOKEN:
        getBearerToken();
        break;
    case TIMER_ID_INTERVAL_POLLING:
        if (pollIsDue())
            adaptivePoll();
        else
            VESK_LOG_INFO("TIMER_ID_INTERVAL_POLLING: within a period of the last poll, not polled\n");
        break;
    case TIMER_ID_INTERVAL_DEVICE_BLOCKED:
        VESK_LOG_INFO("TIMER_ID_INTERVAL_DEVICE_BLOCKED\n");
        blockedDeviceAttempts();
        break;
    case TIMER_ID_INTERVAL_MONITOR: {
        VESK_LOG_INFO("TIMER_ID_INTERVAL_MONITOR\n");
        // Fetches a missing token without waiting for the hourly timer. After clearRegistration()
        // has emptied the authentication code this stays quiet until a new code is stored.
        std::string authen;
        getSocialMediaInfoStore()->getTelegramAuthen(authen);
        if (!_bearerTokenValid && !authen.empty())
            getBearerToken();
        break;
    }
    case TIMER_ID_INTERVAL_PRIMARY_ENDPOINT:
        switchToPrimaryEndpont();
        break;
    case TIMER_ID_INTERVAL_SENSORS_CACHE:
        _lastSensors.clear();
        break;
    case TIMER_ID_INTERVAL_PENDING_NOTIFICATION:
        sendQueuedNotification();
        break;
    case TIMER_ID_TIMEOUT_REGISTERED:
        getBearerToken();
        getAssociatedUserTokens();
        getConfigures(false);
        break;
    case TIMER_ID_TIMEOUT_USER_TOKENS:
        getAssociatedUserTokens();
        getConfigures(false);
        break;
    case TIMER_ID_TIMEOUT_TOKEN_QUEUE:
        // This handler makes a CallbackGuard of its own inside the one held here, so the guard has
        // to allow nesting on one thread. It starts the timers if they are not running and then
        // works through _tokenQueue.
        onPropertyUpdateRESTfulProcessStarted(205);
        break;
    default:
        break;
    }
    return 0;
}

// ---- service client ----------------------------------------------------

int TelegramUpdater::request(const std::string& method, const std::string& path, std::string& body,
    const std::map<std::string, std::string>& headers, std::string& reply)
{
    // Held through the pause and the whole exchange, so requests from several threads go out one
    // after another. The result is 0 for status 200, -1 when no whole reply came and -2 for any
    // other status; reply is written only in the first case, so callers must check the result
    // before reading it.
    std::lock_guard<std::mutex> lock(_mutexRequest);
    // Requests start at least a second apart.
    DaemonMain::sleepMillis(1000);
    // body is the caller's own string, so an empty one holds the two braces after the call.
    if (method == "POST" && body.empty())
        body = "{}";
    BridgeHttpClient::Exchange exchange;
    exchange.method = method;
    getRestfulInfoStore()->splitUrl(_host, path, exchange.base, exchange.path);
    exchange.body = body;
    exchange.headers = headers;
    exchange.timeoutMillis = VeskEnvironment::scaledMillis(60000);
    int status = 0;
    std::string text;
    std::string error;
    if (!BridgeHttpClient::send(exchange, status, text, error)) {
        VESK_LOG_ERROR("HTTP %s error [%s]\n", method.c_str(), forLog(error).c_str());
        setPriorityMessage(kAppId, 1, "TextId_bot_0003");
        // Without an endpoint URL no request can ever reach the service:
        // count it as a failed one, so that the failover loads the next URL.
        if (_host.empty())
            countFailure();
        return -1;
    }
    if (status == 200) {
        reply = text;
        // Any 200 ends the row of failures, whatever return code its body carries: four failures,
        // a success and four more failures cause no switch.
        _failCount = 0;
        return 0;
    }
    countFailure();
    VESK_LOG_ERROR(
        "HTTP host=[%s], uri=[%s] & status_code=%d\n", forLog(_host).c_str(), path.c_str(), status);
    if (status == 401) {
        setPriorityMessage(kAppId, 1, "TextId_http_code_401");
    } else if (status == 404) {
        setPriorityMessage(kAppId, 1, "TextId_http_code_404");
    } else if (status >= 500) {
        setPriorityMessage(kAppId, 1, "TextId_http_server_001");
        // Sets the count past the limit, so the next counted failure gives 6 and switches the
        // endpoint at once instead of after five.
        if (status == 503)
            _failCount = 5;
    }
    return -2;
}

// One more failed request; the fifth in a row loads the next endpoint URL
// (an empty one leaves the current URL but is passed over).
void TelegramUpdater::countFailure()
{
    if (++_failCount <= 4)
        return;
    _failCount = 0;
    std::string url;
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    // _endpointType tells which URL to load next, not which one is in use. Starting from 0, three
    // switches load getTelegramUrl(), getTelegramUrl01() and getTelegramUrl02() in turn and end at
    // 0 again. It moves on even when the loaded URL is empty, so one missing entry cannot hold up
    // the rotation.
    switch (_endpointType) {
    case 0:
        social->getTelegramUrl(url);
        _endpointType = 1;
        break;
    case 1:
        social->getTelegramUrl01(url);
        _endpointType = 2;
        break;
    default:
        social->getTelegramUrl02(url);
        _endpointType = 0;
        break;
    }
    if (!url.empty()) {
        _host = url;
        social->setTelegramCurUrl(_host);
    }
    VESK_LOG_ERROR(
        " swtich new endpint _endpointType=[%d] & _host= [%s]\n", _endpointType, forLog(_host).c_str());
}

void TelegramUpdater::switchToPrimaryEndpont()
{
    VESK_LOG_INFO("TelegramUpdater::switchToPrimaryEndpont\n");
    std::string url;
    getSocialMediaInfoStore()->getTelegramUrl01(url);
    // With no URL stored, both the current endpoint and its place in the rotation stay as they
    // are.
    if (url.empty())
        return;
    _host = url;
    getSocialMediaInfoStore()->setTelegramCurUrl(_host);
    _endpointType = 1;
}

// Trades the stored authentication code for a new bearer token. A result of 0 means either that a
// token was stored or that the network is down and nothing was tried, so it does not prove that a
// token exists.
int TelegramUpdater::getBearerToken()
{
    VESK_LOG_INFO("TelegramUpdater::getBearerToken\n");
    if (!_restfulStarted)
        return 0;
    std::string hardwareId;
    getSystemInfoStore()->getHardwareId(hardwareId);
    std::string authen;
    getSocialMediaInfoStore()->getTelegramAuthen(authen);
    std::string timeToken;
    std::string divisor;
    // The header named authenticationCode carries the token made from the code, not the code
    // itself. The divisor that comes out of the same call has to travel with it.
    getRestfulInfoStore()->makeTimeToken(authen, "SHA-256", timeToken, divisor);
    std::map<std::string, std::string> headers
        = { { "deviceID", hardwareId }, { "authenticationCode", timeToken }, { "cipherType", "SHA-256" },
              { "syncUnixTimeDivisor", divisor } };
    std::string body = "{}";
    std::string reply;
    if (request("POST", "/device/getBearerToken", body, headers, reply) != 0) {
        VESK_LOG_INFO("getBearerToken: Can't connect to Resource\n");
        return -1;
    }
    VESK_LOG_INFO("getBearerToken: resp=[%s]\n", replyForLog(reply).c_str());
    JsonReturnCode code;
    if (code.parse(reply) != 0) {
        VESK_LOG_INFO("getBearerToken: Can't Parse Json\n");
        return -1;
    }
    if (code.getReturnCode() == 1) {
        const std::string token = code.getReturnCodeName();
        VESK_LOG_INFO("getBearerToken::newToken=[%s]\n", masked(token).c_str());
        // encryptTokenHex() needs at least 32 bytes, and BridgeHttpClient refuses header values
        // with control characters. A token that fails either test is turned away before it can
        // replace the stored one.
        if (token.size() < 32 || refusedForHeader("POST", token))
            return -1;
        // The flag is raised only after the store has accepted the token; if storing fails, the
        // flag and the refusal count stay as they were.
        if (getSocialMediaInfoStore()->setTelegramToken(token) != 0) {
            VESK_LOG_ERROR("getBearerToken: the token was not stored\n");
            return -1;
        }
        _bearerTokenValid = true;
        _bearerFailCount = 0;
        return 0;
    }
    // Only these two return codes count as refusals; a failed request or an unreadable reply has
    // already returned above. The third refusal since the last stored token clears the
    // registration, so a lost connection alone never does.
    if (code.getReturnCode() == 5 || code.getReturnCode() == 6) {
        _bearerTokenValid = false;
        if (++_bearerFailCount > 2)
            clearRegistration();
    }
    return -1;
}

// Emptying the authentication code also stops the monitor timer's token requests, and
// blockedDeviceAttempts() no longer calls getConfigures() until a new code is stored.
void TelegramUpdater::clearRegistration()
{
    SocialMediaInfoStore* social = getSocialMediaInfoStore();
    social->setTelegramAuthen("");
    social->setTelegramToken("");
    social->setTelegramConfigId("");
    social->setTelegramTokenList({});
    social->setMaxTelegram(0);
    social->setMaxWeather(0);
}

// Keeps the authentication code, unlike clearRegistration(), so the next monitor expiry can fetch
// a new token. The flag and the stored token change together because the constructor derives one
// from the other.
void TelegramUpdater::dropBearerToken()
{
    _bearerTokenValid = false;
    getSocialMediaInfoStore()->setTelegramToken("");
}

// Encrypts exactly the first 32 bytes, two AES blocks, and ignores the rest: a 40-byte token gives
// the same result as its first 32 bytes. An empty string reports a shorter text or a failed
// encryption, so callers must test for it.
std::string TelegramUpdater::encryptTokenHex(const std::string& text) const
{
    if (text.size() < 32)
        return "";
    // One block more than the two that are expected, as room for output beyond 32 bytes; any
    // length other than 32 is then rejected.
    unsigned char cipher[32 + 16];
    int length = veskEncry::aesCbcEncrypt(reinterpret_cast<const unsigned char*>(text.data()), 32, _blobKey,
        veskEncry::AES_128, _blobIv, cipher, 0);
    if (length != 32)
        return "";
    return GeneralUtils::bytesToHex(cipher, 32);
}

bool TelegramUpdater::refusedForHeader(const char* call, const std::string& value)
{
    // The bytes are read as unsigned because plain char may be signed: 0xC3 would then be -61,
    // fall below 0x20 and get every non-ASCII value refused. Tab and line breaks are refused too.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) {
            VESK_LOG_ERROR("HTTP %s error [a value of the reply holds a control character]\n", call);
            setPriorityMessage(kAppId, 1, "TextId_bot_0003");
            return true;
        }
    return false;
}

std::map<std::string, std::string> TelegramUpdater::tokenHeaders(
    const std::string& hardwareId, const std::string& token)
{
    return { { "deviceID", hardwareId }, { "bearerToken", token } };
}

// ---- messages ----------------------------------------------------------

void TelegramUpdater::notice(const std::string& textId, const std::string& english)
{
    // The English text is the starting value, and it is what gets shown unless the lookup by
    // textId puts another text in its place.
    std::string text = english;
    getTextIdBase64(textId, text);
    getNotificationInfoStore()->pushNotification(text, true);
}

void TelegramUpdater::priority(const std::string& textId)
{
    setPriorityMessage(kAppId, 1, textId);
}

void TelegramUpdater::tellOwner(const std::string& textId, const std::string& english)
{
    std::string text = english;
    getTextIdBase64(textId, text);
    // One text goes out both ways, so the owner reads the same wording in the chat and in the
    // hub's notification.
    requestNotificationByTelegram(text);
    getNotificationInfoStore()->pushNotification(text, true);
}

// The mask has a fixed length, so the log shows whether a secret was there but not how long it
// was.
std::string TelegramUpdater::masked(const std::string& secret)
{
    return secret.empty() ? "" : "***";
}

std::string TelegramUpdater::replyForLog(const std::string& reply)
{
    // In a reply to a token request the returnCodeName field carries the bearer token itself, so a
    // reply that parses is rebuilt with that field masked. Text that does not parse is logged
    // escaped and cut by forLog().
    JsonReturnCode code;
    if (code.parse(reply) == 0)
        return "{\"returnCode\":" + std::to_string(code.getReturnCode()) + ",\"returnCodeName\":\""
            + masked(code.getReturnCodeName()) + "\"}";
    return forLog(reply);
}
