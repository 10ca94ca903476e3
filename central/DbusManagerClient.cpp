#include "central/DbusManagerClient.h"

#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/RegexUtils.h"
#include "common/TimeUtils.h"
#include "common/VeskEnvironment.h"
#include "common/veskEncry.h"
#include "hubbus/VeskManager.h"
#include "platform/hubbus/ManagerLimits.h"
#include "records/GuiConst.h"
#include "records/JsonMap.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace {

const char* const gBusName = "org.vesk.Manager";
const char* const gObjectPath = "/org/vesk/Manager";
const int gHeartbeatTimerId = 12345;
const int gHeartbeatMillis = 30000;

// Locks of the GLib handlers, shared by every client of the process.
std::mutex gMutexSignal;
std::mutex gMutexTimeout;
// One dispatch thread runs at a time in a process.
std::timed_mutex gMutexDispatchThread;

bool isUtf8(const std::string& text)
{
    return g_utf8_validate(text.data(), text.size(), nullptr);
}

// The service refuses longer values; they are refused here without a call.
bool tooLong(const char* operation, std::size_t length, std::size_t limit)
{
    if (length <= limit)
        return false;
    VESK_LOG_ERROR("%s: %zu bytes, above the limit of %zu.\n", operation, length, limit);
    return true;
}

bool isUtf8(const std::map<std::string, std::string>& data)
{
    for (const auto& entry : data)
        if (!isUtf8(entry.first) || !isUtf8(entry.second))
            return false;
    return true;
}

std::string takeString(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

DbusManagerClient::CallStatus takeError(GError* error, DbusManagerClient::CallError& out)
{
    out.message = error ? error->message : "";
    out.code = error ? error->code : 0;
    if (error)
        g_error_free(error);
    return DbusManagerClient::CallStatus::Failed;
}

gboolean send_signal_handler(VeskManager*, gint signalId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexSignal);
    if (DbusManagerClient* client = DbusManagerClient::getInstance())
        client->addNotificationSignal(signalId);
    return TRUE;
}

gboolean send_timeout_signal(VeskManager*, gint appId, gint timerId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexTimeout);
    DbusManagerClient* client = DbusManagerClient::getInstance();
    if (client && appId == client->getAppId())
        client->addTimeoutSignal(appId, timerId);
    return TRUE;
}

gboolean send_alarm_clock_signal(VeskManager*, gint appId, gint alarmId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexTimeout);
    DbusManagerClient* client = DbusManagerClient::getInstance();
    if (client && appId == client->getAppId()) {
        VESK_LOG_INFO("addId alarmClockSignal message appId=[%d], id=[%d]\n", appId, alarmId);
        client->addAlarmClockSignal(appId, alarmId);
    }
    return TRUE;
}

gboolean priority_message_signal_handler(VeskManager*, gint appId, gint code, const gchar* textId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexSignal);
    DbusManagerClient* client = DbusManagerClient::getInstance();
    if (client && textId)
        client->addPriorityMessageSignal(appId, code, textId);
    return TRUE;
}

gboolean map_message_signal_handler(VeskManager*, gint appId, gint type, GVariant* data, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexSignal);
    DbusManagerClient* client = DbusManagerClient::getInstance();
    if (client && data) {
        std::map<std::string, std::string> map;
        if (DbusManagerClient::parseMapVariant(data, map) == 0)
            client->addMapMessageSignal(appId, type, map);
        else
            VESK_LOG_INFO("NULL map\n");
    }
    return TRUE;
}

} // namespace

DbusManagerClient::DbusManagerClient()
{
    _pGpioInfoStore = new GpioInfoStore(this);
    _pNetWorkInfoStore = new NetWorkInfoStore(this);
    _pHttpdInfoStore = new HttpdInfoStore(this);
    _pRestfulInfoStore = new RestfulInfoStore(this);
    _pSystemInfoStore = new SystemInfoStore(this);
    _pTimerInfoStore = new TimerInfoStore(this);
    _pLocalizationInfoStore = new LocalizationInfoStore(this);
    _pPrivateSettingInfoStore = new PrivateSettingInfoStore(this);
    _pSocialMediaInfoStore = new SocialMediaInfoStore(this);
    _pUserInfoStore = new UserInfoStore(this);
    _pSensorDataInfoStore = new SensorDataInfoStore(this);
    _pNotificationInfoStore = new NotificationInfoStore(this);
}

DbusManagerClient::~DbusManagerClient()
{
    clearInstance(this);

    _isRunning = false;
    _condDispatch.notify_all();
    // A thread that already gave up is joined too: detached, it could still
    // read this client after it was freed. Only a client destroyed by its own
    // dispatch thread lets it go.
    if (_isThreadStarted && _signalThread.joinable()) {
        if (_signalThread.get_id() != std::this_thread::get_id()) {
            _signalThread.join();
        } else {
            _signalThread.detach();
            _isThreadDetached = true;
        }
    }

    timeoutSignal timeoutRecord;
    while (popTimeoutSignal(timeoutRecord)) { }
    alarmClockSignal alarmRecord;
    while (popAlarmClockSignal(alarmRecord)) { }
    notificationSignal notificationRecord;
    while (popNotificationSignal(notificationRecord)) { }
    priorityMessageSignal priorityRecord;
    while (popPriorityMessageSignal(priorityRecord)) { }
    mapMessageSignal mapRecord;
    while (popMapMessageSignal(mapRecord)) { }

    if (_pProxy) {
        if (_handlerSignal) {
            g_signal_handler_disconnect(_pProxy, _handlerSignal);
            g_signal_handler_disconnect(_pProxy, _handlerTimeout);
            g_signal_handler_disconnect(_pProxy, _handlerAlarmClock);
            _isSignalsEnabled = false;
        }
        if (_handlerPriorityMessage)
            g_signal_handler_disconnect(_pProxy, _handlerPriorityMessage);
        if (_handlerMapMessage)
            g_signal_handler_disconnect(_pProxy, _handlerMapMessage);
        g_object_unref(_pProxy);
        _pProxy = nullptr;
    }
    if (_pConnection) {
        g_object_unref(_pConnection);
        _pConnection = nullptr;
    }

    delete _pGpioInfoStore;
    _pGpioInfoStore = nullptr;
    delete _pNetWorkInfoStore;
    _pNetWorkInfoStore = nullptr;
    delete _pHttpdInfoStore;
    _pHttpdInfoStore = nullptr;
    delete _pRestfulInfoStore;
    _pRestfulInfoStore = nullptr;
    delete _pSystemInfoStore;
    _pSystemInfoStore = nullptr;
    delete _pTimerInfoStore;
    _pTimerInfoStore = nullptr;
    delete _pLocalizationInfoStore;
    _pLocalizationInfoStore = nullptr;
    delete _pPrivateSettingInfoStore;
    _pPrivateSettingInfoStore = nullptr;
    delete _pSocialMediaInfoStore;
    _pSocialMediaInfoStore = nullptr;
    delete _pUserInfoStore;
    _pUserInfoStore = nullptr;
    delete _pSensorDataInfoStore;
    _pSensorDataInfoStore = nullptr;
    delete _pNotificationInfoStore;
    _pNotificationInfoStore = nullptr;

    delete _pTimeoutQueue;
    _pTimeoutQueue = nullptr;
    delete _pNotificationQueue;
    _pNotificationQueue = nullptr;
    delete _pAlarmClockQueue;
    _pAlarmClockQueue = nullptr;
    delete _pPriorityMessageQueue;
    _pPriorityMessageQueue = nullptr;
    delete _pMapMessageQueue;
    _pMapMessageQueue = nullptr;
}

std::atomic<DbusManagerClient*> DbusManagerClient::_pDbusManagerClient { nullptr };

// ---- service state -------------------------------------------------------

void DbusManagerClient::onServiceReady()
{
    VESK_LOG_INFO("onServiceReady\n");
}

void DbusManagerClient::onServiceNotReady()
{
    VESK_LOG_ERROR("onServiceNotReady: Didn't find the D-Bus server.\n");
}

void DbusManagerClient::waitLoopDataBaseReady()
{
    VESK_LOG_ERROR("waitLoopDataBaseReady.\n");
    VeskEnvironment::sleepMillis(1);
}

void DbusManagerClient::onServiceError()
{
    VESK_LOG_ERROR("onServicError: Couldn't connect to D-Bus Server.\n");
    VESK_LOG_ERROR("onServiceError: The program is terminated here.\n");
    // Non-zero, so that systemd restarts the program.
    std::exit(EXIT_FAILURE);
}

// ---- connection ----------------------------------------------------------

int DbusManagerClient::connect()
{
    if (_pProxy)
        return 1;
    _pConnection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &_pBusError);
    if (!_pConnection) {
        VESK_LOG_ERROR("Failed to connect to DBUS daemon -> %s.\n", _pBusError ? _pBusError->message : "");
        g_clear_error(&_pBusError);
        onServiceNotReady();
        return 0;
    }
    VESK_LOG_INFO("Try to get a connection to the given bus\n");
    _pProxy = vesk_manager__proxy_new_sync(
        _pConnection, G_DBUS_PROXY_FLAGS_NONE, gBusName, gObjectPath, nullptr, &_pProxyError);
    if (!_pProxy) {
        VESK_LOG_ERROR("Failed to create proxy -> %s.\n", _pProxyError ? _pProxyError->message : "");
        g_clear_error(&_pProxyError);
        subscribe();
        onServiceNotReady();
        return 0;
    }
    subscribe();
    onServiceReady();
    waitDataBaseReady();
    return 1;
}

void DbusManagerClient::waitDataBaseReady()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string key;
        std::string value;
        getItem(0, key, value);
        if (key == "DbReady" && value == GuiConst::textTrue)
            return;
        waitLoopDataBaseReady();
    }
}

void DbusManagerClient::setInstance(DbusManagerClient* client)
{
    if (!client)
        return;
    std::lock_guard<std::mutex> lockSignal(gMutexSignal);
    std::lock_guard<std::mutex> lockTimeout(gMutexTimeout);
    _pDbusManagerClient = client;
}

void DbusManagerClient::clearInstance(DbusManagerClient* client)
{
    if (!client)
        return;
    // Waits for a running handler, so that none uses the client afterwards.
    std::lock_guard<std::mutex> lockSignal(gMutexSignal);
    std::lock_guard<std::mutex> lockTimeout(gMutexTimeout);
    DbusManagerClient* expected = client;
    _pDbusManagerClient.compare_exchange_strong(expected, nullptr);
    // Waits for a dispatch pass that is running callbacks: the program's
    // destructor goes on to free what they use. On the dispatch thread
    // itself the pass is the caller's own.
    if (client->_signalThread.get_id() != std::this_thread::get_id()) {
        client->_mutexDispatch.lock();
        client->_mutexDispatch.unlock();
    }
}

// ---- call wrappers -------------------------------------------------------

void DbusManagerClient::failCall(const CallError& error)
{
    VESK_LOG_ERROR("message=[%s] & code=[%d].\n", error.message.c_str(), error.code);
    onServiceError();
}

static void logNoConnection(const char* call)
{
    VESK_LOG_ERROR("%s: no connection to the central service.\n", call);
}

static void logNotUtf8(const char* call)
{
    VESK_LOG_ERROR("%s: the text is not valid UTF-8.\n", call);
}

int DbusManagerClient::getItem(int id, std::string& key, std::string& value)
{
    CallError error;
    std::string newKey;
    std::string newValue;
    switch (callGetItem(id, newKey, newValue, error)) {
    case CallStatus::Done:
        key = newKey;
        value = newValue;
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("getItem");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::setItem(int id, const std::string& key, const std::string& value)
{
    if (tooLong("setItem", std::max(key.length(), value.length()), ManagerLimits::maxItemLength))
        return -1;
    if (!isUtf8(key) || !isUtf8(value)) {
        logNotUtf8("setItem");
        return -1;
    }
    CallError error;
    switch (callSetItem(id, key, value, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setItem");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::getText(int id, std::string& text, int& length)
{
    CallError error;
    std::string newText;
    int newLength = 0;
    switch (callGetText(id, newText, newLength, error)) {
    case CallStatus::Done:
        text = newText;
        length = newLength;
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("getText");
        return -1;
    case CallStatus::Failed:
        break;
    }
    VESK_LOG_ERROR("%s.\n", error.message.c_str());
    return -1;
}

int DbusManagerClient::setText(int id, const std::string& text, int length)
{
    if (tooLong("setText", text.length(), ManagerLimits::maxTextLength))
        return -1;
    if (!isUtf8(text)) {
        logNotUtf8("setText");
        return -1;
    }
    CallError error;
    switch (callSetText(id, text, length, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setText");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::getTextId(const std::string& key, std::wstring& value)
{
    if (tooLong("getTextId", key.length(), ManagerLimits::maxItemLength))
        return -1;
    if (!isUtf8(key)) {
        logNotUtf8("getTextId");
        return -1;
    }
    CallError error;
    std::string text;
    switch (callGetTextId(key, text, error)) {
    case CallStatus::Done:
        break;
    case CallStatus::NoConnection:
        logNoConnection("getTextId");
        return -1;
    case CallStatus::Failed:
        VESK_LOG_ERROR("%s.\n", error.message.c_str());
        onServiceError();
        return -1;
    }
    VESK_LOG_INFO("getTextId key=[%s] & value=[%s]\n", key.c_str(), text.c_str());
    try {
        value = GeneralUtils::utf8ToWstring(text.c_str());
    } catch (const std::range_error&) {
        value.clear();
    }
    return 0;
}

int DbusManagerClient::getTextIdBase64(const std::string& key, std::string& out)
{
    std::wstring value;
    int result = getTextId(key, value);
    if (!value.empty())
        out = veskEncry::wideToBase64(value);
    return result;
}

int DbusManagerClient::getWifi(std::string& ssid, std::string& passphrase)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    std::string newSsid;
    std::string newPassphrase;
    switch (callGetWifi(newSsid, newPassphrase, error)) {
    case CallStatus::Done:
        ssid = newSsid;
        passphrase = newPassphrase;
        return 0;
    case CallStatus::NoConnection:
        return 0;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return 0;
}

int DbusManagerClient::setWifi(const std::string& ssid, const std::string& passphrase)
{
    if (tooLong("setWifi", std::max(ssid.length(), passphrase.length()), ManagerLimits::maxItemLength))
        return -1;
    if (!isUtf8(ssid) || !isUtf8(passphrase)) {
        logNotUtf8("setWifi");
        return 0;
    }
    CallError error;
    if (callSetWifi(ssid, passphrase, error) == CallStatus::Failed)
        failCall(error);
    return 0;
}

int DbusManagerClient::setSignal(int signalId)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    switch (callSetSignal(signalId, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setSignal");
        return 0;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return 0;
}

int DbusManagerClient::setTimeout(int appId, int timerId, int mode, int milliseconds)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    switch (callSetTimeout(appId, timerId, mode, milliseconds, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setTimeout");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::setAlarmClock(int alarmId, int mode, int seconds)
{
    std::lock_guard<std::mutex> lock(_mutexAlarmClock);
    CallError error;
    switch (callSetAlarmClock(getAppId(), alarmId, mode, seconds, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setAlarmClock");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::setPriorityMessage(int appId, int code, const std::string& textId)
{
    if (tooLong("setPriorityMessage", textId.length(), ManagerLimits::maxMessageLength))
        return -1;
    if (!isUtf8(textId)) {
        logNotUtf8("setPriorityMessage");
        return -1;
    }
    std::lock_guard<std::mutex> lock(_mutexCall);
    CallError error;
    switch (callSetPriorityMessage(appId, code, textId, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setPriorityMessage");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

int DbusManagerClient::setMapMessage(int appId, int type, const std::map<std::string, std::string>& data)
{
    std::lock_guard<std::mutex> lock(_mutexCall);
    std::map<std::string, std::string> copy = data;
    if (copy.empty()) {
        VESK_LOG_ERROR("setMapMessage: an empty map is not sent.\n");
        return -1;
    }
    std::size_t size = 0;
    for (const auto& entry : copy)
        size += entry.first.length() + entry.second.length();
    if (tooLong("setMapMessage", size, ManagerLimits::maxMessageLength))
        return -1;
    if (!isUtf8(copy)) {
        logNotUtf8("setMapMessage");
        return -1;
    }
    CallError error;
    switch (callSetMapMessage(appId, type, copy, error)) {
    case CallStatus::Done:
        return 0;
    case CallStatus::NoConnection:
        logNoConnection("setMapMessage");
        return -1;
    case CallStatus::Failed:
        break;
    }
    failCall(error);
    return -1;
}

// ---- typed items and texts -----------------------------------------------

int DbusManagerClient::setBool(int id, const std::string& key, const bool& value)
{
    return setItem(id, key, value ? GuiConst::textTrue : GuiConst::textFalse);
}

int DbusManagerClient::getBool(int id, const std::string& key, bool& out, const bool& def)
{
    out = true;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && !value.empty() && storedKey == key) {
        out = RegexUtils::equalsIgnoreCase(value, GuiConst::textTrue);
        return 0;
    }
    out = def;
    return setBool(id, key, def);
}

int DbusManagerClient::setInt(int id, const std::string& key, const int& value)
{
    std::string text;
    GeneralUtils::intToString(value, text);
    return setItem(id, key, text);
}

int DbusManagerClient::getInt(int id, const std::string& key, int& out, const int& def)
{
    out = 0;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        int number = 0;
        if (GeneralUtils::stringToInt(value, number))
            out = number;
        return 0;
    }
    out = def;
    return setInt(id, key, def);
}

int DbusManagerClient::setDouble(int id, const std::string& key, const double& value)
{
    std::string text;
    GeneralUtils::doubleToString(1, value, text);
    return setItem(id, key, text);
}

int DbusManagerClient::getDouble(int id, const std::string& key, double& out, const double& def)
{
    out = 0.0;
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        double number = 0.0;
        if (GeneralUtils::stringToDouble(value, number))
            out = number;
        return 0;
    }
    out = def;
    return setDouble(id, key, def);
}

int DbusManagerClient::setBase64(int id, const std::string& key, const std::string& text)
{
    if (text.empty())
        return setItem(id, key, text);
    return setItem(id, key, veskEncry::base64Encode(text));
}

int DbusManagerClient::getBase64(int id, const std::string& key, std::string& out)
{
    out.clear();
    std::string storedKey;
    std::string value;
    if (getItem(id, storedKey, value) != 0)
        return -1;
    if (!storedKey.empty() && storedKey == key) {
        if (!value.empty())
            out = veskEncry::base64Decode(value);
        return 0;
    }
    return setBase64(id, key, out);
}

int DbusManagerClient::getTextBool(int id, bool& out, bool def)
{
    std::string text;
    int length = 0;
    int result = getText(id, text, length);
    out = text.empty() ? def : text == GuiConst::textTrue;
    return result;
}

int DbusManagerClient::setTextBool(int id, bool value)
{
    const std::string& text = value ? GuiConst::textTrue : GuiConst::textFalse;
    return setText(id, text, static_cast<int>(text.length()));
}

int DbusManagerClient::getTextBase64(int id, std::string& out)
{
    out.clear();
    std::string text;
    int length = 0;
    int result = getText(id, text, length);
    if (!text.empty())
        out = veskEncry::base64Decode(text);
    return result;
}

int DbusManagerClient::setTextBase64(int id, const std::string& text, int length)
{
    if (text.empty())
        return setText(id, text, length);
    std::string encoded = veskEncry::base64Encode(text);
    return setText(id, encoded, static_cast<int>(encoded.length()));
}

// ---- a{sv} conversions ---------------------------------------------------

int DbusManagerClient::parseMapVariant(GVariant* dict, std::map<std::string, std::string>& out)
{
    if (!dict || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT))
        return -1;
    int result = 0;
    GVariantIter iter;
    g_variant_iter_init(&iter, dict);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        std::string text;
        bool supported = true;
        switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_STRING:
            text = g_variant_get_string(value, nullptr);
            break;
        case G_VARIANT_CLASS_INT32:
            text = std::to_string(g_variant_get_int32(value));
            break;
        case G_VARIANT_CLASS_UINT32:
            text = std::to_string(g_variant_get_uint32(value));
            break;
        case G_VARIANT_CLASS_INT64:
            text = std::to_string(static_cast<long long>(g_variant_get_int64(value)));
            break;
        case G_VARIANT_CLASS_UINT64:
            text = std::to_string(static_cast<unsigned long long>(g_variant_get_uint64(value)));
            break;
        case G_VARIANT_CLASS_BYTE:
            text = std::to_string(g_variant_get_byte(value));
            break;
        case G_VARIANT_CLASS_DOUBLE:
            GeneralUtils::doubleToString(2, g_variant_get_double(value), text);
            break;
        default:
            supported = false;
            VESK_LOG_INFO("BAD Unsupported GVariant type:[%s]\n", g_variant_get_type_string(value));
            result = -1;
            break;
        }
        if (supported)
            out.emplace(key, text);
        g_variant_unref(value);
    }
    return result;
}

int DbusManagerClient::buildMapVariant(const std::map<std::string, std::string>& in, GVariant*& out)
{
    if (in.empty())
        return -1;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& entry : in)
        g_variant_builder_add(
            &builder, "{sv}", entry.first.c_str(), g_variant_new_string(entry.second.c_str()));
    out = g_variant_builder_end(&builder);
    return 0;
}

// ---- the bare calls ------------------------------------------------------

DbusManagerClient::CallStatus DbusManagerClient::callGetItem(
    int id, std::string& key, std::string& value, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    gchar* outKey = nullptr;
    gchar* outValue = nullptr;
    GError* callError = nullptr;
    if (!vesk_manager__call_get_item_sync(_pProxy, id, &outKey, &outValue, nullptr, &callError))
        return takeError(callError, error);
    key = takeString(outKey);
    value = takeString(outValue);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetItem(
    int id, const std::string& key, const std::string& value, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_item_sync(_pProxy, id, key.c_str(), value.c_str(), nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetText(
    int id, std::string& text, int& length, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    gchar* outText = nullptr;
    gint outLength = 0;
    GError* callError = nullptr;
    if (!vesk_manager__call_get_text_sync(_pProxy, id, &outText, &outLength, nullptr, &callError))
        return takeError(callError, error);
    text = takeString(outText);
    length = outLength;
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetText(
    int id, const std::string& text, int length, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_text_sync(_pProxy, id, text.c_str(), length, nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetTextId(
    const std::string& textId, std::string& text, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    gchar* outText = nullptr;
    gchar* outExtra = nullptr;
    GError* callError = nullptr;
    if (!vesk_manager__call_get_text_id_sync(
            _pProxy, textId.c_str(), &outText, &outExtra, nullptr, &callError))
        return takeError(callError, error);
    text = takeString(outText);
    g_free(outExtra);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetSignal(int signalId, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    gboolean success = FALSE;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_signal_sync(_pProxy, signalId, &success, nullptr, &callError) || !success)
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetTimeout(
    int appId, int timerId, int mode, int milliseconds, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_timeout_sync(
            _pProxy, appId, timerId, mode, milliseconds, nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetAlarmClock(
    int appId, int alarmId, int mode, int seconds, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_alarm_clock_sync(_pProxy, appId, alarmId, mode, seconds, nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetPriorityMessage(
    int appId, int code, const std::string& textId, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_priority_message_sync(
            _pProxy, appId, code, textId.c_str(), nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetMapMessage(
    int appId, int type, const std::map<std::string, std::string>& data, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GVariant* dict = nullptr;
    if (buildMapVariant(data, dict) != 0) {
        error.message = "empty map";
        error.code = 0;
        return CallStatus::Failed;
    }
    GError* callError = nullptr;
    if (!vesk_manager__call_set_map_message_sync(_pProxy, appId, type, dict, nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callGetWifi(
    std::string& ssid, std::string& passphrase, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    gchar* outSsid = nullptr;
    gchar* outPassphrase = nullptr;
    GError* callError = nullptr;
    if (!vesk_manager__call_get_wifi_sync(_pProxy, &outSsid, &outPassphrase, nullptr, &callError))
        return takeError(callError, error);
    ssid = takeString(outSsid);
    passphrase = takeString(outPassphrase);
    return CallStatus::Done;
}

DbusManagerClient::CallStatus DbusManagerClient::callSetWifi(
    const std::string& ssid, const std::string& passphrase, CallError& error)
{
    if (!_pProxy)
        return CallStatus::NoConnection;
    GError* callError = nullptr;
    if (!vesk_manager__call_set_wifi_sync(_pProxy, ssid.c_str(), passphrase.c_str(), nullptr, &callError))
        return takeError(callError, error);
    return CallStatus::Done;
}

// ---- subscription and queues ---------------------------------------------

void DbusManagerClient::subscribe()
{
    bool startThread = false;
    if (_pProxy) {
        if (_isSignalsEnabled) {
            _handlerSignal = g_signal_connect_data(
                _pProxy, "send-signal", G_CALLBACK(send_signal_handler), nullptr, nullptr, GConnectFlags(0));
            _handlerTimeout = g_signal_connect_data(_pProxy, "send-timeout-signal",
                G_CALLBACK(send_timeout_signal), nullptr, nullptr, GConnectFlags(0));
            _handlerAlarmClock = g_signal_connect_data(_pProxy, "send-alarm-clock-signal",
                G_CALLBACK(send_alarm_clock_signal), nullptr, nullptr, GConnectFlags(0));
        }
        if (_isMapMessagesEnabled) {
            _handlerMapMessage = g_signal_connect_data(_pProxy, "map-message-signal",
                G_CALLBACK(map_message_signal_handler), nullptr, nullptr, GConnectFlags(0));
            _pMapMessageQueue = new ThreadSafeQueue<mapMessageSignal>();
            startThread = true;
        }
        if (_isPriorityMessagesEnabled) {
            _handlerPriorityMessage = g_signal_connect_data(_pProxy, "priority-message-signal",
                G_CALLBACK(priority_message_signal_handler), nullptr, nullptr, GConnectFlags(0));
            _pPriorityMessageQueue = new ThreadSafeQueue<priorityMessageSignal>();
            startThread = true;
        }
        if (_isSignalsEnabled) {
            _isRunning = true;
            _pTimeoutQueue = new ThreadSafeQueue<timeoutSignal>();
            _pNotificationQueue = new ThreadSafeQueue<notificationSignal>();
            _pAlarmClockQueue = new ThreadSafeQueue<alarmClockSignal>();
            startThread = true;
        }
    }
    if (startThread)
        startSignalThread();
}

void DbusManagerClient::wakeDispatch()
{
    ++_pendingSignals;
    _condDispatch.notify_one();
}

void DbusManagerClient::addNotificationSignal(int signalId)
{
    if (!_pNotificationQueue)
        return;
    _pNotificationQueue->push(notificationSignal { signalId });
    wakeDispatch();
}

void DbusManagerClient::addTimeoutSignal(int appId, int timerId)
{
    if (!_pTimeoutQueue)
        return;
    _pTimeoutQueue->push(timeoutSignal { appId, timerId });
    wakeDispatch();
}

void DbusManagerClient::addAlarmClockSignal(int appId, int alarmId)
{
    if (!_pAlarmClockQueue)
        return;
    _pAlarmClockQueue->push(alarmClockSignal { appId, alarmId });
    wakeDispatch();
}

void DbusManagerClient::addPriorityMessageSignal(int appId, int code, const std::string& textId)
{
    if (!_pPriorityMessageQueue)
        return;
    _pPriorityMessageQueue->push(priorityMessageSignal { appId, code, textId });
    wakeDispatch();
}

void DbusManagerClient::addMapMessageSignal(
    int appId, int type, const std::map<std::string, std::string>& data)
{
    if (!_pMapMessageQueue)
        return;
    _pMapMessageQueue->push(mapMessageSignal { appId, type, data });
    wakeDispatch();
}

template <typename T> static bool popRecord(ThreadSafeQueue<T>* queue, T& record, std::atomic<int>& pending)
{
    if (!queue || !queue->tryPop(record))
        return false;
    --pending;
    return true;
}

bool DbusManagerClient::popNotificationSignal(notificationSignal& record)
{
    return popRecord(_pNotificationQueue, record, _pendingSignals);
}

bool DbusManagerClient::popTimeoutSignal(timeoutSignal& record)
{
    return popRecord(_pTimeoutQueue, record, _pendingSignals);
}

bool DbusManagerClient::popAlarmClockSignal(alarmClockSignal& record)
{
    return popRecord(_pAlarmClockQueue, record, _pendingSignals);
}

bool DbusManagerClient::popPriorityMessageSignal(priorityMessageSignal& record)
{
    return popRecord(_pPriorityMessageQueue, record, _pendingSignals);
}

bool DbusManagerClient::popMapMessageSignal(mapMessageSignal& record)
{
    return popRecord(_pMapMessageQueue, record, _pendingSignals);
}

// ---- dispatch thread -----------------------------------------------------

void DbusManagerClient::startSignalThread()
{
    _signalThread = std::thread(&DbusManagerClient::signalThreadMain, this);
    _isThreadStarted = true;
}

void DbusManagerClient::signalThreadMain(DbusManagerClient* client)
{
    // A second client's thread waits for the first one's, and gives up when
    // its own client stops first.
    while (client->_isRunning) {
        if (gMutexDispatchThread.try_lock_for(std::chrono::milliseconds(100))) {
            client->signalLoop();
            gMutexDispatchThread.unlock();
            return;
        }
    }
}

void DbusManagerClient::signalLoop()
{
    while (_isRunning)
        processSignals();
}

void DbusManagerClient::processSignals()
{
    std::unique_lock<std::mutex> lock(_mutexDispatch);
    // The bounded wait covers a wake-up that came between the test and the
    // wait. Records left while no client is registered wait too: the steps
    // would not take them, and the loop would spin.
    while ((_pendingSignals <= 0 || !getInstance()) && _isRunning)
        _condDispatch.wait_for(lock, std::chrono::milliseconds(100));
    processNotificationSignal();
    processTimeoutSignal();
    processAlarmClockSignal();
    processPriorityMessageSignal();
    processMapMessageSignal();
}

static int textAsInt(DbusManagerClient* client, int textId)
{
    std::string text;
    int length = 0;
    client->getText(textId, text, length);
    int value = 0;
    if (!text.empty())
        GeneralUtils::stringToInt(text, value);
    return value;
}

// Reads a report request (base64 of a JSON object) from the given text.
static bool readReportRequest(
    DbusManagerClient* client, int textId, int& format, int& days, std::string& sensorType)
{
    std::string text;
    int length = 0;
    client->getText(textId, text, length);
    if (text.empty())
        return false;
    JsonMap json;
    json.parse(veskEncry::base64Decode(text));
    format = 0;
    days = 0;
    sensorType.clear();
    for (const auto& entry : json.getStrings()) {
        if (entry.first.empty() || entry.second.empty())
            continue;
        if (entry.first == "reportFormat")
            GeneralUtils::stringToInt(entry.second, format);
        else if (entry.first == "day")
            GeneralUtils::stringToInt(entry.second, days);
        else if (entry.first == "SensorType")
            sensorType = entry.second;
    }
    return true;
}

void DbusManagerClient::processNotificationSignal()
{
    DbusManagerClient* client = getInstance();
    notificationSignal record;
    if (!client || !popNotificationSignal(record))
        return;
    const int id = record.signalId;
    switch (id) {
    case 0: {
        std::string user;
        std::string password;
        client->getUserInfoStore()->getUser(user, password);
        client->onPropertyUpdateWebServerUserChanged(user, password);
        break;
    }
    case 1: {
        std::string ssid;
        std::string passphrase;
        client->getWifi(ssid, passphrase);
        client->onPropertyUpdateWebServerSsidChanged(ssid, passphrase);
        break;
    }
    case 2:
        client->onPropertyUpdateWebServerProcessStopped(id);
        break;
    case 3:
        client->onPropertyUpdateWebServerProcessRestarted(id);
        break;
    case 4:
        client->onPropertyUpdateWebServerUserIsLoggedIn(id);
        break;
    case 5:
        client->onPropertyUpdatePortalHttpsEnabled(id);
        break;
    case 6:
        client->onPropertyEnabledOledChanged(id);
        break;
    case 7:
        client->onPropertyEnabledSensorChanged(id);
        break;
    case 8:
        client->onPropertyUpdateTouchButtonEnabled(id);
        break;
    case 9:
        client->onPropertyUpdateTouchButtonDisabled(id);
        break;
    case 10:
        client->onPropertyConfigOLEDChanged(id);
        break;
    case 11:
        client->onPropertyUpdateWebServerPhysButtonsChanged(id);
        break;
    case 12:
        client->onPropertyUpdateBlocklyEnabled(id);
        break;
    case 13:
        client->onPropertyUpdateASEnabled(id);
        break;
    case 14:
        client->onPropertyUpdateInterpreterScriptChanged(id);
        break;
    case 15:
        client->onPropertyUpdateInterpreterScriptASChanged(id);
        break;
    case 16:
        client->onPropertyUpdateMLEnabled(id);
        break;
    case 17:
        client->onPropertyUpdateInterpreterScriptMLChanged(id);
        break;
    case 100:
        client->onPropertyUpdateNetworkSignal100(id);
        break;
    case 101:
        client->onPropertyUpdateNetworkSignal101(id);
        break;
    case 102:
        client->onPropertyUpdateWorkStationStopped(id);
        break;
    case 103:
        client->onPropertyUpdateWorkStationStarted(id);
        break;
    case 200:
        client->onPropertyUpdateRESTfulUserInvalided(id);
        break;
    case 201:
        client->onPropertyUpdateRESTfulSignal201(id);
        break;
    case 202:
        client->onPropertyUpdateRESTfulUserLoggedIn(id);
        break;
    case 203:
        client->onPropertyUpdateRESTfulUserLoggedOut(id);
        break;
    case 204:
        client->onPropertyUpdateRESTfulProcessStopped(id);
        break;
    case 205:
        client->onPropertyUpdateRESTfulProcessStarted(id);
        break;
    case 206:
        client->onPropertyUpdateRESTfulDeviceRegistered(id);
        break;
    case 207:
        client->onPropertyUpdateRESTfulDeviceDeleted(id);
        break;
    case 208:
        client->onRequestUnregisterDevice(id);
        break;
    case 300:
        client->onPropertyUpdateAccessPointStopped(id);
        break;
    case 301:
        client->onPropertyUpdateAccessPointStarted(id);
        break;
    case 400:
        client->onPropertyUpdateTransportStopped(id);
        break;
    case 401:
        client->onPropertyUpdateTransportStarted(id);
        break;
    case 402:
        client->onPropertyUpdateTransportSignal402(id);
        break;
    case 500:
        client->onPropertyUpdateElectricDeviceChanged(id);
        break;
    case 501:
        client->onPropertyUpdateFanEnabled(id);
        break;
    case 502:
        client->onPropertyUpdateBuzzerEnabled(id);
        break;
    case 503:
        client->onRequestReportAllSensorsToZPC(id);
        break;
    case 504:
        client->onShowErrorNotificationOnLed(id);
        break;
    case 505:
        client->onPropertyUpdateLocationChanged(id);
        break;
    case 550:
        client->onPropertySensorPCF8591Changed(id);
        break;
    case 551:
        client->onPropertySensorMCP4725Changed(id);
        break;
    case 552:
        client->onPropertySensorSignal552(id);
        break;
    case 553:
        client->onPropertySensorMCP23017Changed(id);
        break;
    case 700:
        client->onPropertyUpdateInternetErrorConnection(id);
        break;
    case 750:
        client->onPropertyUpdateSignal750(id);
        break;
    case 1000:
        client->onPropertyUpdateSignal1000(id);
        break;
    case 1100:
        client->onRequestTelegramUnregister(id);
        break;
    case 1101:
        client->onRequestTelegramRegister(id);
        break;
    case 1102:
    case 1103: {
        std::string text;
        int length = 0;
        client->getText(id == 1102 ? 100 : 101, text, length);
        if (id == 1102)
            client->onRequestSendEmail(text);
        else
            client->onRequestSendSMS(text);
        break;
    }
    case 1104: {
        std::string text;
        int length = 0;
        client->getText(102, text, length);
        if (text.empty())
            break;
        std::string message = TimeUtils::currentDateTime() + "\n  " + veskEncry::base64Decode(text);
        client->onRequestNotificationByTelegram(veskEncry::base64Encode(message));
        break;
    }
    case 1105:
    case 1106: {
        int format = 0;
        int days = 0;
        std::string sensorType;
        if (!readReportRequest(client, id == 1105 ? 103 : 104, format, days, sensorType))
            break;
        if (id == 1105)
            client->onRequestReportEmail(format, days, sensorType);
        else
            client->onRequestReportTelegram(format, days, sensorType);
        break;
    }
    case 1107:
        client->onRequestWebHook(id);
        break;
    case 1108:
        client->onRequestTelegramChannel(id);
        break;
    case 1109:
        client->onPropertyUpdateMqttChanged(id);
        break;
    case 1120:
        client->onRequestWeatherForcast(textAsInt(client, 105));
        break;
    case 1121:
        client->onPropertyUpdateWeatherDataChanged(id);
        break;
    case 1122:
        client->onRequestWeatherForcastGPS(id);
        break;
    case 1200:
        client->onPropertyUpdateMulticastDeviceInfo(id);
        break;
    default:
        if (id >= 601 && id <= 699)
            client->onAppHeartbeat(id - 600);
        break;
    }
}

void DbusManagerClient::processTimeoutSignal()
{
    DbusManagerClient* client = getInstance();
    timeoutSignal record;
    if (!client || !popTimeoutSignal(record))
        return;
    if (record.appId == client->getAppId() && record.timerId == gHeartbeatTimerId) {
        client->signalAppHeartbeat(client->getAppId());
        client->getTimerInfoStore()->startTimeout(gHeartbeatTimerId, gHeartbeatMillis);
        return;
    }
    client->onPropertyUpdateTimeOut(record.appId, record.timerId);
}

void DbusManagerClient::processAlarmClockSignal()
{
    DbusManagerClient* client = getInstance();
    alarmClockSignal record;
    if (!client || !popAlarmClockSignal(record))
        return;
    client->onPropertyUpdateAlarm(record.appId, record.alarmId);
}

void DbusManagerClient::processPriorityMessageSignal()
{
    DbusManagerClient* client = getInstance();
    priorityMessageSignal record;
    if (!client || !_isPriorityMessagesEnabled || !popPriorityMessageSignal(record))
        return;
    client->onPropertyUpdatePriorityMessageSignal(record.appId, record.code, record.textId);
}

void DbusManagerClient::processMapMessageSignal()
{
    DbusManagerClient* client = getInstance();
    mapMessageSignal record;
    if (!client || !_isMapMessagesEnabled || !popMapMessageSignal(record))
        return;
    client->onPropertyUpdateMapMessageSignal(record.appId, record.type, record.data);
}

// ---- heartbeat and senders -----------------------------------------------

int DbusManagerClient::registerWatchDog()
{
    const int appId = getAppId();
    VESK_LOG_INFO("registerWatchDog:: Appid =[%d] and TimerId=[%d]\n", appId, gHeartbeatTimerId);
    signalAppHeartbeat(appId);
    return _pTimerInfoStore->startTimeout(gHeartbeatTimerId, gHeartbeatMillis);
}

int DbusManagerClient::signalAppHeartbeat(int appId)
{
    setSignal(appId + 600);
    return 0;
}

#define VESK_SIGNAL_SENDER(name, id)                                                                         \
    int DbusManagerClient::name()                                                                            \
    {                                                                                                        \
        setSignal(id);                                                                                       \
        return 0;                                                                                            \
    }

VESK_SIGNAL_SENDER(signalWebServerUserChanged, 0)
VESK_SIGNAL_SENDER(signalWebServerSsidChanged, 1)
VESK_SIGNAL_SENDER(signalWebServerProcessStopped, 2)
VESK_SIGNAL_SENDER(signalWebServerProcessRestarted, 3)
VESK_SIGNAL_SENDER(signalWebServerUserIsLoggedIn, 4)
VESK_SIGNAL_SENDER(signalPortalHttpsEnabled, 5)
VESK_SIGNAL_SENDER(signalEnabledOledChanged, 6)
VESK_SIGNAL_SENDER(signalEnabledSensorChanged, 7)
VESK_SIGNAL_SENDER(signalTouchButtonEnabled, 8)
VESK_SIGNAL_SENDER(signalTouchButtonDisabled, 9)
VESK_SIGNAL_SENDER(signalConfigOLEDChanged, 10)
VESK_SIGNAL_SENDER(signalWebServerPhysButtonsChanged, 11)
VESK_SIGNAL_SENDER(signalBlocklyEnabled, 12)
VESK_SIGNAL_SENDER(signalASEnabled, 13)
VESK_SIGNAL_SENDER(signalInterpreterScriptChanged, 14)
VESK_SIGNAL_SENDER(signalInterpreterScriptASChanged, 15)
VESK_SIGNAL_SENDER(signalMLEnabled, 16)
VESK_SIGNAL_SENDER(signalInterpreterScriptMLChanged, 17)
VESK_SIGNAL_SENDER(signalNetwork100, 100)
VESK_SIGNAL_SENDER(signalNetwork101, 101)
VESK_SIGNAL_SENDER(signalWorkStationStopped, 102)
VESK_SIGNAL_SENDER(signalWorkStationStarted, 103)
VESK_SIGNAL_SENDER(signalRESTfulUserInvalided, 200)
VESK_SIGNAL_SENDER(signalRESTful201, 201)
VESK_SIGNAL_SENDER(signalRESTfulUserLoggedIn, 202)
VESK_SIGNAL_SENDER(signalRESTfulUserLoggedOut, 203)
VESK_SIGNAL_SENDER(signalRESTfulProcessStopped, 204)
VESK_SIGNAL_SENDER(signalRESTfulProcessStarted, 205)
VESK_SIGNAL_SENDER(signalRESTfulDeviceRegistered, 206)
VESK_SIGNAL_SENDER(signalRESTfulDeviceDeleted, 207)
VESK_SIGNAL_SENDER(signalRequestUnregisterDevice, 208)
VESK_SIGNAL_SENDER(signalAccessPointStopped, 300)
VESK_SIGNAL_SENDER(signalAccessPointStarted, 301)
VESK_SIGNAL_SENDER(signalTransportStopped, 400)
VESK_SIGNAL_SENDER(signalTransportStarted, 401)
VESK_SIGNAL_SENDER(signalTransport402, 402)
VESK_SIGNAL_SENDER(signalElectricDeviceChanged, 500)
VESK_SIGNAL_SENDER(signalFanEnabled, 501)
VESK_SIGNAL_SENDER(signalBuzzerEnabled, 502)
VESK_SIGNAL_SENDER(signalRequestReportAllSensorsToZPC, 503)
VESK_SIGNAL_SENDER(signalShowErrorNotificationOnLed, 504)
VESK_SIGNAL_SENDER(signalLocationChanged, 505)
VESK_SIGNAL_SENDER(signalSensorPCF8591Changed, 550)
VESK_SIGNAL_SENDER(signalSensorMCP4725Changed, 551)
VESK_SIGNAL_SENDER(signalSensor552, 552)
VESK_SIGNAL_SENDER(signalSensorMCP23017Changed, 553)
VESK_SIGNAL_SENDER(signalInternetErrorConnection, 700)
VESK_SIGNAL_SENDER(signal750, 750)
VESK_SIGNAL_SENDER(signal1000, 1000)
VESK_SIGNAL_SENDER(signalRequestTelegramUnregister, 1100)
VESK_SIGNAL_SENDER(signalRequestTelegramRegister, 1101)
VESK_SIGNAL_SENDER(signalRequestWebHook, 1107)
VESK_SIGNAL_SENDER(signalRequestTelegramChannel, 1108)
VESK_SIGNAL_SENDER(signalMqttChanged, 1109)
VESK_SIGNAL_SENDER(signalWeatherDataChanged, 1121)
VESK_SIGNAL_SENDER(signalRequestWeatherForcastGPS, 1122)
VESK_SIGNAL_SENDER(signalMulticastDeviceInfo, 1200)

#undef VESK_SIGNAL_SENDER
