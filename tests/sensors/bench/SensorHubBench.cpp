// Run by hand: the CPU share of one core that the sensor hub's thread takes
// with five simulated chips, and the time of one reading pass.
//
//   build/tests/sensors/sensors_bench [seconds]

#include "gpio/iVeskGPIO.h"
#include "gpio/sensor/VeskSensorBH1750.h"
#include "gpio/sensor/VeskSensorBME280.h"
#include "gpio/sensor/VeskSensorHTU21.h"
#include "gpio/sensor/VeskSensorINA219.h"
#include "gpio/sensor/VeskSensorSHT3X.h"
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"
#include "platform/hwsim/HwSimClient.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stands in for the device that owns the hub. The callbacks do no work and the lock is empty, so
// the CPU time measured belongs to the hub's thread and not to its owner.
class QuietDevice : public iVeskGPIO {
public:
    int onRelayStateChanged(int, int) override { return 1; }
    int updateValueOfSensor() override { return 1; }
    int updateDataCollectors() override { return 1; }
    void lock() override { }
    void unlock() override { }
    int getMcp23017Settings(std::string&, std::string&) override { return 1; }
    int getMcp4725Voltage(std::string&) override { return 1; }
};

// CPU seconds of the thread with the given name, or -1.
double threadCpuSeconds(const std::string& name)
{
    // Linux lists each thread of the process as a directory here, with its name in comm and its
    // times in stat.
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    double seconds = -1;
    while (dirent* entry = readdir(dir)) {
        std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name)
            continue;
        std::ifstream stat(task + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The thread name in stat is in parentheses and may itself contain spaces or a closing
        // one, so the text is cut after the last parenthesis and the space behind it. What remains
        // starts at field 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        // Counting from 3 keeps i equal to the field number in the proc manual, where 14 is user
        // time and 15 is system time.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        // Both times are in clock ticks; at 100 ticks per second, 25 ticks are 0.25 s.
        seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    closedir(dir);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    // Must be a writable array, since mkdtemp replaces the X's in place. The returned root points
    // into it and is used until the end of main.
    char pattern[] = "/tmp/vesk-sensor-bench-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return 1;
    // Set before the simulator starts, so that it and the drivers work in the same temporary root.
    setenv("VESK_ROOT", root, 1);
    // A time scale inherited from the shell would shorten the waits and falsify both figures.
    unsetenv("VESK_TIME_SCALE");
    HwSim::Process sim;
    std::string error;
    if (!sim.start(VESK_HWSIM_BINARY, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    for (const char* address : { "0x76", "0x40", "0x23", "0x44", "0x41" })
        sim.ctl(std::string("present 1 ") + address + " 1");

    // One reading pass over the five sensor objects, without the hub's pauses.
    {
        // The block destroys these drivers before the hub is created, so they do not share the bus
        // with it while it is measured.
        std::vector<std::unique_ptr<VeskSensorBase>> sensors;
        sensors.push_back(std::make_unique<VeskSensorBME280>(3, SensorThresholds {}));
        sensors.push_back(std::make_unique<VeskSensorHTU21>(2, SensorThresholds {}));
        sensors.push_back(std::make_unique<VeskSensorBH1750>(5, SensorThresholds {}));
        sensors.push_back(std::make_unique<VeskSensorSHT3X>(0, SensorThresholds {}));
        sensors.push_back(std::make_unique<VeskSensorINA219>(19, SensorThresholds {}, 1));
        for (auto& s : sensors)
            s->init();
        // The printed time is the average of 20 passes, which evens out scheduling noise.
        const int passes = 20;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < passes; ++i)
            for (auto& s : sensors) {
                SensorValueMap values;
                s->getInfo(values, false);
            }
        double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "reading pass over 5 chips (chip waits included, hub pauses excluded): %.1f ms\n", ms / passes);
    }

    QuietDevice device;
    auto hub = std::make_unique<VeskSensorSmartSocketAtTiny24>(&device, SensorThresholds {});
    // Gives the hub's thread time to start and take its name. If it were not found, the start
    // value would be -1 and the difference a full second too high.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpuStart = threadCpuSeconds("sensorHub");
    auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Taking the difference leaves out the CPU time spent on startup.
    double cpu = threadCpuSeconds("sensorHub") - cpuStart;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The hub holds a pointer to device and talks to the chips, so it goes before either of them.
    hub.reset();
    // For example, 0.3 s of CPU over 30 s is 1.00 %.
    std::printf("hub thread over %.0f s with 5 chips: %.3f s CPU = %.2f %% of one core\n", wall, cpu,
        100.0 * cpu / wall);
    sim.stop();
    // Passing an error code keeps remove_all from throwing on a file system error; leftovers in
    // the temporary directory do not affect the result.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
