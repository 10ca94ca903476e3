#ifndef VESK_TESTS_SENSORS_SENSORSIM_H
#define VESK_TESTS_SENSORS_SENSORSIM_H

#include "platform/hwsim/HwSimClient.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A fresh root and a running simulator whose sensor chips are hidden until a
// test makes them present. The program's own waits run at 1/100.
class SensorSim : public ::testing::Test {
protected:
    struct Transfer {
        int address;
        char kind;
        std::vector<uint8_t> bytes;
        bool ok;
    };

    void SetUp() override;
    void TearDown() override;

    std::string ctl(const std::string& command) const { return _sim.ctl(command); }
    // "dev 1 <address> <command>", expecting "ok".
    void chip(int address, const std::string& command) const;
    void present(int address, bool on = true) const;
    // Transfers on bus 1 to one address (all when -1).
    std::vector<Transfer> transfers(int address = -1) const;
    // Writes to `address` whose bytes begin with `prefix`.
    size_t writesStartingWith(int address, const std::vector<uint8_t>& prefix) const;

    std::unique_ptr<TestRoot> _root;
    HwSim::Process _sim;
};

#endif
