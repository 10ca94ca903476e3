#ifndef VESK_CLI_VESKSUPPORT_H
#define VESK_CLI_VESKSUPPORT_H

#include "cli/VeskSub.h"

// The support menu: the device's feature-support items.
class VeskSupport : public VeskSub {
public:
    explicit VeskSupport(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;
};

#endif
