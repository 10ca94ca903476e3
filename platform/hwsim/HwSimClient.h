#ifndef VESK_PLATFORM_HWSIM_HWSIMCLIENT_H
#define VESK_PLATFORM_HWSIM_HWSIMCLIENT_H

#include <sys/types.h>

#include <string>

namespace HwSim {

// Sends one control command to the simulator of the current VESK_ROOT.
// False when the simulator cannot be reached or refused the command; the
// answer holds its text (or the reason).
bool control(const std::string& command, std::string& answer);

// A simulator process for tests and scripts: started with the current
// environment (VESK_ROOT) less LD_PRELOAD, stopped by its pid; it also ends
// when the thread that started it ends.
class Process {
public:
    Process() = default;
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the binary and waits until its socket answers (at most 5 s).
    bool start(const std::string& binary, std::string& error);
    void stop();
    pid_t pid() const { return _pid; }

    // control() that returns the answer, or "error: ..." text.
    std::string ctl(const std::string& command) const;

private:
    pid_t _pid = -1;
};

} // namespace HwSim

#endif
