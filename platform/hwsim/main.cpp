// vesk-hwsim: the hardware simulator. Serves the I2C devices and lays out the
// GPIO files under VESK_ROOT until SIGTERM or SIGINT.

#include "platform/hwsim/HwSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> gRunning { true };

void onSignal(int)
{
    gRunning = false;
}

} // namespace

int main()
{
    const char* rootEnv = std::getenv("VESK_ROOT");
    std::string root = rootEnv ? rootEnv : "";
    while (!root.empty() && root.back() == '/')
        root.pop_back();

    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    HwSimulator simulator(root);
    std::string error;
    if (!simulator.open(error)) {
        std::fprintf(stderr, "vesk-hwsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("vesk-hwsim: listening on %s\n", HwSim::socketPath(root).c_str());
    std::fflush(stdout);
    simulator.serve(gRunning);
    return 0;
}
