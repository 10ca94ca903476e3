#include "platform/hwsim/HwSimClient.h"

#include "platform/hwsim/HwSimProtocol.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
    bool ok = sendAll(fd, &request, sizeof request) && sendAll(fd, command.data(), command.size())
        && recvAll(fd, &reply, sizeof reply) && reply.length <= kMaxPayload;
    if (ok) {
        answer.assign(reply.length, '\0');
        ok = reply.length == 0 || recvAll(fd, &answer[0], reply.length);
    }
    ::close(fd);
    if (!ok)
        answer = "error: simulator connection lost\n";
    return ok && reply.result >= 0;
}

bool HwSim::Process::start(const std::string& binary, std::string& error)
{
    stop();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    char* argv[] = { const_cast<char*>(binary.c_str()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&_pid, binary.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        error = "cannot start " + binary + ": " + std::strerror(rc);
        return false;
    }
    std::string answer;
    for (int i = 0; i < 500; ++i) {
        if (control("help", answer))
            return true;
        int status;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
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
    if (_pid <= 0)
        return;
    ::kill(_pid, SIGTERM);
    int status;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string HwSim::Process::ctl(const std::string& command) const
{
    std::string answer;
    control(command, answer);
    return answer;
}
