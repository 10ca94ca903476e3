#ifndef VESK_RECORDS_TRANSPORTTYPE_H
#define VESK_RECORDS_TRANSPORTTYPE_H

#include <string>

class TransportType {
public:
    virtual ~TransportType() = default;

    // Index = transport type; 0 means no valid transport.
    static constexpr const char* TP[7]
        = { "error", "Wi-Fi", "Ethernet", "4G", "Lora", "Bluetooth", "Zigbee" };
};

// Index of the first equal name; 0 ("error") when none matches.
unsigned transportTypeFromName(const std::string& name);
// The name at index, or nullptr above 6.
const char* transportTypeName(unsigned index);

#endif
