// Run by hand: wall time and CPU share of the relay polling thread and the
// fan's PWM thread against the simulator, in real time.
//   gpio_bench [seconds per measurement, default 10]

#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"
#include "gpio/VeskFanSmartSocketAtTiny24.h"
#include "gpio/iVeskGPIO.h"
#include "platform/hwsim/HwSimClient.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Answers the int callbacks with 1 and leaves the string arguments untouched, so the device adds
// little to the measured load. The lock is a real, non-recursive mutex: a thread that locks twice
// without unlocking would hang.
class QuietDevice : public iVeskGPIO {
public:
    int onRelayStateChanged(int, int) override { return 1; }
    int updateValueOfSensor() override { return 1; }
    int updateDataCollectors() override { return 1; }
    void lock() override { _mutex.lock(); }
    void unlock() override { _mutex.unlock(); }
    int getMcp23017Settings(std::string&, std::string&) override { return 1; }
    int getMcp4725Voltage(std::string&) override { return 1; }

private:
    std::mutex _mutex;
};

// Reads the kernel ids of this process's threads from the directory names. A caller takes the set
// before and after a thread starts, and the id missing from the first set is the new thread. If
// the directory can't be opened, the set is empty.
std::set<int> threadIds()
{
    std::set<int> ids;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* e = dir ? readdir(dir) : nullptr)
        if (e->d_name[0] != '.')
            ids.insert(std::atoi(e->d_name));
    if (dir)
        closedir(dir);
    return ids;
}

// Nanoseconds the thread has run on a CPU.
long long cpuNanos(int tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long nanos = 0;
    in >> nanos;
    return nanos;
}

long long processTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name, field 2, stands in parentheses and may itself hold spaces or ")". Cutting
    // after the last ")" and its space puts field 3 first, so the loop counts from 3 and finds
    // user time at 14 and system time at 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

int countRelayReads()
{
    std::string log;
    HwSim::control("log 0", log);
    int reads = 0;
    for (size_t at = 0; (at = log.find(" 05 W 02 05 07 ", at)) != std::string::npos; ++at)
        ++reads;
    return reads;
}

// Runs `body` for `seconds` and reports the CPU share of the thread it started.
void measure(const char* name, int tid, int seconds, pid_t sim, const std::function<void()>& after = {})
{
    long long cpu0 = cpuNanos(tid);
    long long sim0 = processTicks(sim);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // For example, 50,000,000 ns of CPU over 10 s of wall time is 0.05 s, printed as 0.500 %.
    double cpu = (cpuNanos(tid) - cpu0) / 1e9;
    // At 100 ticks per second, 25 ticks are 0.25 s, or 2.5 % of a 10 s run.
    double simCpu = static_cast<double>(processTicks(sim) - sim0) / sysconf(_SC_CLK_TCK);
    std::printf("%-28s wall %6.2f s  thread CPU %7.4f s = %6.3f %% of one core  (simulator %6.3f %%)\n", name,
        wall, cpu, 100 * cpu / wall, 100 * simCpu / wall);
    if (after)
        after();
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 and is raised to 1 second.
    int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char rootTemplate[] = "/tmp/vesk-bench-XXXXXX";
    const char* root = mkdtemp(rootTemplate);
    if (!root)
        return 1;
    // Both variables are settled before the simulator starts and before a device object exists, so
    // a scale inherited from the shell can't distort the real-time figures.
    setenv("VESK_ROOT", root, 1);
    unsetenv("VESK_TIME_SCALE");
    HwSim::Process sim;
    std::string error;
    if (!sim.start(VESK_HWSIM_BINARY, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%d s per measurement, real time (VESK_TIME_SCALE unset)\n", seconds);

    QuietDevice device;
    {
        std::set<int> before = threadIds();
        VeskButtonSmartSocketAtTiny24 button(&device);
        button.startThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int tid = 0;
        for (int id : threadIds())
            if (!before.count(id))
                tid = id;
        int reads0 = countRelayReads();
        auto t0 = std::chrono::steady_clock::now();
        measure("relay polling", tid, seconds, sim.pid(), [&] {
            // Measured from t0, next to the first count, so that steps and time cover the same
            // span. In 10 s, 26 steps give 384.6 ms per step; a count of 0 is divided as 1.
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            int steps = countRelayReads() - reads0;
            std::printf("%-28s %d steps, %.1f ms per step (300 ms pause + two 40 ms reads)\n", "", steps,
                1000 * wall / std::max(steps, 1));
        });
    }

    VeskBlinkingLedSmartSocketAtTiny24 pins;
    // Taken after the pins object is built and before the fan is, so the new id belongs to a
    // thread that came with the fan. Unlike the button, the fan gets no start call.
    std::set<int> before = threadIds();
    VeskFanSmartSocketAtTiny24 fan(&pins);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int tid = 0;
    for (int id : threadIds())
        if (!before.count(id))
            tid = id;
    measure("fan disabled", tid, seconds, sim.pid());
    fan.setEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // the disabled fan's pause
    for (int level : { 1, 4, 6 }) {
        fan.setSpeedLevel(level);
        std::string name = "fan PWM level " + std::to_string(level);
        measure(name.c_str(), tid, seconds, sim.pid());
    }

    // For comparison: the same two timed wake-ups per millisecond with no work.
    std::atomic<bool> running { true };
    std::atomic<int> sleeperId { 0 };
    std::thread sleeper([&] {
        sleeperId = static_cast<int>(gettid());
        // With the default slack of 50 µs the kernel could delay each wake-up to merge it with
        // other timers.
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        while (running) {
            // Deadlines are absolute, so a late wake-up does not shift the ones after it. From
            // 999,700,000 ns the sum is 1,000,200,000, which carries to 200,000 ns of the next
            // second.
            t.tv_nsec += 500000;
            if (t.tv_nsec >= 1000000000L) {
                t.tv_nsec -= 1000000000L;
                ++t.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    measure("bare 2 wake-ups per ms", sleeperId, seconds, sim.pid());
    // The thread holds references to these locals, so it has to be stopped and joined before they
    // go out of scope.
    running = false;
    sleeper.join();

    sim.stop();
    std::string cleanup = std::string("rm -rf ") + root;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
