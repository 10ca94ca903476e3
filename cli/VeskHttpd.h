#ifndef VESK_CLI_VESKHTTPD_H
#define VESK_CLI_VESKHTTPD_H

#include "cli/VeskSub.h"

// The httpd menu: the device's registration flag.
class VeskHttpd : public VeskSub {
public:
    explicit VeskHttpd(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;
};

#endif
