/*
 * Turns a service name followed by on or off into a signal number and raises it through the
 * client. A line that fits no table row ends in the help.
 */
#include "cli/VeskProcess.h"

#include "central/DbusManagerClient.h"

VeskProcess::VeskProcess(DbusManagerClient* client)
    : VeskSub(client, { "back\n", "restful  on|off \n", "webSocket  on|off \n", "httpd  on|off \n" },
        { "httpd", "restful", "webSocket", "back", "helper" })
{
}

void VeskProcess::handle(const std::string& line)
{
    struct Switch {
        const char* word;
        int on;
        int off;
    };
    // The numbers stand in the order on, off: "restful on" raises 205, "restful off" 204.
    static const Switch switches[]
        = { { "httpd", 3, 2 }, { "restful", 205, 204 }, { "webSocket", 401, 400 } };
    auto words = splitWords(line);
    if (words.size() >= 2) {
        for (const auto& s : switches) {
            if (words[0] == s.word && (words[1] == "on" || words[1] == "off")) {
                _pClient->setSignal(words[1] == "on" ? s.on : s.off);
                return;
            }
        }
    }
    printHelp();
}
