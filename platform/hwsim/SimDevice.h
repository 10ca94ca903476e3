#ifndef VESK_PLATFORM_HWSIM_SIMDEVICE_H
#define VESK_PLATFORM_HWSIM_SIMDEVICE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One chip on a simulated I2C bus. The bus handles the address phase
// (presence, injected failures, the transfer log) and hands the device the
// data phase of each transfer; SMBus requests arrive split into these
// transfers (a register read is a write of the register, then a read).
class SimDevice {
public:
    virtual ~SimDevice() = default;

    // Short name used by the control command ("board", "display", ...).
    virtual std::string name() const = 0;

    // One write transfer: the bytes after the address. 0 or -errno.
    virtual int write(const uint8_t* data, size_t length) = 0;

    // One read transfer of `length` bytes. 0 or -errno.
    virtual int read(uint8_t* data, size_t length) = 0;

    // A control command of this device (the words after "dev <bus> <addr>", or
    // a whole command line that no other part of the simulator knew). Returns
    // false when the device does not know the command.
    virtual bool control(const std::vector<std::string>& words, std::string& answer)
    {
        (void)words;
        (void)answer;
        return false;
    }
};

#endif
