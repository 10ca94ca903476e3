/*
 * Gives each test its own root directory and simulator, and turns the simulator's text replies
 * into checks and records. Commands go out as single lines; the bus log comes back as text and is
 * parsed anew on each call, so results cover everything since SetUp.
 */
#include "SensorSim.h"

#include <cstdlib>
#include <sstream>

void SensorSim::SetUp()
{
    setenv("VESK_TIME_SCALE", "0.01", 1);
    _root = std::make_unique<TestRoot>();
    std::string error;
    ASSERT_TRUE(_sim.start(VESK_HWSIM_BINARY, error)) << error;
}

void SensorSim::TearDown()
{
    // Undoes SetUp in reverse, so the root is not removed under a running simulator.
    _sim.stop();
    _root.reset();
    unsetenv("VESK_TIME_SCALE");
}

void SensorSim::chip(int address, const std::string& command) const
{
    // The address is sent in decimal, 0x23 as 35. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    ASSERT_EQ("ok\n", ctl("dev 1 " + std::to_string(address) + " " + command)) << command;
}

void SensorSim::present(int address, bool on) const
{
    ASSERT_EQ("ok\n", ctl("present 1 " + std::to_string(address) + (on ? " 1" : " 0")));
}

std::vector<SensorSim::Transfer> SensorSim::transfers(int address) const
{
    std::vector<Transfer> result;
    std::istringstream in(ctl("log 1"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Transfer t;
        std::string seq, micros, addr, word;
        words >> seq >> micros >> addr >> t.kind;
        t.address = std::stoi(addr, nullptr, 16);
        std::vector<std::string> rest;
        while (words >> word)
            rest.push_back(word);
        t.ok = !rest.empty() && rest.back() == "ok";
        // The last word is the status, not a byte. Writing i + 1 < size() also copes with an empty
        // list, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < rest.size(); ++i)
            t.bytes.push_back(static_cast<uint8_t>(std::stoul(rest[i], nullptr, 16)));
        if (address < 0 || t.address == address)
            result.push_back(t);
    }
    return result;
}

size_t SensorSim::writesStartingWith(int address, const std::vector<uint8_t>& prefix) const
{
    size_t count = 0;
    for (const Transfer& t : transfers(address))
        if (t.kind == 'W' && t.bytes.size() >= prefix.size()
            && std::equal(prefix.begin(), prefix.end(), t.bytes.begin()))
            ++count;
    return count;
}
