#ifndef VESK_PLATFORM_HWSIM_SIMSENSORCHIP_H
#define VESK_PLATFORM_HWSIM_SIMSENSORCHIP_H

#include "platform/hwsim/SimDevice.h"

#include <map>
#include <string>
#include <vector>

class SimBus;

// A sensor chip of bus 1 whose readings are set as physical values and turned
// into the chip's raw registers by the chip's own equations. Commands (after
// "dev 1 <addr>"):
//   set <name> <value>   a physical value (°C, %RH, Pa, lux, mm, V, mA, ...)
//   raw <name> <value>   a raw register value where the model offers one
//   fault <name>         none, crc, ones, probe, or a fault of the model
//   get                  the values and the fault
class SimSensorChip : public SimDevice {
public:
    bool control(const std::vector<std::string>& words, std::string& answer) override;

protected:
    SimSensorChip(std::map<std::string, double> values, std::vector<std::string> faults);

    double value(const std::string& name) const;
    // A value the chip itself reports back (an output's setting).
    void setValue(const std::string& name, double v) { _values[name] = v; }
    bool fault(const std::string& name) const { return _fault == name; }
    // A raw override, or -1 when none is set.
    long raw(const std::string& name) const;
    // A command of the model beyond the common ones.
    virtual bool command(const std::vector<std::string>& words, std::string& answer);
    // Called after a value, raw value or fault changed.
    virtual void changed() { }

    // Replaces the CRC of every (word, CRC) triple when the crc fault is set,
    // or fills with ones for the ones fault.
    void applyWordFaults(std::vector<uint8_t>& triples) const;

private:
    std::map<std::string, double> _values;
    std::map<std::string, long> _raw;
    std::vector<std::string> _faults;
    std::string _fault = "none";
};

// Every chip the sensor hub probes for, added to bus 1 and hidden until a test
// or the local hub makes it present ("present 1 <addr> 1").
void addSensorChips(SimBus& bus);

#endif
