#ifndef VESK_NETWORK_CONNECTOR_H
#define VESK_NETWORK_CONNECTOR_H

#include <atomic>
#include <string>
#include <vector>

class Controller;

// Connects the hub as a station to the central Wi-Fi network.
// Results: 0 online, 17 failure, 18 passphrase refused.
class Connector {
public:
    explicit Connector(Controller& controller);
    ~Connector();

    int run();
    // The path of the last name equal to ssid, over the indices both lists have.
    bool findService(const std::vector<std::string>& names, const std::vector<std::string>& paths,
        const std::string& ssid, std::string& path);
    int connect(const std::string& ssid, const std::string& path, const std::string& passphrase);

    // Cleared by the first failure ConnMan reports after the start, which is
    // not followed by the connmanctl fallback.
    static std::atomic<bool> firstTime;

private:
    Controller& _controller;
};

#endif
