// vesk-hwsim-ctl: sends one command to the simulator of VESK_ROOT and prints
// its answer ("vesk-hwsim-ctl help" lists the commands).

#include "platform/hwsim/HwSimClient.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::string command;
    for (int i = 1; i < argc; ++i)
        command += (i > 1 ? " " : "") + std::string(argv[i]);
    std::string answer;
    bool ok = HwSim::control(command.empty() ? "help" : command, answer);
    std::fputs(answer.c_str(), ok ? stdout : stderr);
    return ok ? 0 : 1;
}
