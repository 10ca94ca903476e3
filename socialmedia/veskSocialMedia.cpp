// veskSocialMedia: the Telegram bridge. Keeps the hub known to the
// device-to-Telegram service and carries notifications, reports and the
// owner's commands between the two.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "socialmedia/BridgeHttpClient.h"
#include "socialmedia/TelegramUpdater.h"

#include <memory>

int main(int argc, char** argv)
{
    DaemonMain::useOneMallocArena();
    DaemonMain::installStopHandlers();
    DbusGMainLoop::getInstance()->start();
    SystemdWatchdog watchdog;
    const bool kick = watchdog.start();
    auto options = DaemonMain::begin(argc, argv, "veskSocialMedia");
    if (!options)
        return 0;

    auto updater = std::make_unique<TelegramUpdater>();
    while (DaemonMain::isRunning()) {
        if (options->test) {
            VESK_LOG_INFO("cli ful_uri=[%s] \n", "/api/v1/m2m/sensor");
        } else {
            if (kick)
                watchdog.kick();
            long difference = 0;
            if (DaemonMain::memoryUsageChanged(difference))
                VESK_LOG_INFO("Mem usage changed  Size=[%ld]bytes\n", difference);
        }
        DaemonMain::sleepMillis(30000);
    }

    // A request in flight ends at once; then the client stops its dispatch.
    BridgeHttpClient::cancelAll();
    updater.reset();
    return 0;
}
