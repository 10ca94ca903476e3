/*
 * Turns small integer codes into levels on wiringPi output pins and hands the four relay codes to
 * a button object instead. The constructor sets up wiringPi and the pin modes before set() can be
 * used, and leaves the pins low, as the destructor does again. Relay codes do nothing until
 * setButton() has supplied a target, which is held as a plain pointer and not owned.
 */
#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"

#include "gpio/VeskButtonSmartSocketAtTiny24.h"

#include <wiringPi.h>

namespace {

constexpr int kNetworkLed = 2;
constexpr int kAccessPointLed = 0;
constexpr int kDisplayLine = 1;
constexpr int kBuzzer = 16;
constexpr int kSensorLine = 15;
constexpr int kFan = 7;

} // namespace

VeskBlinkingLedSmartSocketAtTiny24::VeskBlinkingLedSmartSocketAtTiny24()
{
    wiringPiSetup();
    for (int pin : { kNetworkLed, kAccessPointLed, kDisplayLine, kBuzzer, kSensorLine, kFan })
        pinMode(pin, OUTPUT);
    for (int pin : { kDisplayLine, kNetworkLed, kAccessPointLed, kSensorLine, kBuzzer, kFan })
        digitalWrite(pin, LOW);
}

VeskBlinkingLedSmartSocketAtTiny24::~VeskBlinkingLedSmartSocketAtTiny24()
{
    for (int pin : { kDisplayLine, kAccessPointLed, kNetworkLed, kSensorLine, kBuzzer, kFan })
        digitalWrite(pin, LOW);
}

void VeskBlinkingLedSmartSocketAtTiny24::setButton(VeskButtonSmartSocketAtTiny24* button)
{
    _pButton = button;
}

void VeskBlinkingLedSmartSocketAtTiny24::set(int code)
{
    if (code >= 0 && code <= 3) {
        // The pointer is loaded once, so the null test and the call see the same value even if
        // setButton() runs in between. Code 2 becomes setRelay(1, 0), which is relay 2 on, because
        // state 0 means on.
        if (VeskButtonSmartSocketAtTiny24* button = _pButton)
            button->setRelay(code / 2, code % 2);
        return;
    }
    switch (code) {
    case 4:
        digitalWrite(kNetworkLed, HIGH);
        break;
    case 5:
        digitalWrite(kNetworkLed, LOW);
        break;
    case 6:
        digitalWrite(kAccessPointLed, HIGH);
        break;
    case 7:
        digitalWrite(kAccessPointLed, LOW);
        break;
    case 8:
        digitalWrite(kDisplayLine, HIGH);
        break;
    case 9:
        digitalWrite(kDisplayLine, LOW);
        break;
    case 10:
        digitalWrite(kBuzzer, LOW);
        break;
    case 11:
        digitalWrite(kBuzzer, HIGH);
        break;
    case 12:
        digitalWrite(kSensorLine, LOW);
        break;
    case 13:
        digitalWrite(kSensorLine, HIGH);
        break;
    case 14:
        digitalWrite(kFan, LOW);
        break;
    case 15:
        digitalWrite(kFan, HIGH);
        break;
    default:
        break;
    }
}
