/*
 * Reads or sets one flag in the system info store for each line the base class hands over. A line
 * that matches neither command is dropped without a message.
 */
#include "cli/VeskHttpd.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"

#include <cstdio>

VeskHttpd::VeskHttpd(DbusManagerClient* client)
    : VeskSub(client, { "back\n", "getRegister\n", "setRegister true|false\n" },
        { "back", "helper", "getRegister", "setRegister" })
{
}

void VeskHttpd::handle(const std::string& line)
{
    auto words = splitWords(line);
    if (line == "getRegister") {
        bool registered = false;
        _pClient->getSystemInfoStore()->isDeviceRegistered(registered);
        std::puts(registered ? "true" : "false");
    } else if (words.size() == 2 && words[0] == "setRegister") {
        // Only the exact word true sets the flag; another second word, such as TRUE or 1, clears
        // it.
        _pClient->getSystemInfoStore()->setDeviceRegister(words[1] == "true");
    }
}
