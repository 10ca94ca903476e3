#ifndef VESK_TESTS_SYSTEM_GPIOONBUSFIXTURE_H
#define VESK_TESTS_SYSTEM_GPIOONBUSFIXTURE_H

#include "SimFixture.h"

#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The simulator, the private bus with the manager service and veskGpio under
// the simulator's preload library, all at a twentieth of real time.
class GpioOnBusFixture : public SimFixture {
protected:
    GpioOnBusFixture()
        : SimFixture("0.05")
    {
    }

    void SetUp() override
    {
        SimFixture::SetUp();
        bus().reset();
        bus().setTimeScale(0.05);
    }

    void TearDown() override
    {
        _gpio.reset();
        SimFixture::TearDown();
    }

    static PrivateBus& bus() { return PrivateBus::shared(); }

    // A daemon's options: the environment given, the time scale, and its
    // output kept under the root.
    ChildProcess::Options options(const std::vector<std::pair<std::string, std::string>>& env)
    {
        // The environment given replaces the defaults: one entry per name.
        std::map<std::string, std::string> settings = { { "VESK_TIME_SCALE", "0.05" } };
        for (const auto& setting : env)
            settings[setting.first] = setting.second;
        ChildProcess::Options o;
        o.env.assign(settings.begin(), settings.end());
        o.io = ChildProcess::Io::Capture;
        o.outputDir = _root->dir();
        return o;
    }

    // Starts veskGpio and waits until it has published both relays as the
    // board has them (text 6, with signal 1200, after relay 2's report) and
    // come to the end of its start (the status-LED timer, armed last, armed
    // or already fired).
    void startGpio()
    {
        launchGpio();
        ASSERT_TRUE(waitUntil(
            [&] {
                auto entries = bus().journal();
                auto report = std::find(entries.begin(), entries.end(), "map 3 1 {'0x01': <'false'>}");
                if (report == entries.end()
                    || std::find(report, entries.end(), "signal 1200") == entries.end())
                    return false;
                if (std::find(entries.begin(), entries.end(), "timeout 3 5") != entries.end())
                    return true;
                for (const auto& [app, timer, mode, millis] : bus().listTimers())
                    if (app == 3 && timer == 5)
                        return true;
                return false;
            },
            std::chrono::seconds(60)))
            << _gpio->errors();
    }

    // Starts veskGpio (again) without waiting for anything.
    void launchGpio()
    {
        _gpio = std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("gpio/veskGpio"), "--logs" },
            options({ { "LD_PRELOAD", VESK_HWSIM_PRELOAD } }));
    }

    std::unique_ptr<ChildProcess> _gpio;
};

#endif
