/*
 * Starts a program with fork and execve, sends its output to two files and ends it with SIGKILL if
 * it is still running at destruction. The constructor prepares arguments and environment before
 * the fork, and the child then only redirects and executes. waitExit() polls through waitUntil()
 * and, once it has collected the child, sets _pid to -1 so that the destructor leaves that number
 * alone.
 */
#include "DaemonProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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
    // The process id and the counter keep the file names apart, both between test programs and
    // between daemons of one program.
    static int serial = 0;
    std::string stem = outputDir + "/daemon-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    _outPath = stem + ".out";
    _errPath = stem + ".err";

    // Everything the child needs is built here: between fork and exec the
    // child of a threaded test may only make async-signal-safe calls.
    std::vector<std::string> argvText = { program };
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Inherited entries that env sets anew are dropped, because with a name present twice the
        // program might read the old value.
        for (const auto& setting : env)
            replaced = replaced || setting.first == name;
        if (!replaced)
            envText.push_back(entry);
    }
    for (const auto& setting : env)
        envText.push_back(setting.first + "=" + setting.second);
    std::vector<char*> argv;
    // These pointers lead into the strings of argvText, so that vector must not change from here
    // on.
    for (auto& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t parent = getpid();
    _pid = fork();
    if (_pid == 0) {
        // The daemon ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; the changed
        // parent id reveals that case.
        if (getppid() != parent)
            _exit(127);
        // The opened descriptors close at exec, while the copies that dup2 makes on 1 and 2 stay
        // open for the program.
        int out = ::open(_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = ::open(_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test.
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
    // With WNOHANG waitpid returns 0 while the child runs, and its pid once it has ended and been
    // collected.
    bool ended = waitUntil([&] { return waitpid(_pid, &status, WNOHANG) == _pid; }, timeoutMillis);
    if (!ended)
        return -1;
    _pid = -1;
    // A daemon ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string programPath(const std::string& relative)
{
    return std::string(VESK_BINARY_DIR) + "/" + relative;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMillis)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    // The condition is tested before the clock, so even a time-out of 0 tests it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
