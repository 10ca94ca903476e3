#ifndef VESK_NETWORK_SCANNER_H
#define VESK_NETWORK_SCANNER_H

class Controller;

// Scans for Wi-Fi networks and publishes them as the SSID list (text 1).
class Scanner {
public:
    explicit Scanner(Controller& controller);
    ~Scanner();

    // False when connmand does not run or the services cannot be read.
    bool scan();

private:
    Controller& _controller;
};

#endif
