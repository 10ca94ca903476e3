/*
 * Runs the enabled script on a worker thread, one pass for each wake-up it accepts. The worker
 * waits on _wake until wakeUp() sets _woken or the destructor clears _running; pass() then sleeps
 * out the interval, picks and decodes a script and runs it. The worker holds _mutex except while
 * it waits.
 */
#include "interpreter/InterpreterThread.h"

#include "central/GpioInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "interpreter/GpioBinding.h"
#include "interpreter/Interpreter.h"
#include "interpreter/ScriptConfiguration.h"

InterpreterThread::InterpreterThread(GpioBinding* binding)
    : _binding(binding)
{
    start();
}

InterpreterThread::~InterpreterThread()
{
    {
        // Waits for a pass in progress to end, then clears the flag under the mutex so the worker
        // cannot miss it between testing the condition and blocking.
        std::lock_guard<std::mutex> lock(_mutex);
        _running = false;
    }
    _wake.notify_one();
    join();
}

void InterpreterThread::wakeUp()
{
    // Tested before locking: the worker keeps _mutex during a pass, so a wake-up then is dropped
    // instead of blocking the caller.
    if (!_idle)
        return;
    std::lock_guard<std::mutex> lock(_mutex);
    _woken = true;
    _wake.notify_one();
}

int InterpreterThread::run()
{
    processInterpreter();
    return 0;
}

void InterpreterThread::processInterpreter()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (_running) {
        _idle = true;
        _wake.wait(lock, [this] { return _woken || !_running; });
        _woken = false;
        if (!_running)
            break;
        _idle = false;
        pass();
    }
}

void InterpreterThread::pass()
{
    int interval = 0;
    _binding->getGpioInfoStore()->getInterpreterInterval(interval);
    DaemonMain::sleepMillis(interval > 0 ? interval * 1000L : 1000L);
    VESK_LOG_INFO("processInterpreter interval=[%d]\n", interval);

    int mode = 0;
    _binding->getSocialMediaInfoStore()->getVisualProgrammingMode(mode);
    if (mode < 1) {
        DaemonMain::sleepMillis(3000);
        return;
    }

    ScriptConfiguration* configuration = ScriptConfiguration::getInstance();
    std::string script;
    // The first enabled switch decides; if its script is empty, the others are not tried.
    if (configuration->asEnabled)
        script = configuration->getScriptAS();
    else if (configuration->blocklyEnabled)
        script = configuration->getScript();
    else if (configuration->mlEnabled)
        script = configuration->getScriptML();
    if (script.empty()) {
        DaemonMain::sleepMillis(3000);
        return;
    }
    const std::string decoded = veskEncry::base64Decode(script);
    if (decoded.empty() || !DaemonMain::isRunning())
        return;

    try {
        Interpreter interpreter;
        _binding->registerBuiltins(interpreter);
        interpreter.setScript(decoded);
        double result = 0;
        interpreter.run(result);
        _errorStreak = false;
    } catch (...) {
        // Notifies once per series of failures; a pass that gets through the run without an
        // exception rearms it.
        if (!_errorStreak) {
            _errorStreak = true;
            _binding->getNotificationInfoStore()->pushNotification("Interpreter error exception!", true);
            _binding->notifyByTelegram("Interpreter error exception!");
        }
        VESK_LOG_ERROR("Interpreter error exception!\n");
    }
    // Whole division: 25000 bytes add 2 seconds, fewer than 10000 add none.
    DaemonMain::sleepMillis(static_cast<long>(decoded.size() / 10000) * 1000);
}
