#ifndef VESK_CLI_VESKCLOUD_H
#define VESK_CLI_VESKCLOUD_H

#include "cli/VeskSub.h"

// The cloud menu: the device id, heartbeat period, endpoints and node id.
class VeskCloud : public VeskSub {
public:
    explicit VeskCloud(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;
};

#endif
