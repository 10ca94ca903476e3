#include "DaemonProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

DaemonProcess::DaemonProcess(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputDir)
{
    static int serial = 0;
    std::string stem = outputDir + "/daemon-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    _outPath = stem + ".out";
    _errPath = stem + ".err";
    std::vector<std::string> argvText = { program };
    argvText.insert(argvText.end(), args.begin(), args.end());

    _pid = fork();
    if (_pid == 0) {
        for (const auto& setting : env)
            setenv(setting.first.c_str(), setting.second.c_str(), 1);
        int out = ::open(_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (auto& arg : argvText)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

DaemonProcess::~DaemonProcess()
{
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
}

std::string DaemonProcess::output() const
{
    return readAll(_outPath);
}

std::string DaemonProcess::errors() const
{
    return readAll(_errPath);
}

int DaemonProcess::waitExit(int timeoutMillis)
{
    int status = 0;
    bool ended = waitUntil([&] { return waitpid(_pid, &status, WNOHANG) == _pid; }, timeoutMillis);
    if (!ended)
        return -1;
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string programPath(const std::string& relative)
{
    return std::string(VESK_BINARY_DIR) + "/" + relative;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMillis)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
