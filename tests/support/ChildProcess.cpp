/*
 * Starts a program or a function in a forked child, connects its standard streams as asked and
 * collects its end exactly once. Both public ways in prepare their data and meet in start(), which
 * opens the descriptors, forks and leaves the parent with only its own ends. After that, running()
 * is the central step: it reaps the child without blocking and stores the status on which wait(),
 * stop() and the destructor rely. Captured output is read back from files, piped output through a
 * line buffer.
 */
#include "support/ChildProcess.h"

#include "support/WaitUntil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Searches the PATH folders in order, taking an empty entry as the current folder. A name with a
// slash, or one found nowhere, comes back unchanged.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

// Each setting once: a program (and a shell between) may read either of two
// entries of one name.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& settings)
{
    for (auto setting = settings.begin(); setting != settings.end(); ++setting)
        for (auto other = std::next(setting); other != settings.end(); ++other)
            if (other->first == setting->first)
                throw std::invalid_argument("ChildProcess: " + setting->first + " set twice");
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // The whole name is compared, so a setting for PATH does not replace an entry such as
        // PATH_EXTRA.
        std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& setting : settings)
            replaced = replaced || setting.first == name;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& setting : settings)
        entries.push_back(setting.first + "=" + setting.second);
    return entries;
}

// The pointers lead into texts, which must stay alive and unchanged while they are used. The null
// at the end is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> raw;
    for (auto& text : texts)
        raw.push_back(text.data());
    raw.push_back(nullptr);
    return raw;
}

// A file that cannot be opened gives an empty string, so output() and errors() are empty unless
// the streams were captured.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For example, exit status 1 stays 1 and an end by SIGKILL, signal 9, becomes 137. The result is
// never negative, which leaves -1 free to mean a timeout.
int statusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv)
    : ChildProcess(std::move(argv), Options())
{
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const Options& options)
{
    if (argv.empty())
        throw std::invalid_argument("ChildProcess: no program");
    argv[0] = findProgram(argv[0]);
    std::vector<std::string> env = environmentWith(options.env);
    // Built before the fork: the copy of a threaded test may only make
    // async-signal-safe calls until exec.
    std::vector<char*> rawArgv = pointers(argv);
    std::vector<char*> rawEnv = pointers(env);
    start(
        [&] {
            ::execve(rawArgv[0], rawArgv.data(), rawEnv.data());
            // Reached only when execve failed, as it does not return on success.
            return 127;
        },
        options);
}

ChildProcess::ChildProcess(const std::function<int()>& body, int deathSignal)
{
    Options options;
    options.deathSignal = deathSignal;
    start(body, options);
}

void ChildProcess::start(const std::function<int()>& body, const Options& options)
{
    int childIn = -1;
    int childOut = -1;
    int childErr = -1;
    // Standard error has no pipe and stays that of the test. Close-on-exec keeps these descriptors
    // out of every other program the test starts.
    if (options.io == Io::Pipe) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("ChildProcess: pipe failed");
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            throw std::runtime_error("ChildProcess: pipe failed");
        }
        childIn = in[0];
        _stdin = in[1];
        _stdout = out[0];
        childOut = out[1];
    } else if (options.io == Io::Capture) {
        // The serial number keeps several children of one test process apart: the second one in
        // process 500 writes child-500-2.out and child-500-2.err.
        static int serial = 0;
        std::string folder
            = options.outputDir.empty() ? std::filesystem::temp_directory_path().string() : options.outputDir;
        std::string stem = folder + "/child-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        _outPath = stem + ".out";
        _errPath = stem + ".err";
        childOut = ::open(_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        childErr = ::open(_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (options.io == Io::Discard) {
        childOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        childErr = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    // Inherit and Pipe leave descriptors at -1 on purpose, so only the other two modes are checked
    // here.
    if (options.io != Io::Inherit && options.io != Io::Pipe && (childOut < 0 || childErr < 0)) {
        for (int fd : { childOut, childErr })
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("ChildProcess: cannot open the output files");
    }

    // Read before the fork for the comparison in the child. If the parent ended before prctl took
    // effect, no death signal would come, and the changed parent id is the only sign of it.
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, options.deathSignal);
        if (::getppid() != parent) // the test ended before the call
            ::_exit(127);
        // The copies made by dup2 lack the close-on-exec flag, so they survive into the new
        // program while the originals close.
        if ((childIn >= 0 && ::dup2(childIn, STDIN_FILENO) < 0)
            || (childOut >= 0 && ::dup2(childOut, STDOUT_FILENO) < 0)
            || (childErr >= 0 && ::dup2(childErr, STDERR_FILENO) < 0))
            ::_exit(127);
        // The group goes first: once the user has been given up, the process may no longer have
        // the right to change its group.
        if (options.uid >= 0
            && (::setgid(static_cast<gid_t>(options.uid)) != 0
                || ::setuid(static_cast<uid_t>(options.uid)) != 0))
            ::_exit(126);
        ::_exit(body());
    }
    // The parent must give up the child's ends. While it held the write end of the output pipe,
    // readLine() would never see the end of the output.
    for (int fd : { childIn, childOut, childErr })
        if (fd >= 0)
            ::close(fd);
    if (_pid < 0)
        throw std::runtime_error("ChildProcess: fork failed");
}

ChildProcess::~ChildProcess()
{
    closeInput();
    // A reaped child is left alone, because its process id may already belong to another process.
    if (_pid > 0 && !_reaped) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    if (_stdout >= 0)
        ::close(_stdout);
    for (const auto& path : { _outPath, _errPath })
        if (!path.empty())
            std::remove(path.c_str());
}

// Reaps the child on the first call after its end and keeps the status; later calls answer from
// _reaped, since a process can be waited for only once.
bool ChildProcess::running()
{
    if (_reaped)
        return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) != _pid)
        return true;
    _reaped = true;
    _status = statusOf(status);
    return false;
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    // On a timeout the child keeps running and can be waited for again. After its end, each
    // further call returns the stored status.
    return waitUntil([this] { return !running(); }, timeout) ? _status : -1;
}

int ChildProcess::stop(int signal, std::chrono::milliseconds timeout)
{
    // A child that has already ended gets no signal and reports its own status.
    if (!running())
        return _status;
    ::kill(_pid, signal);
    int status = wait(timeout);
    if (status != -1)
        return status;
    ::kill(_pid, SIGKILL);
    // The status is usually 137 here, but a child that ended just before the SIGKILL still reports
    // its own.
    return wait();
}

std::string ChildProcess::output() const
{
    return readAll(_outPath);
}

std::string ChildProcess::errors() const
{
    return readAll(_errPath);
}

bool ChildProcess::writeInput(const std::string& text)
{
    size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from done. With the input closed,
    // the result is true only for an empty text.
    while (_stdin >= 0 && done < text.size()) {
        ssize_t n = ::write(_stdin, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return done == text.size();
}

void ChildProcess::closeInput()
{
    // May be called repeatedly. Closing the pipe is what lets the child see the end of its input.
    if (_stdin >= 0) {
        ::close(_stdin);
        _stdin = -1;
    }
}

bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The buffer is searched before the time is checked, so a line already received is
        // returned even with a timeout of 0. If one read brings "a\nb\nc", two calls return "a"
        // and "b", and "c" waits for its line break.
        size_t end = _buffer.find('\n');
        if (end != std::string::npos) {
            line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            return true;
        }
        // Worked out anew in each round, so partial reads and interruptions cannot stretch the
        // total wait beyond timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (_stdout < 0 || left.count() <= 0)
            return false;
        pollfd ready { _stdout, POLLIN, 0 };
        int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char chunk[256];
        ssize_t n = ::read(_stdout, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the output. Text without a final line break stays in _buffer and
        // is not reported as a line.
        if (n <= 0)
            return false;
        _buffer.append(chunk, static_cast<size_t>(n));
    }
}

std::string programPath(const std::string& relative)
{
    return std::string(VESK_BINARY_DIR) + "/" + relative;
}
