// Run by hand: the CPU share of one core and the memory (RSS, PSS) of
// veskInterpreter while it runs a 10 KB visual program on every pass, at the
// daemon's real pace, against the manager service on a private bus.
#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "common/veskEncry.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class Client : public DbusManagerClient {
public:
    void onServiceError() override { }
};

// About 10 KB: the pass counter in persistent variable 1, then defines and
// nested operators reading sensors and variables.
std::string program()
{
    std::string text = "(extern READ_TEMPORATY_VAR_01)(extern WRITE_TEMPORATY_VAR_01)\n"
                       "(extern READ_VOLATILE_VAR_01)(extern WRITE_VOLATILE_VAR_01)\n"
                       "(WRITE_TEMPORATY_VAR_01 (+ (READ_TEMPORATY_VAR_01) 1))\n"
                       "(define v0 (READ_VOLATILE_VAR_01))\n";
    // Each variable is computed from the one before, starting at v0, so the last value depends on
    // the whole chain.
    int n = 1;
    while (text.size() < 10000) {
        text += "(define v" + std::to_string(n) + " (+ (* v" + std::to_string(n - 1) + " 0.5) (- "
            + std::to_string(n) + " (/ v" + std::to_string(n - 1) + " 3))))\n";
        ++n;
    }
    // n has already moved past the last definition, so n - 1 names the final variable. The result
    // written is 0 if it is above 100, otherwise 1.
    return text + "(WRITE_VOLATILE_VAR_01 (if (> v" + std::to_string(n - 1) + " 100) 0 1))\n";
}

double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the program name in parentheses, which may itself hold spaces or a
    // parenthesis. Reading therefore starts two characters after the last ")", at field 3, where
    // the loop below begins to count. The process must still exist: with an empty line the offset
    // wraps round to 1 and substr throws.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    // Fields 14 and 15 are user and system time in clock ticks; dividing by the ticks per second
    // gives seconds.
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

// Returns -1 if the file cannot be read or has no such entry.
long memoryKb(pid_t pid, const std::string& name)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    while (rollup >> key) {
        // The colon is part of the comparison, so "Pss" does not match longer names such as
        // "Pss_Anon:".
        if (key == name + ":") {
            rollup >> value;
            return value;
        }
        std::getline(rollup, unit);
    }
    return -1;
}

int passes(Client& client)
{
    std::string key, value;
    client.getItem(1901, key, value);
    // Before the first pass has stored a number the value may be empty, which counts as 0 passes.
    return value.empty() ? 0 : std::stoi(value);
}

} // namespace

int main()
{
    PrivateBus& bus = PrivateBus::shared();
    bus.reset();
    TestRoot root;
    Client client;
    if (client.connect() != 1) {
        std::fprintf(stderr, "no manager service\n");
        return 1;
    }
    const std::string script = program();
    // The script file and the enabled flag are set before the daemon starts, so it finds both from
    // its first look.
    root.writeFile("/opt/vesk/config/interpreterScript", veskEncry::base64Encode(script));
    client.getHttpdInfoStore()->setBlocklyEnabled(true);

    ChildProcess::Options options;
    options.io = ChildProcess::Io::Discard;
    ChildProcess daemon({ programPath("interpreter/veskInterpreter") }, options);
    std::printf("script: %zu bytes; waiting for the start-up pause and the first passes\n", script.size());
    // Waiting for the second pass keeps the start-up work out of the measurement.
    if (!waitUntil([&] { return passes(client) >= 2; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the script does not run\n");
        return 1;
    }
    const int seconds = 30;
    const int firstPasses = passes(client);
    const double firstCpu = cpuSeconds(daemon.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Only the difference over the interval counts, since the process total also includes the time
    // before it.
    const double cpu = cpuSeconds(daemon.pid()) - firstCpu;
    const int ran = passes(client) - firstPasses;
    std::printf("passes in %d s: %d (%.2f per second)\n", seconds, ran, ran / double(seconds));
    // For example, 0.6 s of CPU time in 30 s with 60 passes prints 2.00 % and 10.00 ms per pass.
    // With no passes the second figure is 0 instead of a division by zero.
    std::printf("CPU share of one core: %.2f %% (%.2f ms per pass)\n", 100 * cpu / seconds,
        ran ? 1000 * cpu / ran : 0.0);
    // Memory is read before stop, because the entries under /proc vanish with the process.
    std::printf("RSS %ld kB, PSS %ld kB\n", memoryKb(daemon.pid(), "Rss"), memoryKb(daemon.pid(), "Pss"));
    daemon.stop();
    return 0;
}
