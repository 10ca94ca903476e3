/*
 * Talks to the simulator from outside: control() opens a connection for one command, sends it and
 * reads one reply. Process starts a simulator and uses that same control() to find out when its
 * socket answers. It owns the child through _pid, which is -1 whenever there is no child left to
 * signal or wait for. The socket path comes from the caller's environment, which the child
 * inherits, so VESK_ROOT must be set before start() and stay the same for later commands.
 */
#include "platform/hwsim/HwSimClient.h"

#include "platform/hwsim/HwSimProtocol.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

bool HwSim::control(const std::string& command, std::string& answer)
{
    std::string path = socketPath();
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since the closing zero needs a place.
    if (path.size() >= sizeof addr.sun_path) {
        answer = "error: socket path too long\n";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        answer = "error: no simulator at " + path + "\n";
        return false;
    }
    Request request { OpControl, 0, 0, 0, 0, static_cast<uint32_t>(command.size()) };
    Reply reply {};
    // The length is checked before the answer is sized by it, so a broken reply cannot cause a
    // huge allocation.
    bool ok = sendAll(fd, &request, sizeof request) && sendAll(fd, command.data(), command.size())
        && recvAll(fd, &reply, sizeof reply) && reply.length <= kMaxPayload;
    if (ok) {
        answer.assign(reply.length, '\0');
        ok = reply.length == 0 || recvAll(fd, &answer[0], reply.length);
    }
    ::close(fd);
    if (!ok)
        answer = "error: simulator connection lost\n";
    // A command the simulator refused also returns false, but the answer then keeps the
    // simulator's own text.
    return ok && reply.result >= 0;
}

bool HwSim::Process::start(const std::string& binary, std::string& error)
{
    // Starting again first ends the simulator this object already runs, whose pid would otherwise
    // be lost.
    stop();
    // Built before the fork: the child of a threaded program may only make
    // async-signal-safe calls until it execs.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    char* argv[] = { const_cast<char*>(binary.c_str()), nullptr };
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid < 0) {
        error = "cannot start " + binary + ": " + std::strerror(errno);
        _pid = -1;
        if (null >= 0)
            ::close(null);
        return false;
    }
    if (_pid == 0) {
        // The simulator ends with the thread that started it, even when that
        // process is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl() took effect, the signal would never come; a changed
        // parent pid shows this.
        if (::getppid() != parent)
            ::_exit(127);
        // The duplicate does not inherit close-on-exec, so the simulator keeps it as its standard
        // output.
        if (null >= 0)
            ::dup2(null, STDOUT_FILENO);
        ::execve(argv[0], argv, env.data());
        ::_exit(127);
    }
    if (null >= 0)
        ::close(null);
    std::string answer;
    for (int i = 0; i < 500; ++i) {
        // "help" changes nothing in the simulator, so it serves as the probe, tried every 10 ms up
        // to 500 times.
        if (control("help", answer))
            return true;
        int status;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            // waitpid() has collected the child and its pid may be used again, so stop() must not
            // signal it.
            _pid = -1;
            error = binary + " ended at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = binary + " did not answer";
    stop();
    return false;
}

void HwSim::Process::stop()
{
    // kill() with 0 or -1 would reach a whole process group or every process it may signal, so
    // only a real pid goes further.
    if (_pid <= 0)
        return;
    ::kill(_pid, SIGTERM);
    int status;
    // It stops within a poll period; one that hangs is killed.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string HwSim::Process::ctl(const std::string& command) const
{
    std::string answer;
    control(command, answer);
    return answer;
}
