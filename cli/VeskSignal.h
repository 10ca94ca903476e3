#ifndef VESK_CLI_VESKSIGNAL_H
#define VESK_CLI_VESKSIGNAL_H

#include "cli/VeskSub.h"

class IVeskBase;

// The signal menu: raises signals, sends a priority and a map message and
// starts the tool's own timer.
class VeskSignal : public VeskSub {
public:
    VeskSignal(DbusManagerClient* client, IVeskBase* base);

protected:
    void handle(const std::string& line) override;

private:
    IVeskBase* _pBase;
};

#endif
