/*
 * Runs the session with the node as a state machine on one thread: run() waits at the gate, takes
 * the step for the current state, then sleeps _wait seconds. A good session goes through Init and
 * Login to Online, where each further step sends a ping. A failed connect or login ends in a step
 * that closes the gate, and the thread stays parked until a start signal sets Init and opens it.
 * Central signals and hub calls steer the loop from outside through _state and the gate.
 */
#include "transport/daemon/VeskHeartBeat.h"

#include "central/RestfulInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/Logger.h"
#include "common/ThreadGate.h"
#include "common/VeskEnvironment.h"
#include "records/JsonMap.h"
#include "transport/daemon/Configureation.h"
#include "transport/daemon/VeskClient.h"
#include "transport/daemon/VeskTransport.h"

#include <chrono>
#include <iostream>

VeskHeartBeat::VeskHeartBeat(Subject* hub)
    : ObserverBase(hub)
    , _gate(std::make_unique<ThreadGate>())
{
    VESK_LOG_INFO("Contructor\n");
    // The thread waits at the closed gate before any signal can arrive.
    _gate->close();
    // Set before the thread starts, because run() returns at once when it finds _running false.
    _running = true;
    _thread = std::thread([this] { run(); });
    if (hub) {
        enableSignals();
        enableMapMessages();
        if (connect() == 1) {
            DbusManagerClient::setInstance(this);
            registerWatchDog();
        }
    }
}

VeskHeartBeat::~VeskHeartBeat()
{
    VESK_LOG_INFO("Destructor start\n");
    {
        // No central callback runs from here on.
        std::lock_guard<std::mutex> callback(_callbackMutex);
        _closing = true;
    }
    {
        // Changed under _sleepMutex so that a thread between its check of _running and its wait
        // cannot miss the notify below.
        std::lock_guard<std::mutex> lock(_sleepMutex);
        _running = false;
    }
    _sleepWake.notify_all();
    // Lets a thread parked at the gate through; run() then sees _running false and leaves, so the
    // join can end.
    _gate->release();
    if (_thread.joinable())
        _thread.join();
    DbusManagerClient::clearInstance(this);
    VESK_LOG_INFO("Destructor end \n");
}

int VeskHeartBeat::getState()
{
    std::lock_guard<std::mutex> lock(_stateMutex);
    return _state;
}

void VeskHeartBeat::setState(int state)
{
    std::lock_guard<std::mutex> lock(_stateMutex);
    _state = state;
}

// Cuts to whole seconds and turns a result outside 30 to 1000 into 30: an untouched 60000 gives
// 60, while 29999 gives 29 and 2000000 gives 2000, so both end as 30.
int VeskHeartBeat::pingPeriod()
{
    int millis = 60000;
    getRestfulInfoStore()->getHeartBeatPeriod(millis);
    const int seconds = millis / 1000;
    return (seconds >= 30 && seconds <= 1000) ? seconds : 30;
}

// Only the end of the thread cuts the second short; after a notify from begin() or a spurious
// wake-up the predicate goes back to waiting.
bool VeskHeartBeat::sleepSecond()
{
    std::unique_lock<std::mutex> lock(_sleepMutex);
    _sleepWake.wait_for(
        lock, std::chrono::milliseconds(VeskEnvironment::scaledMillis(1000)), [this] { return !_running; });
    return _running;
}

void VeskHeartBeat::begin()
{
    {
        std::lock_guard<std::mutex> lock(_sleepMutex);
        _begun = true;
    }
    _sleepWake.notify_all();
}

void VeskHeartBeat::run()
{
    {
        // No session work before main has wired the client and the controller.
        std::unique_lock<std::mutex> lock(_sleepMutex);
        _sleepWake.wait(lock, [this] { return _begun || !_running; });
    }
    while (_running) {
        _gate->wait();
        if (!_running)
            break;
        const int state = getState();
        VESK_LOG_INFO("run::getState=[%d]\n", state);
        runStep(state);
        VESK_LOG_INFO("run::timeSleep=[%d]\n", _wait);
        // Sleeping in one-second slices lets a stop or a new Init take effect within about a
        // second instead of after a whole ping period. With _wait 0 the next step follows at once.
        for (int i = 0; i < _wait; ++i) {
            if (!sleepSecond())
                break;
            const int now = getState();
            if (now == Stopped || now == Init)
                break;
        }
    }
}

void VeskHeartBeat::runStep(int state)
{
    switch (state) {
    case Init:
        startStateInit();
        break;
    case Login:
        startStateLogin();
        break;
    case Online:
        startStateOnline();
        break;
    case Stopped:
        startStateStopped();
        break;
    case ErrorConnection:
        startStateErrorConnection();
        break;
    default:
        break;
    }
}

void VeskHeartBeat::startStateInit()
{
    VESK_LOG_INFO("startStateInit\n");
    _connected = false;
    RestfulInfoStore* store = getRestfulInfoStore();
    std::string deviceId;
    std::string token;
    store->getDeviceId(deviceId);
    store->getNodeAccessToken(token);
    std::string hash;
    std::string divisor;
    store->makeTimeToken(token, "SHA-256", hash, divisor);
    // VeskTransport::maskedUri() finds the hash by the "/SHA-256/" in front of it, so a change to
    // this layout must be made there too.
    const std::string path = "/" + deviceId + "/SHA-256/" + hash + "/" + divisor;
    std::shared_ptr<VeskTransport> transport = VeskTransport::getInstance();
    const int result = transport->connect(path);
    // A tear-down meanwhile owns the state: this connection is no longer
    // the session's.
    if (!transport->isCurrent() || getState() != Init)
        return;
    if (result == 0) {
        setState(Login);
        _wait = 0;
        // Emptied so that the login step, which waits for an id to appear, does not take that of
        // an earlier session for the new one.
        Configureation::getInstance()->setSessionId("");
        _connected = true;
    } else {
        setState(ErrorConnection);
    }
}

// Posts the login command, then polls the settings for a session id up to 120 times at 500 ms,
// about 60 seconds before scaling. A change to Stopped ends the poll early. Without an id the
// state becomes Stopped, and the next step announces that and destroys the connection.
void VeskHeartBeat::startStateLogin()
{
    if (_hub)
        _hub->post(Subject::kEventCommand, VeskClient::kCommandLogin);
    Configureation* settings = Configureation::getInstance();
    std::string sessionId;
    for (int i = 0; i < 120 && _running; ++i) {
        if (getState() == Stopped)
            break;
        sessionId = settings->getSessionId();
        if (!sessionId.empty())
            break;
        std::unique_lock<std::mutex> lock(_sleepMutex);
        _sleepWake.wait_for(lock, std::chrono::milliseconds(VeskEnvironment::scaledMillis(500)),
            [this] { return !_running; });
    }
    // destroyWebSocket() and detach() change the state under the same lock, so neither can fall
    // between the check for Login and the change to Online.
    std::lock_guard<std::recursive_mutex> session(_sessionMutex);
    if (!sessionId.empty() && getState() == Login) {
        VESK_LOG_INFO("Session Id =[***]\n");
        setState(Online);
        _wait = pingPeriod();
        return;
    }
    if (getState() == Login) {
        VESK_LOG_INFO("Session is empty\n");
        setState(Stopped);
    }
}

void VeskHeartBeat::startStateOnline()
{
    if (_hub)
        _hub->post(Subject::kEventCommand, VeskClient::kCommandPing);
    _wait = pingPeriod();
}

void VeskHeartBeat::startStateStopped()
{
    std::lock_guard<std::recursive_mutex> session(_sessionMutex);
    _connected = false;
    _wait = 1;
    VESK_LOG_INFO("startStateStopped time =[%d]\n", _wait);
    _gate->close();
    if (_hub)
        _hub->post(Subject::kEventLifecycle, Lifecycle::kStopped);
    VeskTransport::destroy();
}

// Unlike the Stopped step this posts no lifecycle event. The state stays ErrorConnection behind a
// closed gate, so the next connect waits for a start signal.
void VeskHeartBeat::startStateErrorConnection()
{
    std::lock_guard<std::recursive_mutex> session(_sessionMutex);
    _connected = false;
    _wait = 3;
    VESK_LOG_INFO("startStateErrorConnection  time =[%d]\n", _wait);
    _gate->close();
    VeskTransport::destroy();
}

void VeskHeartBeat::destroyWebSocket(bool announce)
{
    VESK_LOG_INFO("device destroyWebSocket::start.\n");
    {
        std::lock_guard<std::recursive_mutex> session(_sessionMutex);
        // A repeated call finds Stopped and does nothing, so kStopped is not posted again.
        if (getState() != Stopped) {
            _connected = false;
            setState(Stopped);
            _gate->close();
            if (announce && _hub)
                _hub->post(Subject::kEventLifecycle, Lifecycle::kStopped);
            VeskTransport::destroy();
        }
    }
    VESK_LOG_INFO("device destroyWebSocket::end.\n");
}

int VeskHeartBeat::setActivityLifecycle(int lifecycle)
{
    VESK_LOG_INFO("start state=[%d]\n", lifecycle);
    // Passing false keeps a tear-down that comes from a lifecycle change from posting another
    // lifecycle event.
    if (lifecycle == 0 || lifecycle == 1 || lifecycle == 2)
        destroyWebSocket(false);
    VESK_LOG_INFO("setActivityLifecycle::end\n");
    return 1;
}

// Posts nothing, and destroys the transport even when the state is already Stopped. _startMutex is
// taken before _sessionMutex; code that needs both must keep this order.
void VeskHeartBeat::detach()
{
    std::lock_guard<std::mutex> start(_startMutex);
    std::lock_guard<std::recursive_mutex> session(_sessionMutex);
    if (getState() != Stopped) {
        setState(Stopped);
        _gate->close();
    }
    _connected = false;
    // Closes the connection, or ends a connect that still waits.
    VeskTransport::destroy();
}

// Step 0 turns on test mode, in which start signals leave the state alone and stop signals tear
// nothing down. Other steps read a state number from standard input and run Init, Login or Stopped
// on the caller's thread.
void VeskHeartBeat::runTestStep(int step)
{
    if (step == 0) {
        _testMode = true;
        return;
    }
    int state = -1;
    if (!(std::cin >> state)) {
        std::cin.clear();
        std::cin.ignore(1, '\n');
        return;
    }
    if (state == Init || state == Login || state == Stopped) {
        runStep(state);
    } else {
        int ignored = 0;
        std::cin >> ignored;
    }
}

int VeskHeartBeat::onTimeout(int observerType, int timerId)
{
    if (observerType != 0)
        return 0;
    VESK_LOG_INFO("onTimeout threadId=[%d] and id=[%d]\n", observerType, timerId);
    return 1;
}

// Packs both numbers into one id for the central service: type 3 with timer 5 gives 305, which
// onPropertyUpdateTimeOut() splits back into 3 and 5. timerId must therefore stay below 100.
void VeskHeartBeat::startTimer(int observerType, int timerId, int seconds)
{
    const int id = observerType * 100 + timerId;
    VESK_LOG_INFO("startTimeoutMillis id=[%d]\n", id);
    getTimerInfoStore()->startTimeout(id, seconds * 1000);
}

void VeskHeartBeat::cancelTimer(int observerType, int timerId)
{
    const int id = observerType * 100 + timerId;
    VESK_LOG_INFO("cancelTimer id= [%d]\n", id);
    getTimerInfoStore()->cancelTimeout(id);
}

int VeskHeartBeat::onMessage(int id)
{
    VESK_LOG_INFO("onMessage::new params from Cloud with id=[%d]\n", id);
    // VeskServer dispatches id 0 after a control message that the controller accepted.
    if (id == 0)
        signalElectricDeviceChanged();
    return 1;
}

int VeskHeartBeat::onPropertyUpdateRESTfulDeviceRegistered(int)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    Configureation::getInstance()->reload();
    return 1;
}

int VeskHeartBeat::onPropertyUpdateTransportStarted(int)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    if (_connected) {
        VESK_LOG_INFO("webSocket is connecting to Cloud.\n");
        return 1;
    }
    const int state = getState();
    std::lock_guard<std::mutex> start(_startMutex);
    VESK_LOG_INFO("webSocket is NOT connecting to Cloud.\n");
    // Only a session that has ended starts over at Init; in other states the signal just opens the
    // gate.
    if ((state == Stopped || state == ErrorConnection) && !_testMode)
        setState(Init);
    _gate->release();
    return 1;
}

void VeskHeartBeat::stopSession()
{
    if (!_testMode && _connected) {
        VESK_LOG_INFO("webSocket is connecting to Cloud.\n");
        destroyWebSocket(true);
    } else {
        VESK_LOG_INFO("webSocket is NOT connecting to Cloud.\n");
    }
}

int VeskHeartBeat::onPropertyUpdateTransportStopped(int)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    stopSession();
    return 1;
}

int VeskHeartBeat::onPropertyUpdateInternetErrorConnection(int)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    stopSession();
    return 1;
}

int VeskHeartBeat::onPropertyUpdateMapMessageSignal(int, int type, std::map<std::string, std::string> data)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    VESK_LOG_INFO("onPropertyUpdateMapMessageSignal type=[%d]\n", type);
    if (type != 1) {
        VESK_LOG_INFO("DBUS_MAP_SIGNAL_TYPE not recognized[%d].\n", type);
        return 1;
    }
    const int state = getState();
    VESK_LOG_INFO("onPropertyUpdateMapMessageSignal::STATE=[%d]\n", state);
    // Parameters that change while the session is not Online are dropped here, not kept for later.
    if (state != Online || !_hub)
        return 1;
    JsonMap map;
    map.assignStrings(data);
    std::string json;
    map.toJson(json);
    const std::string command = std::string(VeskClient::kCommandParams) + json;
    _hub->post(Subject::kEventCommand, command);
    VESK_LOG_INFO("rawJson=[%s]\n", command.c_str());
    return 1;
}

int VeskHeartBeat::onPropertyUpdateTimeOut(int appId, int timerId)
{
    std::lock_guard<std::mutex> callback(_callbackMutex);
    if (_closing)
        return 1;
    if (appId != kAppId)
        return 1;
    VESK_LOG_INFO("onPropertyUpdateTimeOut appId=[%d] and id=[%d].\n", appId, timerId);
    // Id 2 is used up here and does not reach the observers; type 0 with timer 2 would pack to the
    // same id.
    if (timerId == 2) {
        Configureation::getInstance()->reloadWsUrl();
        return 1;
    }
    if (_hub)
        _hub->dispatchTimeout(timerId / 100, timerId % 100);
    VESK_LOG_INFO("onMessageTimeout ThreadId=[%d] and Id=[%d].\n", timerId / 100, timerId % 100);
    return 1;
}
