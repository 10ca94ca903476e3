// Run by hand: the latency of a relay switch from the portal's side (item
// 604 written, signal 11 raised) to the relay frame on the simulated bus,
// next to a D-Bus Peer.Ping round trip to the manager service in the same
// run; then veskGpio's resident memory and its idle CPU share, fan off.
//   gpiod_bench [switches, default 400] [idle seconds, default 10]

#include "platform/hwsim/HwSimClient.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A steady clock keeps the differences right even when the wall clock is set during a run.
long long nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// One entry of the simulator's log, split from its text. For example "12 3456 05 W 01 00 01 ok"
// gives seq 12, micros 3456, address 5, kind 'W' and bytes "01 00 01 ok".
struct LogLine {
    unsigned long long seq = 0;
    long long micros = 0;
    int address = 0;
    char kind = '?';
    std::string bytes;
};

// Callers pass seq(bus) + 1, taken before their own traffic, so that older entries stay out of the
// answer. An empty answer gives an empty list.
std::vector<LogLine> busLog(int bus, unsigned long long from)
{
    std::string answer;
    HwSim::control("log " + std::to_string(bus) + " " + std::to_string(from), answer);
    std::vector<LogLine> lines;
    std::istringstream in(answer);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        LogLine line;
        std::string address;
        words >> line.seq >> line.micros >> address >> line.kind;
        if (address.empty())
            continue;
        // The address is read as hexadecimal, so "50" becomes 0x50, which is 80.
        line.address = std::stoi(address, nullptr, 16);
        // The remaining words are joined with single spaces, whatever stood between them, so that
        // main can compare them with a literal frame.
        std::string rest, word;
        while (words >> word)
            rest += (rest.empty() ? "" : " ") + word;
        line.bytes = rest;
        lines.push_back(line);
    }
    return lines;
}

unsigned long long seq(int bus)
{
    std::string answer;
    HwSim::control("seq " + std::to_string(bus), answer);
    // Throws when the answer does not start with a number, which ends the run.
    return std::stoull(answer);
}

// The simulator's log times count from its own start: the offset to this
// process's clock, from writes of our own (the preload library linked into
// this program forwards them), taking the tightest of several.
long long simulatorOffset()
{
    long long best = 0;
    // A negative span means that no sample has been taken yet.
    long long bestSpan = -1;
    int fd = ::open((std::string(std::getenv("VESK_ROOT")) + "/dev/i2c-1").c_str(), O_RDWR);
    if (fd < 0)
        return 0;
    ioctl(fd, I2C_SLAVE, 0x50);
    for (int i = 0; i < 50; ++i) {
        // Read before the write, so that the log query below starts at this round's own entry.
        unsigned long long from = seq(1) + 1;
        long long before = nowMicros();
        unsigned char byte = 0;
        // The empty branch only consumes the result: a round with no entry for 0x50 in the log
        // contributes no sample.
        if (::write(fd, &byte, 1) < 0) { }
        long long after = nowMicros();
        for (const LogLine& line : busLog(1, from)) {
            if (line.address != 0x50)
                continue;
            // The write happened between before and after: take the middle.
            long long offset = (before + after) / 2 - line.micros;
            // The error of a sample is at most half its span, so the shortest span wins. With
            // before 1000, after 1040 and a log time of 300, the offset is 1020 - 300 = 720,
            // accurate to 20 microseconds.
            if (bestSpan < 0 || after - before < bestSpan) {
                best = offset;
                bestSpan = after - before;
            }
        }
    }
    ::close(fd);
    return best;
}

// Takes its own copy to sort, so the caller's order is kept, and picks the value at the nearest
// rank without interpolating. With 400 values, p = 0.99 gives 0.99 * 399 + 0.5 = 395.51, hence
// index 395. It needs at least one value.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * (values.size() - 1) + 0.5);
    return values[index];
}

// The content of the reply is dropped; the result only tells whether a reply came.
bool call(const char* interface, const char* method, GVariant* parameters)
{
    GVariant* reply = PrivateBus::shared().call(interface, method, parameters, nullptr);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

// User plus system time of the process since its start, in clock ticks; only the difference
// between two readings is of use here.
long long processCpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so the text is cut after the last ')'. Skipping two characters lands on field
    // 3, which is why the loop starts counting there.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// Returns the whole line, label and unit included, or the label with a question mark when no line
// starts with it.
std::string memoryLine(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return line;
    return std::string(name) + " ?";
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 in atoi, so the lower bound applies to it as well.
    const int switches = argc > 1 ? std::max(200, std::atoi(argv[1])) : 400;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    TestRoot root;
    std::ifstream font(VESK_SOURCE_DIR "/gpio/oled/font_vi.txt");
    std::stringstream fontText;
    fontText << font.rdbuf();
    root.writeFile("/opt/vesk/oled/font_vi.txt", fontText.str());
    PrivateBus& bus = PrivateBus::shared();
    bus.reset();
    HwSim::Process simulator;
    std::string error;
    if (!simulator.start(VESK_HWSIM_BINARY, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    ChildProcess::Options options;
    options.env = { { "LD_PRELOAD", VESK_HWSIM_PRELOAD } };
    options.io = ChildProcess::Io::Capture;
    options.outputDir = root.dir();
    ChildProcess daemon({ programPath("gpio/veskGpio"), "--logs" }, options);
    // The daemon counts as up once this line is in the bus journal. Measuring earlier would count
    // its startup as latency.
    if (!waitUntil([&] { return bus.waitForJournal("map 3 1 {'0x01': <'false'>}", 1, 100); },
            std::chrono::seconds(20))) {
        std::fprintf(stderr, "veskGpio did not come up:\n%s\n", daemon.errors().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long long offset = simulatorOffset();

    std::vector<double> road;
    std::vector<double> ping;
    int missed = 0;
    for (int i = 0; i < switches; ++i) {
        // The state alternates, so each switch is a real change with a frame of its own to look
        // for.
        const bool on = i % 2 == 0;
        const std::string frame = on ? "01 00 01 ok" : "01 01 00 ok";
        const std::string list = std::string(R"([{"group":0,"id":0,"text":"1","type":"button","value":[")")
            + (on ? "true" : "false") + R"("]}])";
        // The same frame comes back every second switch, so the search must begin after the
        // entries already logged.
        const unsigned long long from = seq(0) + 1;
        const long long start = nowMicros();
        call("org.vesk.Manager", "SetItem", g_variant_new("(iss)", 604, "buttons", list.c_str()));
        call("org.vesk.Manager", "SetSignal", g_variant_new("(i)", 11));
        long long seen = -1;
        // Polling does not blur the result: the time comes from the log entry, shifted to this
        // process's clock, and not from the moment the poll noticed it.
        waitUntil(
            [&] {
                for (const LogLine& line : busLog(0, from))
                    if (line.address == 5 && line.kind == 'W' && line.bytes == frame)
                        seen = line.micros + offset;
                return seen >= 0;
            },
            std::chrono::seconds(5));
        // A switch without a frame within five seconds is only counted, so the percentiles cover
        // the frames that were seen.
        if (seen < 0)
            ++missed;
        else
            road.push_back((seen - start) / 1000.0);

        // The ping is measured once per switch, so both series are taken under the same
        // conditions.
        const long long pingStart = nowMicros();
        call("org.freedesktop.DBus.Peer", "Ping", nullptr);
        ping.push_back((nowMicros() - pingStart) / 1000.0);
        // Let the daemon finish publishing before the next switch.
        bus.waitForJournal("signal 11", i + 1, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::printf(
        "road (item 604 + signal 11 -> relay frame), %zu switches, %d missed:\n", road.size(), missed);
    std::printf("  median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n", percentile(road, 0.5),
        percentile(road, 0.99), percentile(road, 1.0));
    std::printf("D-Bus Peer.Ping round trip to the manager, %zu calls:\n", ping.size());
    std::printf("  median %.3f ms, 99th percentile %.3f ms\n", percentile(ping, 0.5), percentile(ping, 0.99));
    std::printf("  road median = %.1f Ping round trips\n", percentile(road, 0.5) / percentile(ping, 0.5));

    // Idle: no requests, fan off (the default).
    const long long ticksBefore = processCpuTicks(daemon.pid());
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    // The elapsed time is measured because a sleep may last longer than asked.
    const double seconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
    // Ticks divided by ticks per second give CPU seconds. For example, 5 ticks at 100 per second
    // are 0.05 s, which over 10 s is 0.50 % of a core.
    const double cpu
        = (processCpuTicks(daemon.pid()) - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf(
        "veskGpio idle over %.1f s, fan off: CPU %.2f %% of one core\n", seconds, 100.0 * cpu / seconds);
    // Must be read before the daemon is stopped, since its /proc entry goes away with the process.
    std::printf("veskGpio memory: %s; %s\n", memoryLine(daemon.pid(), "Rss:").c_str(),
        memoryLine(daemon.pid(), "Pss:").c_str());
    daemon.stop();
    return 0;
}
