/*
 * Shows and changes the interpreter's interval, held by the gpio store, and its script, held by
 * the httpd store. The set commands need exactly two words, and a line that fits no command is
 * dropped silently.
 */
#include "cli/VeskScript.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "common/FileUtils.h"
#include "common/GeneralUtils.h"

#include <cstdio>

VeskScript::VeskScript(DbusManagerClient* client)
    : VeskSub(client,
        { "back\n", "getInterval\n", "getScript\n", "setInterval 10\n", "setScript script.txt\n" },
        { "back", "helper", "getInterval", "getScript", "setInterval", "setScript" })
{
}

void VeskScript::handle(const std::string& line)
{
    auto words = splitWords(line);
    if (line == "getInterval") {
        int seconds = 0;
        _pClient->getGpioInfoStore()->getInterpreterInterval(seconds);
        std::printf("%d seconds\n", seconds);
    } else if (line == "getScript") {
        std::string script;
        _pClient->getHttpdInfoStore()->readInterpreterScript(script);
        std::printf("%s\n", script.c_str());
    } else if (words.size() == 2 && words[0] == "setInterval") {
        // A number too big for an int, such as 3000000000, is refused here and the stored interval
        // stays.
        if (outOfRange(words[1])) {
            printHelpLine(words[0]);
            return;
        }
        int seconds = 0;
        if (!GeneralUtils::stringToInt(words[1], seconds))
            seconds = 0;
        _pClient->getGpioInfoStore()->setInterpreterInterval(seconds);
    } else if (words.size() == 2 && words[0] == "setScript") {
        std::string script;
        // The file is read in full before the store is touched, so an unreadable file leaves the
        // old script in place.
        if (FileUtils::readToString(words[1].c_str(), script))
            _pClient->getHttpdInfoStore()->writeInterpreterScript(script);
        else
            std::printf("Cannot read %s\n", words[1].c_str());
    }
}
