// veskCli: the technician's terminal tool over the central service.
#include "cli/VeskCli.h"
#include "central/DbusGMainLoop.h"
#include "cli/VeskCloud.h"
#include "cli/VeskGPIO.h"
#include "cli/VeskHttpd.h"
#include "cli/VeskNetwork.h"
#include "cli/VeskProcess.h"
#include "cli/VeskScript.h"
#include "cli/VeskSignal.h"
#include "cli/VeskSupport.h"
#include "cli/VeskUser.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Ties a typed word to a function that builds its menu. The menu is built only when chosen and
// gets the client at that moment.
struct TopWord {
    const char* word;
    std::function<std::unique_ptr<VeskSub>(VeskCli&)> menu; // empty: not a menu
};

// The order here is the order in the help and the recall list. The signal and network menus get
// cli twice, once as the client and once as the base interface.
const TopWord kTopWords[] = {
    { "exit", nullptr },
    { "helper", nullptr },
    { "info", [](VeskCli& cli) { return std::make_unique<VeskUser>(&cli); } },
    { "process", [](VeskCli& cli) { return std::make_unique<VeskProcess>(&cli); } },
    { "signal", [](VeskCli& cli) { return std::make_unique<VeskSignal>(&cli, &cli); } },
    { "cloud", [](VeskCli& cli) { return std::make_unique<VeskCloud>(&cli); } },
    { "network", [](VeskCli& cli) { return std::make_unique<VeskNetwork>(&cli, &cli); } },
    { "httpd", [](VeskCli& cli) { return std::make_unique<VeskHttpd>(&cli); } },
    { "gpio", [](VeskCli& cli) { return std::make_unique<VeskGPIO>(&cli); } },
    { "script", [](VeskCli& cli) { return std::make_unique<VeskScript>(&cli); } },
    { "support", [](VeskCli& cli) { return std::make_unique<VeskSupport>(&cli); } },
};

// File names as readline completes them, but with no blank behind: commands
// are split at every blank.
char** completeWithoutBlank(const char*, int, int)
{
    // A blank behind the file name would break setScript: "setScript script.txt " splits into
    // three words, the last one empty, and the command wants exactly two.
    rl_completion_append_character = '\0';
    // Null leaves the matching to readline's own file name completion.
    return nullptr;
}

void showTopHelp()
{
    std::puts("");
    for (const auto& top : kTopWords)
        std::puts(top.word);
    std::fflush(stdout);
}

void loadTopHistory()
{
    clear_history();
    for (const auto& top : kTopWords)
        add_history(top.word);
}

void runTopMenu(VeskCli& cli)
{
    loadTopHistory();
    for (;;) {
        char* line = readline(">> ");
        if (!line)
            return;
        loadTopHistory();
        const TopWord* chosen = nullptr;
        for (const auto& top : kTopWords)
            if (std::strcmp(line, top.word) == 0)
                chosen = &top;
        // chosen points into the static table and not into the typed line, so it stays valid after
        // this.
        std::free(line);
        // std::exit does not unwind the stack, so unlike at the end of input, the destructor of
        // main's cli does not run.
        if (chosen && std::strcmp(chosen->word, "exit") == 0)
            std::exit(0);
        // An empty function tests false, which sends helper to the help below. The temporary menu
        // lives until run returns and is destroyed right after.
        if (chosen && chosen->menu)
            chosen->menu(cli)->run();
        else
            showTopHelp();
    }
}

} // namespace

int main(int argc, char** argv)
{
    DaemonMain::Program program { "veskCli" };
    program.usage = "veskCli.out -h  --help \n"
                    "veskCli.out -v  --version\n"
                    "veskCli.out     --signal-off        Don't receive signals from D-Bus\n";
    program.bannerUser = false;
    program.buildType = "Release";
    program.logging = false;
    // When begin answers false the tool ends with 0, before the D-Bus loop is started or a client
    // exists.
    if (!DaemonMain::begin(argc, argv, program))
        return 0;
    bool signalsOn = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--signal-off") == 0)
            signalsOn = false;

    // The hook is global to readline, so it also works at the prompts of the sub-menus.
    rl_attempted_completion_function = completeWithoutBlank;
    DbusGMainLoop::getInstance()->start();
    // Switched on towards standard error, its levels left as they are: the
    // terminal stays free of log lines.
    Logger::getInstance()->init("veskCli.log", true);
    Logger::getInstance()->setEnabled(true);
    // Lives until main returns and so outlasts the menus, which keep plain pointers to it.
    VeskCli cli(signalsOn);
    showTopHelp();
    runTopMenu(cli);
    return 0;
}
