/*
 * Holds the settable state shared by the simulated sensor chips and puts those chips on the bus.
 * Control words change a physical value, a raw override or the active fault; changed then lets the
 * model react, and the model reads the state back through value, raw and fault. Words that match
 * no common command, or that name an unknown value or fault, go on to the model's command.
 */
#include "platform/hwsim/SimSensorChip.h"

#include "platform/hwsim/SimBus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

SimSensorChip::SimSensorChip(std::map<std::string, double> values, std::vector<std::string> faults)
    : _values(std::move(values))
    , _faults(std::move(faults))
{
    // Added to the model's own list, which is what control checks a fault name against.
    _faults.insert(_faults.end(), { "none", "crc", "ones", "probe" });
}

double SimSensorChip::value(const std::string& name) const
{
    auto it = _values.find(name);
    return it == _values.end() ? 0.0 : it->second;
}

long SimSensorChip::raw(const std::string& name) const
{
    auto it = _raw.find(name);
    return it == _raw.end() ? -1 : it->second;
}

bool SimSensorChip::command(const std::vector<std::string>&, std::string&)
{
    return false;
}

bool SimSensorChip::control(const std::vector<std::string>& words, std::string& answer)
{
    if (words.empty())
        return false;
    const std::string& cmd = words[0];
    if (cmd == "set" && words.size() == 3 && _values.count(words[1])) {
        _values[words[1]] = std::stod(words[2]);
        // A new physical value drops the raw override of the same name; left in place, raw would
        // go on returning the old number instead of -1.
        _raw.erase(words[1]);
    } else if (cmd == "raw" && words.size() == 3 && _values.count(words[1])) {
        // Base 0 accepts decimal, hex and octal: "0x10" is 16 and "010" is 8.
        _raw[words[1]] = std::stol(words[2], nullptr, 0);
    } else if (cmd == "fault" && words.size() == 2
        && std::find(_faults.begin(), _faults.end(), words[1]) != _faults.end()) {
        _fault = words[1];
    } else if (cmd == "get" && words.size() == 1) {
        for (const auto& v : _values) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %g\n", v.first.c_str(), v.second);
            answer += text;
        }
        answer += "fault " + _fault + "\n";
        return true;
    } else {
        return command(words, answer);
    }
    changed();
    answer = "ok\n";
    return true;
}

// The two faults exclude each other, as only one name is active at a time. For crc, six bytes have
// those at index 2 and 5 changed, and XOR with a nonzero constant makes each differ from the right
// CRC.
void SimSensorChip::applyWordFaults(std::vector<uint8_t>& triples) const
{
    if (fault("ones"))
        std::fill(triples.begin(), triples.end(), 0xFF);
    else if (fault("crc"))
        for (size_t i = 2; i < triples.size(); i += 3)
            triples[i] ^= 0x5A;
}

#include "platform/hwsim/BoschChips.h"
#include "platform/hwsim/CommandChips.h"
#include "platform/hwsim/MiscChips.h"
#include "platform/hwsim/SensirionChips.h"

void addSensorChips(SimBus& bus)
{
    // The chip is hidden only after it was added, since setPresent finds it by its address.
    auto add = [&bus](uint8_t address, std::unique_ptr<SimDevice> chip) {
        bus.add(address, std::move(chip));
        bus.setPresent(address, false);
    };
    add(0x20, std::make_unique<Mcp23017Chip>());
    add(0x40, std::make_unique<Htu21Chip>());
    add(0x41, std::make_unique<Ina219Chip>(0.1));
    add(0x42, std::make_unique<Ina219Chip>(0.004));
    add(0x48, std::make_unique<Ads1115Chip>());
    add(0x61, std::make_unique<AckOnlyChip>());
    add(0x63, std::make_unique<EzoChip>(false));
    add(0x6F, std::make_unique<EzoChip>(true));
    add(0x23, std::make_unique<Bh1750Chip>());
    add(0x60, std::make_unique<Mcp4725Chip>());
    add(0x29, std::make_unique<Vl53l0xChip>());
    add(0x44, std::make_unique<ShtChip>(false));
    add(0x45, std::make_unique<ShtChip>(true));
    add(0x59, std::make_unique<Sgp40Chip>());
    add(0x62, std::make_unique<Scd4xChip>());
    add(0x08, std::make_unique<Slf3xChip>());
    add(0x76, std::make_unique<Bme280Chip>());
    add(0x77, std::make_unique<Bme680Chip>());
}
