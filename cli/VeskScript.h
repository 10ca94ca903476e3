#ifndef VESK_CLI_VESKSCRIPT_H
#define VESK_CLI_VESKSCRIPT_H

#include "cli/VeskSub.h"

// The script menu: the interpreter's script and interval.
class VeskScript : public VeskSub {
public:
    explicit VeskScript(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;
};

#endif
