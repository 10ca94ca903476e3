/*
 * Declares a client that takes in property updates and can also be passed to the menus as an
 * IVeskBase, which lets them start its timer without knowing the client class.
 */
#ifndef VESK_CLI_VESKCLI_H
#define VESK_CLI_VESKCLI_H

#include "central/DbusManagerClient.h"
#include "cli/IVeskBase.h"

// The command-line tool's client (app id 16).
class VeskCli : public DbusManagerClient, public virtual IVeskBase {
public:
    explicit VeskCli(bool signalsOn);
    ~VeskCli() override;

    int onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string passphrase) override;
    int onPropertyUpdateElectricDeviceChanged(int signalId) override;
    int onPropertyUpdatePriorityMessageSignal(int id, int code, std::string text) override;
    int onPropertyUpdateMapMessageSignal(
        int appId, int type, std::map<std::string, std::string> data) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    // TimerInfoStore puts this id on timer requests, and onPropertyUpdateTimeOut compares against
    // it.
    int getAppId() override { return 16; }

    // Timer 2 of the tool, one-shot, 5 ms.
    void startTimer() override;
};

#endif
