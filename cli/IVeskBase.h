#ifndef VESK_CLI_IVESKBASE_H
#define VESK_CLI_IVESKBASE_H

// What the menus may ask of the tool itself.
class IVeskBase {
public:
    virtual ~IVeskBase() = default;
    virtual void startTimer() = 0;
};

#endif
