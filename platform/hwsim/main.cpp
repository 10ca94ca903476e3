// vesk-hwsim: the hardware simulator. Serves the I2C devices and lays out the
// GPIO files under VESK_ROOT until SIGTERM or SIGINT.
//   vesk-hwsim [--log-limit N]   keeps the latest N transfers of each bus

#include "platform/hwsim/HwSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> gRunning { true };

void onSignal(int)
{
    gRunning = false;
}

} // namespace

int main(int argc, char** argv)
{
    long logLimit = -1;
    if (argc == 3 && std::strcmp(argv[1], "--log-limit") == 0) {
        char* end = nullptr;
        logLimit = std::strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || logLimit < 0)
            logLimit = -2;
    }
    if (argc != 1 && logLimit < 0) {
        std::fprintf(stderr, "usage: vesk-hwsim [--log-limit N]\n");
        return 2;
    }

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
    if (logLimit >= 0) {
        simulator.bus(0).setLogLimit(static_cast<size_t>(logLimit));
        simulator.bus(1).setLogLimit(static_cast<size_t>(logLimit));
    }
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
