#ifndef VESK_PLATFORM_HWSIM_SIMBUS_H
#define VESK_PLATFORM_HWSIM_SIMBUS_H

#include "platform/hwsim/SimDevice.h"

#include <linux/i2c.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One simulated I2C adapter with the devices at their addresses. Keeps a log
// of every transfer and can be told to fail transfers or hide a device.
class SimBus {
public:
    explicit SimBus(int number);

    int number() const { return _number; }
    void add(uint8_t address, std::unique_ptr<SimDevice> device);
    // A hidden device is not acknowledged (as "present <addr> 0").
    void setPresent(uint8_t address, bool present) { _absent[address] = !present; }
    SimDevice* device(uint8_t address) const;
    const std::map<uint8_t, std::unique_ptr<SimDevice>>& devices() const { return _devices; }

    unsigned long funcs() const { return _funcs; }
    // The log keeps the latest this many transfers (default 200000).
    void setLogLimit(size_t limit) { _logLimit = limit; }

    // Transfers as the i2c-dev requests make them; 0 or -errno.
    int write(uint8_t address, const uint8_t* data, size_t length);
    int read(uint8_t address, uint8_t* data, size_t length);
    int quick(uint8_t address, bool read);
    int smbus(uint8_t address, int readWrite, uint8_t command, int size, i2c_smbus_data& data);

    // Bus commands: log [from], clearlog, fail <addr> [count] [read|write|any],
    // present <addr> <0|1>, funcs <bits>, devices.
    bool control(const std::vector<std::string>& words, std::string& answer);

private:
    struct Entry {
        uint64_t seq;
        long long micros;
        uint8_t address;
        char kind; // W, R, Q
        std::vector<uint8_t> bytes;
        int result;
    };
    struct Fault {
        int count = 0;
        char kind = 'A'; // R, W or A(ny)
    };

    int addressPhase(uint8_t address, char kind);
    void log(uint8_t address, char kind, const uint8_t* data, size_t length, int result);

    int _number;
    unsigned long _funcs;
    std::map<uint8_t, std::unique_ptr<SimDevice>> _devices;
    std::map<uint8_t, bool> _absent;
    std::map<uint8_t, Fault> _faults;
    std::deque<Entry> _log;
    size_t _logLimit = 200000;
    uint64_t _seq = 0;
    std::chrono::steady_clock::time_point _start;
};

#endif
