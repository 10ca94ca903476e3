#ifndef VESK_PLATFORM_HWSIM_SIMGPIO_H
#define VESK_PLATFORM_HWSIM_SIMGPIO_H

#include <string>

// The board's GPIO lines as plain sysfs-like files under the root: the
// simulator lays them out ("export", "gpioN/direction", "gpioN/value"); the
// program writes them; the simulator and tests read them.
namespace SimGpio {

// Creates the files of every header pin (direction "in", value "0").
bool create(const std::string& root);

// One line per wiringPi pin: "<pin> gpio<line> <direction> <value>".
std::string report(const std::string& root);

// The value of a wiringPi pin: 0, 1, or -1 when unreadable.
int value(const std::string& root, int pin);

} // namespace SimGpio

#endif
