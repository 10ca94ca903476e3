/*
 * Answers and changes the device's feature flags by comparing the whole line with two tables. A
 * query row reads a flag and prints one of two texts, while a switch row writes a fixed value. A
 * line found in neither table prints the help. The word list above the tables feeds both the help
 * and the recall list.
 */
#include "cli/VeskSupport.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"

#include <cstdio>

namespace {

// This list only makes words visible. A new command also needs a row in one of the tables in
// handle, spelled exactly the same.
const char* const kWords[] = { "back", "oled", "sensor", "btn", "websocket", "enable_websocket",
    "disable_websocket", "restful", "enable_restful", "disable_restful", "central", "onlySensor",
    "enablueOnlySensor", "disableOnlySensor" };

std::vector<std::string> helpLines()
{
    std::vector<std::string> lines;
    for (const char* word : kWords)
        lines.push_back(std::string(word) + "\n");
    return lines;
}

std::vector<std::string> historyWords()
{
    std::vector<std::string> words { "back", "helper" };
    // back is already in the list, so it is skipped here to keep it from appearing twice.
    for (const char* word : kWords)
        if (std::string(word) != "back")
            words.push_back(word);
    return words;
}

} // namespace

VeskSupport::VeskSupport(DbusManagerClient* client)
    : VeskSub(client, helpLines(), historyWords())
{
}

void VeskSupport::handle(const std::string& line)
{
    SystemInfoStore* system = _pClient->getSystemInfoStore();
    struct Query {
        const char* word;
        // A pointer to the getter lets one loop serve all the queries. The getter answers through
        // its bool reference; its int result is not used.
        int (SystemInfoStore::*read)(bool&);
        const char* yes;
        const char* no;
    };
    static const Query queries[] = {
        { "oled", &SystemInfoStore::getOledSupported, "oled support", "oled  no support" },
        { "sensor", &SystemInfoStore::getSensorSupported, "sensor support", "sensor  no support" },
        { "btn", &SystemInfoStore::getSwitchBtnSupported, "Btn support", "Btn  no support" },
        { "websocket", &SystemInfoStore::getWebsocketSupported, "Websocket support",
            "Websocket  no support" },
        { "restful", &SystemInfoStore::getRestfulSupported, "Restful support", "Restful  no support" },
        { "central", &SystemInfoStore::getLocalCentralSupported, "Local central support",
            "Local central support" },
        { "onlySensor", &SystemInfoStore::isOnlySensor, "Only sensor + No GPIO ", "Sensor + GPIO" },
    };
    struct Switch {
        const char* word;
        int (SystemInfoStore::*write)(bool);
        bool value;
    };
    // Rows in a pair share a setter and differ in the value: enable_restful calls
    // setRestfulSupported with true, disable_restful with false.
    static const Switch switches[] = {
        { "enablueOnlySensor", &SystemInfoStore::setOnlySensor, true },
        { "disableOnlySensor", &SystemInfoStore::setOnlySensor, false },
        { "enable_websocket", &SystemInfoStore::setWebsocketSupported, true },
        { "disable_websocket", &SystemInfoStore::setWebsocketSupported, false },
        { "enable_restful", &SystemInfoStore::setRestfulSupported, true },
        { "disable_restful", &SystemInfoStore::setRestfulSupported, false },
    };
    for (const auto& q : queries) {
        if (line == q.word) {
            // Starts as false, so the text for no is printed if the getter leaves it unset.
            bool supported = false;
            (system->*q.read)(supported);
            std::puts(supported ? q.yes : q.no);
            return;
        }
    }
    for (const auto& s : switches) {
        if (line == s.word) {
            (system->*s.write)(s.value);
            return;
        }
    }
    printHelp();
}
