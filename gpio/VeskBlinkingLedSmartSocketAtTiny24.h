#ifndef VESK_GPIO_VESKBLINKINGLEDSMARTSOCKETATTINY24_H
#define VESK_GPIO_VESKBLINKINGLEDSMARTSOCKETATTINY24_H

#include "gpio/VeskBlinkingLed.h"

#include <atomic>

class VeskButtonSmartSocketAtTiny24;

// The main board's output pins (LEDs, buzzer, display and sensor lines, fan)
// and the relay codes, which go to the relay object.
//   0..3   relay 1 on/off, relay 2 on/off
//   4/5    pin 2 high/low (network LED)     6/7   pin 0 high/low (AP/error LED)
//   8/9    pin 1 high/low (display line)    10/11 pin 16 low/high (buzzer)
//   12/13  pin 15 low/high (sensor line)    14/15 pin 7 low/high (fan)
class VeskBlinkingLedSmartSocketAtTiny24 : public VeskBlinkingLed {
public:
    VeskBlinkingLedSmartSocketAtTiny24();
    ~VeskBlinkingLedSmartSocketAtTiny24() override;

    void setButton(VeskButtonSmartSocketAtTiny24* button);
    void set(int code) override;

private:
    std::atomic<VeskButtonSmartSocketAtTiny24*> _pButton { nullptr };
};

#endif
