#ifndef VESK_GPIO_VESKBLINKINGLED_H
#define VESK_GPIO_VESKBLINKINGLED_H

// Every output of the hub addressed by one small code.
class VeskBlinkingLed {
public:
    virtual ~VeskBlinkingLed() = default;
    virtual void set(int code) = 0;
};

#endif
