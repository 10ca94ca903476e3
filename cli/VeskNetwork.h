#ifndef VESK_CLI_VESKNETWORK_H
#define VESK_CLI_VESKNETWORK_H

#include "cli/VeskSub.h"

class IVeskBase;

// The network menu: the scanned networks, a scan, and new Wi-Fi credentials.
class VeskNetwork : public VeskSub {
public:
    VeskNetwork(DbusManagerClient* client, IVeskBase* base);

protected:
    void handle(const std::string& line) override;

private:
    [[maybe_unused]] IVeskBase* _pBase;
};

#endif
