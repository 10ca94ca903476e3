#ifndef VESK_TESTS_SUPERVISORS_DAEMONPROCESS_H
#define VESK_TESTS_SUPERVISORS_DAEMONPROCESS_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A daemon under test: started with the test's environment (VESK_ROOT,
// VESK_DRY_RUN, the private bus) plus extra settings, its standard output
// and error captured in files; killed by pid when it goes out of scope, and
// by the kernel when the test process ends first.
class DaemonProcess {
public:
    DaemonProcess(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputDir);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return _pid; }
    std::string output() const;
    std::string errors() const;
    // Waits for the end; the exit status, 128 + signal, or -1 on time-out.
    int waitExit(int timeoutMillis);

private:
    pid_t _pid = -1;
    std::string _outPath;
    std::string _errPath;
};

// The program's path in the build.
std::string programPath(const std::string& relative);

// Polls condition every 20 ms until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMillis);

#endif
