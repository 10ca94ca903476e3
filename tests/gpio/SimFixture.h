#ifndef VESK_TESTS_GPIO_SIMFIXTURE_H
#define VESK_TESTS_GPIO_SIMFIXTURE_H

#include "platform/hwsim/HwSimClient.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A fresh root with the shipped font and, unless told otherwise, a running
// simulator. VESK_TIME_SCALE is set before the simulator starts, so both
// sides of the companion board's reply wait agree.
class SimFixture : public ::testing::Test {
protected:
    struct Transfer {
        uint64_t seq;
        long long micros;
        int address;
        char kind;
        std::vector<uint8_t> bytes;
        bool ok;
    };

    explicit SimFixture(const char* timeScale = "0.01", bool startSimulator = true);
    void SetUp() override;
    void TearDown() override;

    std::string ctl(const std::string& command) const { return _sim.ctl(command); }
    // Transfers on bus 0 (to one address, when given) with sequence >= from.
    std::vector<Transfer> transfers(int address = -1, uint64_t from = 0) const;
    uint64_t lastSeq() const;
    // Board frames as text ("01 00 01") written to address 5 from `from` on.
    std::vector<std::string> boardFrames(uint64_t from = 0) const;
    // Value of a wiringPi pin's file: 0, 1, or -1.
    int pin(int wiringPiPin) const;
    void setPin(int wiringPiPin, int value) const;
    // The panel's frame, 64 rows of '#' and '.'.
    std::vector<std::string> frame() const;

    std::unique_ptr<TestRoot> _root;
    HwSim::Process _sim;

private:
    std::string _timeScale;
    bool _startSimulator;
};

#endif
