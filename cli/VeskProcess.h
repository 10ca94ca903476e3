#ifndef VESK_CLI_VESKPROCESS_H
#define VESK_CLI_VESKPROCESS_H

#include "cli/VeskSub.h"

// The process menu: stops and starts the web server, the cloud client and
// the websocket through their signals.
class VeskProcess : public VeskSub {
public:
    explicit VeskProcess(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;
};

#endif
