// veskInterpreter: runs the owner's visual program about once a second.
#include "central/DbusGMainLoop.h"
#include "central/HttpdInfoStore.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "common/veskEncry.h"
#include "interpreter/GpioBinding.h"
#include "interpreter/InterpreterThread.h"

#include <cstdio>
#include <memory>

namespace {

// Toggles relay 1 on every pass.
const char* const testScript = "(extern WRITE_RELAY1) (extern READ_RELAY1) "
                               "(if (READ_RELAY1) (WRITE_RELAY1 0) (WRITE_RELAY1 1))";

// One step of the main loop. With the watchdog on, it kicks once and then wakes the worker about
// once a second until the watchdog's interval is used up.
void mainLoopStep(SystemdWatchdog& watchdog, bool watchdogOn, InterpreterThread& worker)
{
    if (watchdogOn) {
        watchdog.kick();
        // The interval is divided down from microseconds: 30000000 gives 30 wake-ups, and anything
        // under 1000000 gives 0, which the loop raises to 1.
        const long seconds = static_cast<long>(watchdog.getInterval() / 1000000);
        // isRunning() is tested before each second, so a stop does not wait for the whole
        // interval.
        for (long i = 0; i < (seconds > 0 ? seconds : 1) && DaemonMain::isRunning(); ++i) {
            DaemonMain::sleepMillis(1000);
            worker.wakeUp();
        }
    } else {
        DaemonMain::sleepMillis(1000);
        worker.wakeUp();
    }
    long difference = 0;
    if (DaemonMain::memoryUsageChanged(difference))
        VESK_LOG_INFO("Mem usage changed:[%ld]bytes\n", difference);
}

} // namespace

int main(int argc, char** argv)
{
    DaemonMain::installStopHandlers({ SIGINT, SIGQUIT, SIGTERM });
    DbusGMainLoop::getInstance()->start();
    auto watchdog = std::make_unique<SystemdWatchdog>();
    const bool watchdogOn = watchdog->start();

    const auto options = DaemonMain::begin(argc, argv, "veskInterpreter");
    if (!options)
        return 0;

    DaemonMain::sleepMillis(10000);
    auto binding = std::make_unique<GpioBinding>();
    binding->loadInitialState();
    // Declared after binding and so destroyed before it: the worker holds a plain pointer to the
    // binding and is joined while that is still alive.
    auto worker = std::make_unique<InterpreterThread>(binding.get());

    if (options->test) {
        std::printf("Set Interp script\n");
        std::fflush(stdout);
        // Encoded because the worker decodes a script before it runs it.
        binding->getHttpdInfoStore()->writeInterpreterScript(veskEncry::base64Encode(testScript));
    }
    while (DaemonMain::isRunning()) {
        if (options->test) {
            DaemonMain::sleepMillis(3000);
            std::printf("enableTest\n");
            std::fflush(stdout);
            // A wake-up that falls into a running pass is dropped, so passes longer than three
            // seconds do not pile up.
            worker->wakeUp();
        } else {
            mainLoopStep(*watchdog, watchdogOn, *worker);
        }
    }

    VESK_LOG_INFO("Sig received %d\n", DaemonMain::stopSignal());
    return 0;
}
