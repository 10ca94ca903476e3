#ifndef VESK_CLI_VESKGPIO_H
#define VESK_CLI_VESKGPIO_H

#include "cli/VeskSub.h"

class GpioInfoStore;

// The gpio menu: the hardware daemon's parameters, relay and LED tests,
// schedule timers and an alarm clock.
class VeskGPIO : public VeskSub {
public:
    explicit VeskGPIO(DbusManagerClient* client);

protected:
    void handle(const std::string& line) override;

private:
    // Writes parameter n and tells the hardware daemon (signal 500).
    void writeParam(int n, const std::string& key, const std::string& value);
    void relayTest(int relay, int count);
    void ledTest(int count);
    void startTimer(const std::string& line);
    void cancelTimer(const std::string& line);
    void startAlarmClock();

    GpioInfoStore* _pGpioInfoStore;
};

#endif
