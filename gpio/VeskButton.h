#ifndef VESK_GPIO_VESKBUTTON_H
#define VESK_GPIO_VESKBUTTON_H

// A relay and push-button board.
class VeskButton {
public:
    virtual ~VeskButton() = default;
    virtual void update() { }
    // One reading of the relays, reporting changes to the device.
    virtual void readRelayStates() = 0;
};

#endif
