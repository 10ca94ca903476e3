// DbusManagerClient: construction, the connection to the central service,
// the subscription to its signals and the registered client.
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
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "hubbus/VeskManager.h"
#include "records/GuiConst.h"

#include <cstdlib>
#include <unistd.h>

namespace {

const char* const gBusName = "org.vesk.Manager";
const char* const gObjectPath = "/org/vesk/Manager";

// Locks of the GLib handlers, shared by every client of the process.
std::mutex gMutexSignal;
// Covers the timeout and alarm handlers, while gMutexSignal covers the other three. Changing the
// registered client takes both, so the client cannot be swapped while a handler is using it.
std::mutex gMutexTimeout;

gboolean send_signal_handler(VeskManager*, gint signalId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexSignal);
    // The handlers are connected without user data and look the client up under the lock instead.
    // A signal that arrives while no client is registered is dropped.
    if (DbusManagerClient* client = DbusManagerClient::getInstance())
        client->addNotificationSignal(signalId);
    return TRUE;
}

gboolean send_timeout_signal(VeskManager*, gint appId, gint timerId, gpointer)
{
    std::lock_guard<std::mutex> lock(gMutexTimeout);
    DbusManagerClient* client = DbusManagerClient::getInstance();
    // Timers of other programs arrive here too and are ignored: with getAppId() returning 5, a
    // timeout for app 7 is not queued.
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
    // Unlike timeouts, these are queued whatever the app id, which travels with the record for the
    // callback to judge.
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
        // The text is copied into the map, so the queued record does not depend on the variant
        // after the handler returns. A result other than 0 drops the message.
        if (DbusManagerClient::parseMapVariant(data, map) == 0)
            client->addMapMessageSignal(appId, type, map);
        else
            VESK_LOG_INFO("NULL map\n");
    }
    return TRUE;
}

gulong connectHandler(VeskManager* proxy, const char* signal, GCallback handler)
{
    // GLib returns an id above 0 on success; the destructor reads 0 as never connected.
    return g_signal_connect_data(proxy, signal, handler, nullptr, nullptr, GConnectFlags(0));
}

} // namespace

std::atomic<DbusManagerClient*> DbusManagerClient::_pDbusManagerClient { nullptr };

// Each store receives a pointer to a client that is still being built. The queues, mutexes and
// flags are declared after the stores and do not exist yet, so a store's constructor must not call
// back into the client.
DbusManagerClient::DbusManagerClient()
    : _pGpioInfoStore(std::make_unique<GpioInfoStore>(this))
    , _pNetWorkInfoStore(std::make_unique<NetWorkInfoStore>(this))
    , _pHttpdInfoStore(std::make_unique<HttpdInfoStore>(this))
    , _pRestfulInfoStore(std::make_unique<RestfulInfoStore>(this))
    , _pSystemInfoStore(std::make_unique<SystemInfoStore>(this))
    , _pTimerInfoStore(std::make_unique<TimerInfoStore>(this))
    , _pLocalizationInfoStore(std::make_unique<LocalizationInfoStore>(this))
    , _pPrivateSettingInfoStore(std::make_unique<PrivateSettingInfoStore>(this))
    , _pSocialMediaInfoStore(std::make_unique<SocialMediaInfoStore>(this))
    , _pUserInfoStore(std::make_unique<UserInfoStore>(this))
    , _pSensorDataInfoStore(std::make_unique<SensorDataInfoStore>(this))
    , _pNotificationInfoStore(std::make_unique<NotificationInfoStore>(this))
{
}

DbusManagerClient::~DbusManagerClient()
{
    // Unregistering comes first, so that no handler can reach the client while its thread and
    // queues are taken down. If the program's destructor has already done it, the pointer is left
    // as it is.
    clearInstance(this);

    stopSignalThread();
    // A thread that already gave up is joined too: detached, it could still
    // read this client after it was freed. Only a client destroyed by its own
    // dispatch thread lets it go.
    if (_isThreadStarted && _signalThread.joinable()) {
        // A thread cannot join itself; std::thread::join would throw.
        if (_signalThread.get_id() != std::this_thread::get_id())
            _signalThread.join();
        else
            _signalThread.detach();
    }

    if (_pProxy) {
        VeskManager* proxy = _pProxy.get();
        // An id of 0 belongs to a kind that was not subscribed to. The others are disconnected
        // while the proxy is still held here.
        for (gulong handler : { _handlerSignal, _handlerTimeout, _handlerAlarmClock, _handlerPriorityMessage,
                 _handlerMapMessage })
            if (handler)
                g_signal_handler_disconnect(proxy, handler);
    }
    // The proxy goes before its connection; stores and queues go with the members.
    _pProxy.reset();
    _pConnection.reset();
}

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

// This default does not return. An override that does return hands control back to the code that
// reported the failure, which must then cope without a result.
void DbusManagerClient::onServiceError()
{
    VESK_LOG_ERROR("onServicError: Couldn't connect to D-Bus Server.\n");
    VESK_LOG_ERROR("onServiceError: The program is terminated here.\n");
    endAfterServiceError();
}

void DbusManagerClient::endAfterServiceError()
{
    // _exit writes out no buffered output, so the last log lines have to be flushed before it.
    Logger::flush();
    _exit(EXIT_FAILURE);
}

// ---- connection ----------------------------------------------------------

int DbusManagerClient::connect()
{
    // A repeated call must not subscribe again, or each signal would be handled twice. After a
    // failure the proxy is still null, so connect can be tried again.
    if (_pProxy)
        return 1;
    g_autoptr(GError) busError = nullptr;
    _pConnection.reset(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &busError));
    if (!_pConnection) {
        VESK_LOG_ERROR("Failed to connect to DBUS daemon -> %s.\n", busError ? busError->message : "");
        onServiceNotReady();
        return 0;
    }
    VESK_LOG_INFO("Try to get a connection to the given bus\n");
    g_autoptr(GError) proxyError = nullptr;
    // The proxy emits its signals in the main context that is the thread default where it is
    // created. DbusGMainLoop runs the global default context, so call connect from a thread that
    // has not pushed a context of its own. A proxy can be created even when nobody owns the bus
    // name, so success here does not prove that the service answers.
    _pProxy.reset(vesk_manager__proxy_new_sync(
        _pConnection.get(), G_DBUS_PROXY_FLAGS_NONE, gBusName, gObjectPath, nullptr, &proxyError));
    if (!_pProxy) {
        VESK_LOG_ERROR("Failed to create proxy -> %s.\n", proxyError ? proxyError->message : "");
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
    // Gives up after 100 reads with a pause after each, which is 100 times sleepMillis(1) plus the
    // calls unless waitLoopDataBaseReady is overridden. Running out is not reported: connect still
    // returns 1.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // New strings on each pass keep an earlier answer from counting. Item 0 has to carry both
        // the key DbReady and the true text.
        std::string key;
        std::string value;
        getItem(0, key, value);
        if (key == "DbReady" && value == GuiConst::textTrue)
            return;
        waitLoopDataBaseReady();
    }
}

void DbusManagerClient::subscribe()
{
    if (!_pProxy)
        return;
    VeskManager* proxy = _pProxy.get();
    // The flags are read here only once per connection, so enabling a kind after connect has
    // succeeded connects no handler. A kind left out keeps its handler id at 0 and its queue null.
    if (_isSignalsEnabled) {
        _handlerSignal = connectHandler(proxy, "send-signal", G_CALLBACK(send_signal_handler));
        _handlerTimeout = connectHandler(proxy, "send-timeout-signal", G_CALLBACK(send_timeout_signal));
        _handlerAlarmClock
            = connectHandler(proxy, "send-alarm-clock-signal", G_CALLBACK(send_alarm_clock_signal));
    }
    if (_isMapMessagesEnabled) {
        _handlerMapMessage
            = connectHandler(proxy, "map-message-signal", G_CALLBACK(map_message_signal_handler));
        _pMapMessageQueue = std::make_unique<ThreadSafeQueue<mapMessageSignal>>();
    }
    if (_isPriorityMessagesEnabled) {
        _handlerPriorityMessage
            = connectHandler(proxy, "priority-message-signal", G_CALLBACK(priority_message_signal_handler));
        _pPriorityMessageQueue = std::make_unique<ThreadSafeQueue<priorityMessageSignal>>();
    }
    if (_isSignalsEnabled) {
        _isRunning = true;
        _pTimeoutQueue = std::make_unique<ThreadSafeQueue<timeoutSignal>>();
        _pNotificationQueue = std::make_unique<ThreadSafeQueue<notificationSignal>>();
        _pAlarmClockQueue = std::make_unique<ThreadSafeQueue<alarmClockSignal>>();
    }
    // One thread serves all the kinds and starts last, when the queues it may read have been made.
    // With nothing enabled there is no thread at all.
    if (_isSignalsEnabled || _isMapMessagesEnabled || _isPriorityMessagesEnabled)
        startSignalThread();
}

// ---- the registered client -----------------------------------------------

void DbusManagerClient::setInstance(DbusManagerClient* client)
{
    // Null does not unregister; that is the job of clearInstance. A second client simply replaces
    // the first.
    if (!client)
        return;
    std::lock_guard<std::mutex> lockSignal(gMutexSignal);
    std::lock_guard<std::mutex> lockTimeout(gMutexTimeout);
    _pDbusManagerClient = client;
    // Runs with both handler mutexes held, so it must take neither of them: std::mutex is not
    // recursive.
    client->wakeForRegistration();
}

void DbusManagerClient::clearInstance(DbusManagerClient* client)
{
    if (!client)
        return;
    // Waits for a running handler, so that none uses the client afterwards.
    std::lock_guard<std::mutex> lockSignal(gMutexSignal);
    // Same order as in setInstance; the opposite order could deadlock two threads. A GLib handler
    // already holds one of these mutexes, so it must not call this function.
    std::lock_guard<std::mutex> lockTimeout(gMutexTimeout);
    DbusManagerClient* expected = client;
    // Clears the pointer only if it still names this client. If B has replaced A, clearing A
    // leaves B registered. A failed exchange overwrites its first argument, hence the local copy.
    _pDbusManagerClient.compare_exchange_strong(expected, nullptr);
    // Waits for a dispatch pass that is running callbacks: the program's
    // destructor goes on to free what they use. On the dispatch thread
    // itself the pass is the caller's own.
    if (!client->isDispatchThread()) {
        // Nothing needs guarding here: getting the lock is itself the proof that the pass has
        // ended, so it is released at once.
        client->_mutexDispatch.lock();
        client->_mutexDispatch.unlock();
    }
}
