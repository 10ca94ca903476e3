#ifndef VESK_SUPERVISORS_SYNCINFO_H
#define VESK_SUPERVISORS_SYNCINFO_H

#include "central/DbusManagerClient.h"

// The resource manager's client (app id 8): drops the page cache every two
// hours and announces an over-temperature power-off.
class SyncInfo : public DbusManagerClient {
public:
    SyncInfo();
    ~SyncInfo() override;

    void onServiceReady() override { }
    void onServiceNotReady() override;
    void onServiceError() override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return 8; }

    // Sets the warm-boot flag, tells the transport to stop and gives it 10 s.
    void prepareShutdown();
};

#endif
