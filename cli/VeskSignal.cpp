/*
 * Raises signals and sends sample messages through the client, and passes the timer command on to
 * the base object. That object is held by plain pointer and must outlive the menu.
 */
#include "cli/VeskSignal.h"

#include "central/DbusManagerClient.h"
#include "cli/IVeskBase.h"

VeskSignal::VeskSignal(DbusManagerClient* client, IVeskBase* base)
    : VeskSub(client,
        { "back\n", "signalMessage\n", "startTimer\n", "signalInt <Signal Number>\n", "signalMap\n" },
        { "back", "helper", "signalMessage", "startTimer", "signalInt", "signalMap" })
    , _pBase(base)
{
}

void VeskSignal::handle(const std::string& line)
{
    if (line.rfind("signalMap", 0) == 0) {
        _pClient->setMapMessage(1, 1, { { "0x00", "true" } });
    } else if (line == "signalMessage") {
        _pClient->setPriorityMessage(1, 4, "TextId_Net_0006");
    } else if (line.rfind("signalInt", 0) == 0) {
        int signalId = 0;
        // Only a number outside the int range gives a negative result, so "signalInt 3000000000"
        // prints the help line and raises nothing.
        if (scan(line, "signalInt %d", { &signalId }) < 0)
            printHelpLine("signalInt");
        else
            _pClient->setSignal(signalId);
    } else if (line == "startTimer") {
        _pBase->startTimer();
    } else {
        printHelp();
    }
}
