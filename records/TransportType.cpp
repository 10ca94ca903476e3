/*
 * Translates between transport names and indexes, returning 0 or nullptr for values outside the
 * table.
 */
#include "records/TransportType.h"

unsigned transportTypeFromName(const std::string& name)
{
    for (unsigned i = 0; i < 7; ++i)
        if (name == TransportType::TP[i])
            return i;
    return 0;
}

const char* transportTypeName(unsigned index)
{
    return index < 7 ? TransportType::TP[index] : nullptr;
}
