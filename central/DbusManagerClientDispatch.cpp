// DbusManagerClient: the signal table, the queues between the GLib handlers
// and the dispatch thread, the dispatch steps, the heartbeat and the senders.
#include "central/DbusManagerClient.h"

#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/TimeUtils.h"
#include "common/veskEncry.h"
#include "records/JsonMap.h"

#include <algorithm>
#include <iterator>

namespace {

using Client = DbusManagerClient;

// processTimeoutSignal keeps this timer id to itself when it comes with the client's own
// application id, so a program must not use it for a timer of its own: onPropertyUpdateTimeOut
// would not be called for it.
const int gHeartbeatTimerId = 12345;
// 30000 ms, so a heartbeat goes out about every 30 seconds.
const int gHeartbeatMillis = 30000;
// A heartbeat id is 600 plus the application id, so 601 to 699 stand for applications 1 to 99. The
// signal table must stay clear of this range, because processNotificationSignal looks there first.
const int gFirstHeartbeatSignal = 601;
const int gLastHeartbeatSignal = 699;

// One dispatch thread runs at a time in a process: a second client's thread
// waits until the first one's ends or its own client stops.
std::mutex gMutexDispatchThread;
// Waited on together with gMutexDispatchThread, which also guards the flag below. It is notified
// when a thread ends its loop and when a client stops.
std::condition_variable gDispatchThreadFree;
bool gDispatchThreadBusy = false;

// The result of getText is dropped, so a failed read and an empty stored text look the same to the
// pass functions: both give "".
std::string readText(Client& client, int textId)
{
    std::string text;
    int length = 0;
    client.getText(textId, text, length);
    return text;
}

// ---- what each signal passes to its callback ------------------------------

template <int (Client::*Callback)(int)> void passId(Client& client, int signalId)
{
    (client.*Callback)(signalId);
}

// The signal carries nothing but its id, so the current user and password are fetched from the
// store at the time of dispatch.
void passUser(Client& client, int)
{
    std::string user;
    std::string password;
    client.getUserInfoStore()->getUser(user, password);
    client.onPropertyUpdateWebServerUserChanged(user, password);
}

// getWifi has released its mutex by the time the callback runs, so the callback may make calls
// such as setSignal. If the read fails, the callback still runs, with two empty strings.
void passWifi(Client& client, int)
{
    std::string ssid;
    std::string passphrase;
    client.getWifi(ssid, passphrase);
    client.onPropertyUpdateWebServerSsidChanged(ssid, passphrase);
}

// The callback runs even when the text is empty or could not be read, unlike in
// passTelegramNotification and passReport, which then do nothing.
template <int TextId, int (Client::*Callback)(std::string)> void passText(Client& client, int)
{
    (client.*Callback)(readText(client, TextId));
}

// The stored message, after the current local time.
void passTelegramNotification(Client& client, int)
{
    const std::string text = readText(client, 102);
    if (text.empty())
        return;
    // The stored text is base64. It is decoded so that the time, a line break and two spaces can
    // go in front, and the whole is encoded again, so the callback receives base64 too.
    std::string message = TimeUtils::currentDateTime() + "\n  " + veskEncry::base64Decode(text);
    client.onRequestNotificationByTelegram(veskEncry::base64Encode(message));
}

// A report request is the base64 of a JSON object.
template <int TextId, int (Client::*Callback)(int, int, std::string)> void passReport(Client& client, int)
{
    const std::string text = readText(client, TextId);
    if (text.empty())
        return;
    JsonMap json;
    json.parse(veskEncry::base64Decode(text));
    // These defaults reach the callback for any field that is absent, empty or not a number. A
    // request with reportFormat "2", day "7" and no SensorType ends in a call with 2, 7 and "".
    int format = 0;
    int days = 0;
    std::string sensorType;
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
    (client.*Callback)(format, days, sensorType);
}

// The callback always runs. It gets 0 when the text is empty or could not be read.
void passWeatherRequest(Client& client, int)
{
    const std::string text = readText(client, 105);
    int value = 0;
    if (!text.empty())
        GeneralUtils::stringToInt(text, value);
    client.onRequestWeatherForcast(value);
}

// ---- the signal table ------------------------------------------------------

struct SignalSlot {
    // Must be unique in the table, since slotOf takes the first match and a second row with the
    // same id would never be dispatched.
    int id;
    int (Client::*sender)(); // null: raised by a request writer
    // Runs on the dispatch thread while processSignals holds _mutexDispatch, so a slow callback
    // delays all records that follow.
    void (*dispatch)(Client& client, int signalId);
};

// The table serves both directions: raiseSignalOf finds the id for a sender, and slotOf finds the
// dispatch function for an id that arrived. A new signal needs one row here and, unless its sender
// is null, one line in the sender list at the end. Both searches go through the rows one by one,
// so their order does not matter.
const SignalSlot gSignalSlots[] = {
    { 0, &Client::signalWebServerUserChanged, passUser },
    { 1, &Client::signalWebServerSsidChanged, passWifi },
    { 2, &Client::signalWebServerProcessStopped, passId<&Client::onPropertyUpdateWebServerProcessStopped> },
    { 3, &Client::signalWebServerProcessRestarted,
        passId<&Client::onPropertyUpdateWebServerProcessRestarted> },
    { 4, &Client::signalWebServerUserIsLoggedIn, passId<&Client::onPropertyUpdateWebServerUserIsLoggedIn> },
    { 5, &Client::signalPortalHttpsEnabled, passId<&Client::onPropertyUpdatePortalHttpsEnabled> },
    { 6, &Client::signalEnabledOledChanged, passId<&Client::onPropertyEnabledOledChanged> },
    { 7, &Client::signalEnabledSensorChanged, passId<&Client::onPropertyEnabledSensorChanged> },
    { 8, &Client::signalTouchButtonEnabled, passId<&Client::onPropertyUpdateTouchButtonEnabled> },
    { 9, &Client::signalTouchButtonDisabled, passId<&Client::onPropertyUpdateTouchButtonDisabled> },
    { 10, &Client::signalConfigOLEDChanged, passId<&Client::onPropertyConfigOLEDChanged> },
    { 11, &Client::signalWebServerPhysButtonsChanged,
        passId<&Client::onPropertyUpdateWebServerPhysButtonsChanged> },
    { 12, &Client::signalBlocklyEnabled, passId<&Client::onPropertyUpdateBlocklyEnabled> },
    { 13, &Client::signalASEnabled, passId<&Client::onPropertyUpdateASEnabled> },
    { 14, &Client::signalInterpreterScriptChanged,
        passId<&Client::onPropertyUpdateInterpreterScriptChanged> },
    { 15, &Client::signalInterpreterScriptASChanged,
        passId<&Client::onPropertyUpdateInterpreterScriptASChanged> },
    { 16, &Client::signalMLEnabled, passId<&Client::onPropertyUpdateMLEnabled> },
    { 17, &Client::signalInterpreterScriptMLChanged,
        passId<&Client::onPropertyUpdateInterpreterScriptMLChanged> },
    { 100, &Client::signalNetwork100, passId<&Client::onPropertyUpdateNetworkSignal100> },
    { 101, &Client::signalNetwork101, passId<&Client::onPropertyUpdateNetworkSignal101> },
    { 102, &Client::signalWorkStationStopped, passId<&Client::onPropertyUpdateWorkStationStopped> },
    { 103, &Client::signalWorkStationStarted, passId<&Client::onPropertyUpdateWorkStationStarted> },
    { 200, &Client::signalRESTfulUserInvalided, passId<&Client::onPropertyUpdateRESTfulUserInvalided> },
    { 201, &Client::signalRESTful201, passId<&Client::onPropertyUpdateRESTfulSignal201> },
    { 202, &Client::signalRESTfulUserLoggedIn, passId<&Client::onPropertyUpdateRESTfulUserLoggedIn> },
    { 203, &Client::signalRESTfulUserLoggedOut, passId<&Client::onPropertyUpdateRESTfulUserLoggedOut> },
    { 204, &Client::signalRESTfulProcessStopped, passId<&Client::onPropertyUpdateRESTfulProcessStopped> },
    { 205, &Client::signalRESTfulProcessStarted, passId<&Client::onPropertyUpdateRESTfulProcessStarted> },
    { 206, &Client::signalRESTfulDeviceRegistered, passId<&Client::onPropertyUpdateRESTfulDeviceRegistered> },
    { 207, &Client::signalRESTfulDeviceDeleted, passId<&Client::onPropertyUpdateRESTfulDeviceDeleted> },
    { 208, &Client::signalRequestUnregisterDevice, passId<&Client::onRequestUnregisterDevice> },
    { 300, &Client::signalAccessPointStopped, passId<&Client::onPropertyUpdateAccessPointStopped> },
    { 301, &Client::signalAccessPointStarted, passId<&Client::onPropertyUpdateAccessPointStarted> },
    { 400, &Client::signalTransportStopped, passId<&Client::onPropertyUpdateTransportStopped> },
    { 401, &Client::signalTransportStarted, passId<&Client::onPropertyUpdateTransportStarted> },
    { 402, &Client::signalTransport402, passId<&Client::onPropertyUpdateTransportSignal402> },
    { 500, &Client::signalElectricDeviceChanged, passId<&Client::onPropertyUpdateElectricDeviceChanged> },
    { 501, &Client::signalFanEnabled, passId<&Client::onPropertyUpdateFanEnabled> },
    { 502, &Client::signalBuzzerEnabled, passId<&Client::onPropertyUpdateBuzzerEnabled> },
    { 503, &Client::signalRequestReportAllSensorsToZPC, passId<&Client::onRequestReportAllSensorsToZPC> },
    { 504, &Client::signalShowErrorNotificationOnLed, passId<&Client::onShowErrorNotificationOnLed> },
    { 505, &Client::signalLocationChanged, passId<&Client::onPropertyUpdateLocationChanged> },
    { 550, &Client::signalSensorPCF8591Changed, passId<&Client::onPropertySensorPCF8591Changed> },
    { 551, &Client::signalSensorMCP4725Changed, passId<&Client::onPropertySensorMCP4725Changed> },
    { 552, &Client::signalSensor552, passId<&Client::onPropertySensorSignal552> },
    { 553, &Client::signalSensorMCP23017Changed, passId<&Client::onPropertySensorMCP23017Changed> },
    { 700, &Client::signalInternetErrorConnection, passId<&Client::onPropertyUpdateInternetErrorConnection> },
    { 750, &Client::signal750, passId<&Client::onPropertyUpdateSignal750> },
    { 1000, &Client::signal1000, passId<&Client::onPropertyUpdateSignal1000> },
    { 1100, &Client::signalRequestTelegramUnregister, passId<&Client::onRequestTelegramUnregister> },
    { 1101, &Client::signalRequestTelegramRegister, passId<&Client::onRequestTelegramRegister> },
    { 1102, nullptr, passText<100, &Client::onRequestSendEmail> },
    { 1103, nullptr, passText<101, &Client::onRequestSendSMS> },
    { 1104, nullptr, passTelegramNotification },
    { 1105, nullptr, passReport<103, &Client::onRequestReportEmail> },
    { 1106, nullptr, passReport<104, &Client::onRequestReportTelegram> },
    { 1107, &Client::signalRequestWebHook, passId<&Client::onRequestWebHook> },
    { 1108, &Client::signalRequestTelegramChannel, passId<&Client::onRequestTelegramChannel> },
    { 1109, &Client::signalMqttChanged, passId<&Client::onPropertyUpdateMqttChanged> },
    { 1120, nullptr, passWeatherRequest },
    { 1121, &Client::signalWeatherDataChanged, passId<&Client::onPropertyUpdateWeatherDataChanged> },
    { 1122, &Client::signalRequestWeatherForcastGPS, passId<&Client::onRequestWeatherForcastGPS> },
    { 1200, &Client::signalMulticastDeviceInfo, passId<&Client::onPropertyUpdateMulticastDeviceInfo> },
};

// Returns null for an unknown id. The pointer is to static data and stays valid for the life of
// the program.
const SignalSlot* slotOf(int signalId)
{
    auto found = std::find_if(std::begin(gSignalSlots), std::end(gSignalSlots),
        [signalId](const SignalSlot& slot) { return slot.id == signalId; });
    return found == std::end(gSignalSlots) ? nullptr : found;
}

// Raises the signal that the table gives the sender.
int raiseSignalOf(Client& client, int (Client::*sender)())
{
    // Senders are told apart by their member pointer, so each may stand in only one row; with two,
    // only the first id would be raised.
    auto found = std::find_if(std::begin(gSignalSlots), std::end(gSignalSlots),
        [sender](const SignalSlot& slot) { return slot.sender == sender; });
    if (found != std::end(gSignalSlots))
        client.setSignal(found->id);
    // The result is 0 in every case, also when the sender has no row or setSignal could not
    // deliver.
    return 0;
}

// Takes one record without waiting. The count goes down only when a record was really taken, which
// balances the single increment wakeDispatch makes for each push. A null queue means the program
// did not subscribe to that kind.
template <typename T>
bool popRecord(const std::unique_ptr<ThreadSafeQueue<T>>& queue, T& record, std::atomic<int>& pending)
{
    if (!queue || !queue->tryPop(record))
        return false;
    --pending;
    return true;
}

// False when the program did not subscribe to the record's kind.
template <typename T> bool pushRecord(const std::unique_ptr<ThreadSafeQueue<T>>& queue, T record)
{
    if (!queue)
        return false;
    queue->push(std::move(record));
    return true;
}

} // namespace

// ---- queues ----------------------------------------------------------------

// The count changes under the dispatch mutex, so the dispatch thread either
// sees it before it waits or is already waiting when notified.
void DbusManagerClient::wakeDispatch()
{
    // The record is already in its queue at this point, so a dispatch thread busy with another
    // record may pop it before it is counted. The count can then drop to -1 until this increment
    // brings it back to 0, which is why it is signed and the waits test for > 0. The dispatch
    // thread holds this mutex while callbacks run, so a callback must not get here on that thread.
    std::lock_guard<std::mutex> lock(_mutexDispatch);
    ++_pendingSignals;
    _condDispatch.notify_one();
}

void DbusManagerClient::addNotificationSignal(int signalId)
{
    // Pushing comes first, so that a woken thread finds the record in place. Without a
    // subscription nothing is queued, and nothing may be counted either.
    if (pushRecord(_pNotificationQueue, notificationSignal { signalId }))
        wakeDispatch();
}

void DbusManagerClient::addTimeoutSignal(int appId, int timerId)
{
    if (pushRecord(_pTimeoutQueue, timeoutSignal { appId, timerId }))
        wakeDispatch();
}

void DbusManagerClient::addAlarmClockSignal(int appId, int alarmId)
{
    if (pushRecord(_pAlarmClockQueue, alarmClockSignal { appId, alarmId }))
        wakeDispatch();
}

void DbusManagerClient::addPriorityMessageSignal(int appId, int code, const std::string& textId)
{
    if (pushRecord(_pPriorityMessageQueue, priorityMessageSignal { appId, code, textId }))
        wakeDispatch();
}

void DbusManagerClient::addMapMessageSignal(
    int appId, int type, const std::map<std::string, std::string>& data)
{
    if (pushRecord(_pMapMessageQueue, mapMessageSignal { appId, type, data }))
        wakeDispatch();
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

// ---- dispatch thread -------------------------------------------------------

void DbusManagerClient::startSignalThread()
{
    // _isRunning must already be true, or signalThreadMain returns without ever entering the loop.
    _signalThread = std::thread(&DbusManagerClient::signalThreadMain, this);
    _isThreadStarted = true;
}

void DbusManagerClient::signalThreadMain(DbusManagerClient* client)
{
    {
        std::unique_lock<std::mutex> lock(gMutexDispatchThread);
        // Waits for one of two events: the previous dispatch thread has finished, or this client
        // was stopped while still in line.
        gDispatchThreadFree.wait(lock, [client] { return !gDispatchThreadBusy || !client->_isRunning; });
        // Stopping wins even if the turn has come free. The flag was not taken yet, so there is
        // nothing to give back.
        if (!client->_isRunning)
            return;
        gDispatchThreadBusy = true;
    }
    // Runs without gMutexDispatchThread. Holding it would block stopSignalThread, which needs it,
    // and the loop could then not be stopped cleanly.
    client->signalLoop();
    {
        std::lock_guard<std::mutex> lock(gMutexDispatchThread);
        gDispatchThreadBusy = false;
    }
    // All waiters are woken, since each watches its own client as well as the flag. The first to
    // get the mutex sets the flag again and the others go back to waiting.
    gDispatchThreadFree.notify_all();
}

// Asks the thread to end but does not join it. A callback that is running is not interrupted; from
// another thread this method even waits for it, because processSignals holds the mutex.
void DbusManagerClient::stopSignalThread()
{
    {
        // On the dispatch thread itself (a callback destroys its client) the
        // mutex is already held and nothing waits.
        std::unique_lock<std::mutex> lock(_mutexDispatch, std::defer_lock);
        if (!isDispatchThread())
            lock.lock();
        // Changed under the mutex, otherwise the dispatch thread could test the old value and then
        // fall asleep after the notification had passed.
        _isRunning = false;
        _condDispatch.notify_all();
    }
    // A thread still waiting for its turn.
    std::lock_guard<std::mutex> lock(gMutexDispatchThread);
    // The thread in line tests _isRunning under this second mutex. Taking it after the flag has
    // changed ensures that the thread either sees the new value or is already waiting when
    // notified.
    gDispatchThreadFree.notify_all();
}

bool DbusManagerClient::isDispatchThread() const
{
    // Before the thread is started, get_id() gives the id that stands for no thread, which equals
    // no running thread's id, so the answer is false.
    return _signalThread.get_id() == std::this_thread::get_id();
}

// Records that arrived while no client was registered are dispatched once
// one is.
void DbusManagerClient::wakeForRegistration()
{
    // The dispatch thread already holds the mutex during a callback, and locking it again would
    // deadlock. No wake-up is needed either, because the thread tests its condition again before
    // it next waits.
    if (isDispatchThread())
        return;
    std::lock_guard<std::mutex> lock(_mutexDispatch);
    if (_pendingSignals > 0)
        _condDispatch.notify_all();
}

void DbusManagerClient::signalLoop()
{
    // Each pass either waits for work or handles what is there, so a stop takes effect after the
    // pass in progress.
    while (_isRunning)
        processSignals();
}

void DbusManagerClient::processSignals()
{
    // Held until the end of the pass, callbacks included. Other threads that add a record or stop
    // the client wait for that long; only the wait below releases it.
    std::unique_lock<std::mutex> lock(_mutexDispatch);
    // Records left while no client is registered wait too: the steps would
    // not take them, and the loop would spin. Registration wakes the thread.
    _condDispatch.wait(lock, [this] { return (_pendingSignals > 0 && getInstance()) || !_isRunning; });
    // Each step takes at most one record, so no kind can starve the others. With three
    // notifications and one timeout queued, the first pass handles a notification and the timeout,
    // and the next two passes the remaining notifications. A pass woken by a stop still goes
    // through the steps once.
    processNotificationSignal();
    processTimeoutSignal();
    processAlarmClockSignal();
    processPriorityMessageSignal();
    processMapMessageSignal();
}

// Ids that no slot takes are dropped.
void DbusManagerClient::processNotificationSignal()
{
    // The record comes from this object's queue, but the callback goes to the registered client,
    // which need not be the same object. The client is tested before the pop, so a record is not
    // lost when none is registered.
    DbusManagerClient* client = getInstance();
    notificationSignal record;
    if (!client || !popNotificationSignal(record))
        return;
    const int id = record.signalId;
    // Table ids go to their slot. Id 607 has none but lies in the heartbeat range, so it becomes
    // onAppHeartbeat(7).
    if (const SignalSlot* slot = slotOf(id))
        slot->dispatch(*client, id);
    else if (id >= gFirstHeartbeatSignal && id <= gLastHeartbeatSignal)
        client->onAppHeartbeat(id - 600);
}

void DbusManagerClient::processTimeoutSignal()
{
    DbusManagerClient* client = getInstance();
    timeoutSignal record;
    if (!client || !popTimeoutSignal(record))
        return;
    // The client's own heartbeat timer is dealt with here and does not reach the callback. Each
    // expiry sends a heartbeat and starts the timer for the next one, so the chain ends if this
    // restart fails. The same timer id from another application is passed on as an ordinary
    // timeout.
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
    // Nothing is filtered by application here. The id is passed along so that the callback can
    // tell whose alarm it is.
    client->onPropertyUpdateAlarm(record.appId, record.alarmId);
}

void DbusManagerClient::processPriorityMessageSignal()
{
    DbusManagerClient* client = getInstance();
    priorityMessageSignal record;
    if (!client || !_isPriorityMessagesEnabled || !popPriorityMessageSignal(record))
        return;
    // The record already holds all that the callback needs, so no further call to the service is
    // made, unlike for the notifications that only point to a stored text.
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

// ---- heartbeat and senders -------------------------------------------------

int DbusManagerClient::registerWatchDog()
{
    // Sends the first heartbeat at once and then starts the timer; the later ones come from
    // processTimeoutSignal. They therefore depend on the timeout queue and on the dispatch thread:
    // without a subscription addTimeoutSignal drops the expiry and only the first heartbeat is
    // sent.
    const int appId = getAppId();
    VESK_LOG_INFO("registerWatchDog:: Appid =[%d] and TimerId=[%d]\n", appId, gHeartbeatTimerId);
    signalAppHeartbeat(appId);
    // Only the start of the timer decides the result. A first heartbeat that failed is not
    // reported here.
    return _pTimerInfoStore->startTimeout(gHeartbeatTimerId, gHeartbeatMillis);
}

// Application ids must lie between 1 and 99. Application 7 raises 607, but 100 would raise 700,
// which the signal table dispatches as a different signal. The result is always 0, whatever
// setSignal returned.
int DbusManagerClient::signalAppHeartbeat(int appId)
{
    setSignal(appId + 600);
    return 0;
}

// Each sender raises the id the signal table gives it.
#define VESK_SIGNAL_SENDER(name)                                                                             \
    int DbusManagerClient::name()                                                                            \
    {                                                                                                        \
        return raiseSignalOf(*this, &DbusManagerClient::name);                                               \
    }

// Each name needs its row in the signal table; without one the sender compiles, raises nothing and
// still returns 0. The ids whose row has a null sender have no line here, and neither has the
// heartbeat, because its id depends on the application.
VESK_SIGNAL_SENDER(signalWebServerUserChanged)
VESK_SIGNAL_SENDER(signalWebServerSsidChanged)
VESK_SIGNAL_SENDER(signalWebServerProcessStopped)
VESK_SIGNAL_SENDER(signalWebServerProcessRestarted)
VESK_SIGNAL_SENDER(signalWebServerUserIsLoggedIn)
VESK_SIGNAL_SENDER(signalPortalHttpsEnabled)
VESK_SIGNAL_SENDER(signalEnabledOledChanged)
VESK_SIGNAL_SENDER(signalEnabledSensorChanged)
VESK_SIGNAL_SENDER(signalTouchButtonEnabled)
VESK_SIGNAL_SENDER(signalTouchButtonDisabled)
VESK_SIGNAL_SENDER(signalConfigOLEDChanged)
VESK_SIGNAL_SENDER(signalWebServerPhysButtonsChanged)
VESK_SIGNAL_SENDER(signalBlocklyEnabled)
VESK_SIGNAL_SENDER(signalASEnabled)
VESK_SIGNAL_SENDER(signalInterpreterScriptChanged)
VESK_SIGNAL_SENDER(signalInterpreterScriptASChanged)
VESK_SIGNAL_SENDER(signalMLEnabled)
VESK_SIGNAL_SENDER(signalInterpreterScriptMLChanged)
VESK_SIGNAL_SENDER(signalNetwork100)
VESK_SIGNAL_SENDER(signalNetwork101)
VESK_SIGNAL_SENDER(signalWorkStationStopped)
VESK_SIGNAL_SENDER(signalWorkStationStarted)
VESK_SIGNAL_SENDER(signalRESTfulUserInvalided)
VESK_SIGNAL_SENDER(signalRESTful201)
VESK_SIGNAL_SENDER(signalRESTfulUserLoggedIn)
VESK_SIGNAL_SENDER(signalRESTfulUserLoggedOut)
VESK_SIGNAL_SENDER(signalRESTfulProcessStopped)
VESK_SIGNAL_SENDER(signalRESTfulProcessStarted)
VESK_SIGNAL_SENDER(signalRESTfulDeviceRegistered)
VESK_SIGNAL_SENDER(signalRESTfulDeviceDeleted)
VESK_SIGNAL_SENDER(signalRequestUnregisterDevice)
VESK_SIGNAL_SENDER(signalAccessPointStopped)
VESK_SIGNAL_SENDER(signalAccessPointStarted)
VESK_SIGNAL_SENDER(signalTransportStopped)
VESK_SIGNAL_SENDER(signalTransportStarted)
VESK_SIGNAL_SENDER(signalTransport402)
VESK_SIGNAL_SENDER(signalElectricDeviceChanged)
VESK_SIGNAL_SENDER(signalFanEnabled)
VESK_SIGNAL_SENDER(signalBuzzerEnabled)
VESK_SIGNAL_SENDER(signalRequestReportAllSensorsToZPC)
VESK_SIGNAL_SENDER(signalShowErrorNotificationOnLed)
VESK_SIGNAL_SENDER(signalLocationChanged)
VESK_SIGNAL_SENDER(signalSensorPCF8591Changed)
VESK_SIGNAL_SENDER(signalSensorMCP4725Changed)
VESK_SIGNAL_SENDER(signalSensor552)
VESK_SIGNAL_SENDER(signalSensorMCP23017Changed)
VESK_SIGNAL_SENDER(signalInternetErrorConnection)
VESK_SIGNAL_SENDER(signal750)
VESK_SIGNAL_SENDER(signal1000)
VESK_SIGNAL_SENDER(signalRequestTelegramUnregister)
VESK_SIGNAL_SENDER(signalRequestTelegramRegister)
VESK_SIGNAL_SENDER(signalRequestWebHook)
VESK_SIGNAL_SENDER(signalRequestTelegramChannel)
VESK_SIGNAL_SENDER(signalMqttChanged)
VESK_SIGNAL_SENDER(signalWeatherDataChanged)
VESK_SIGNAL_SENDER(signalRequestWeatherForcastGPS)
VESK_SIGNAL_SENDER(signalMulticastDeviceInfo)

#undef VESK_SIGNAL_SENDER
