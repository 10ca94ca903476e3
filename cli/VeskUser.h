#ifndef VESK_CLI_VESKUSER_H
#define VESK_CLI_VESKUSER_H

#include "cli/VeskSub.h"

// The info menu: account, Wi-Fi, URLs, language and the feature switches.
class VeskUser : public VeskSub {
public:
    explicit VeskUser(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;

private:
    void handleWords(const std::vector<std::string>& words);
};

#endif
