#ifndef VESK_TESTS_HTTPD_MANAGERPROBE_H
#define VESK_TESTS_HTTPD_MANAGERPROBE_H

#include "CentralState.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The signals sent since the reset ("signal 14"), apart from signal 4 (a
// portal user is active), which every token path raises, and heartbeats.
inline std::vector<std::string> handlerSignals(PrivateBus& bus)
{
    std::vector<std::string> signals;
    for (const std::string& entry : bus.journal()) {
        if (entry.rfind("signal ", 0) != 0 || entry == "signal 4")
            continue;
        int id = std::stoi(entry.substr(7));
        if (id < 600 || id > 699)
            signals.push_back(entry);
    }
    return signals;
}

#endif
