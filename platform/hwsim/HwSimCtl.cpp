// vesk-hwsim-ctl: sends one command to the simulator of VESK_ROOT and prints
// its answer. "--help" lists the commands without asking the simulator.

#include "platform/hwsim/HwSimClient.h"
#include "platform/hwsim/HwSimulator.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::printf("usage: vesk-hwsim-ctl <command> [arguments]\n"
                    "Sends the command to the simulator of VESK_ROOT and prints its answer.\n%s",
            HwSimulator::helpText());
        return 0;
    }
    std::string command;
    for (int i = 1; i < argc; ++i)
        command += (i > 1 ? " " : "") + std::string(argv[i]);
    std::string answer;
    bool ok = HwSim::control(command.empty() ? "help" : command, answer);
    std::fputs(answer.c_str(), ok ? stdout : stderr);
    return ok ? 0 : 1;
}
