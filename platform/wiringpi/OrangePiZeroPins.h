#ifndef VESK_PLATFORM_ORANGEPIZEROPINS_H
#define VESK_PLATFORM_ORANGEPIZEROPINS_H

// wiringPi pin number -> GPIO line number (sysfs numbering: bank * 32 + pin)
// of the Orange Pi Zero's 26-pin header.
namespace OrangePiZeroPins {

constexpr int kCount = 17;
constexpr int kLines[kCount] = {
    12, // 0  PA12, header pin 3
    11, // 1  PA11, header pin 5
    6, // 2  PA06, header pin 7
    198, // 3  PG06, header pin 8
    199, // 4  PG07, header pin 10
    1, // 5  PA01, header pin 11
    7, // 6  PA07, header pin 12
    0, // 7  PA00, header pin 13
    3, // 8  PA03, header pin 15
    19, // 9  PA19, header pin 16
    18, // 10 PA18, header pin 18
    15, // 11 PA15, header pin 19
    16, // 12 PA16, header pin 21
    2, // 13 PA02, header pin 22
    14, // 14 PA14, header pin 23
    13, // 15 PA13, header pin 24
    10, // 16 PA10, header pin 26
};

// The GPIO line of a wiringPi pin, or -1.
constexpr int line(int pin)
{
    return pin >= 0 && pin < kCount ? kLines[pin] : -1;
}

} // namespace OrangePiZeroPins

#endif
