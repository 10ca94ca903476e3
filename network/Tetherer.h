#ifndef VESK_NETWORK_TETHERER_H
#define VESK_NETWORK_TETHERER_H

class Controller;
class VeskConnmanTether;

// Switches the hub's hotspot on with the tether SSID and passphrase, or off.
class Tetherer {
public:
    explicit Tetherer(Controller& controller);
    ~Tetherer();
    Tetherer(const Tetherer&) = delete;
    Tetherer& operator=(const Tetherer&) = delete;

    // True when tethering was switched on by this call.
    bool start();
    // True when tethering is off afterwards.
    bool stop();

private:
    Controller& _controller;
    VeskConnmanTether* _tether = nullptr;
};

#endif
