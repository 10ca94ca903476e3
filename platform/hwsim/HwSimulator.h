#ifndef VESK_PLATFORM_HWSIM_HWSIMULATOR_H
#define VESK_PLATFORM_HWSIM_HWSIMULATOR_H

#include "platform/hwsim/HwSimProtocol.h"
#include "platform/hwsim/SimBus.h"

#include <atomic>
#include <string>
#include <vector>

// The simulator: the two I2C buses with their devices and the GPIO files,
// served on one Unix socket under the root to the preload library of the
// programs under test and to the control command.
class HwSimulator {
public:
    explicit HwSimulator(const std::string& root);
    ~HwSimulator();

    SimBus& bus(int number) { return number == 0 ? _bus0 : _bus1; }

    // Lays out the GPIO files and listens; false with a message on failure.
    bool open(std::string& error);
    // Serves until `running` turns false.
    void serve(const std::atomic<bool>& running);

    // One control command line; the answer ends with a line feed.
    // Returns false for an unknown or malformed command.
    bool control(const std::string& line, std::string& answer);
    // The list of control commands, as "help" answers it.
    static const char* helpText();

private:
    struct Client {
        int fd;
        int bus; // -1 until opened as a device
        std::vector<uint8_t> pending; // the part of a request received so far
    };

    // Takes what the client sent and serves each whole request in it; false
    // when the client is gone or sent a request that cannot be served.
    bool receive(Client& client);
    bool handle(Client& client, const HwSim::Request& request, const std::vector<uint8_t>& payload);
    int dispatch(Client& client, const HwSim::Request& request, const std::vector<uint8_t>& payload,
        std::vector<uint8_t>& answer, int32_t& arg0);

    std::string _root;
    std::string _socketPath;
    int _listenFd = -1;
    std::vector<Client> _clients;
    SimBus _bus0 { 0 };
    SimBus _bus1 { 1 };
};

#endif
