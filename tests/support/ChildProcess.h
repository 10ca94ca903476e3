#ifndef VESK_TESTS_SUPPORT_CHILDPROCESS_H
#define VESK_TESTS_SUPPORT_CHILDPROCESS_H

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A process started by a test that always ends with the test: the kernel
// sends it deathSignal when the thread that started it ends (even when the
// test is killed), and the destructor kills and reaps it when it still runs.
//
//   ChildProcess::Options options;
//   options.env = { { "VESK_TIME_SCALE", "0.01" } };
//   options.io = ChildProcess::Io::Capture;
//   options.outputDir = root.dir();
//   ChildProcess daemon({ programPath("supervisors/veskWatchDog"), "--test" }, options);
//   ASSERT_TRUE(waitUntil([&] { return daemon.output().find("ready") != std::string::npos; }));
//   EXPECT_EQ(0, daemon.stop());
//
// Status values: the exit status, 128 + signal when killed, -1 when the
// process did not end in time.
class ChildProcess {
public:
    enum class Io {
        Inherit, // the test's own standard output and error
        Capture, // standard output and error in files under outputDir: output(), errors()
        Discard, // standard output and error to /dev/null
        Pipe, // standard input and output through pipes: writeInput(), closeInput(), readLine()
    };
    struct Options {
        // Settings added to the test's environment, or replacing its own;
        // each name once (std::invalid_argument otherwise).
        std::vector<std::pair<std::string, std::string>> env;
        Io io = Io::Inherit;
        std::string outputDir; // for Io::Capture; the temporary folder when empty
        int uid = -1; // runs as this user and group id; exit status 126 when that fails
        int deathSignal = SIGKILL;
    };

    // Runs argv[0] (looked up in PATH when it holds no '/') with argv.
    explicit ChildProcess(std::vector<std::string> argv);
    ChildProcess(std::vector<std::string> argv, const Options& options);
    // Runs body in a forked copy of the test process; its result is the exit
    // status. Between fork and the end of body only the copy's own state changes.
    explicit ChildProcess(const std::function<int()>& body, int deathSignal = SIGKILL);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    bool running();
    // Waits for the end and reaps the process.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends signal and waits; SIGKILL when it has not ended within timeout.
    int stop(int signal = SIGTERM, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Io::Capture: what the process wrote so far.
    std::string output() const;
    std::string errors() const;

    // Io::Pipe.
    bool writeInput(const std::string& text);
    void closeInput();
    // The next line of standard output without its line break; false at the
    // end of the output or when no whole line came within timeout.
    bool readLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void start(const std::function<int()>& body, const Options& options);

    pid_t _pid = -1;
    bool _reaped = false;
    int _status = -1;
    int _stdin = -1;
    int _stdout = -1;
    std::string _buffer;
    std::string _outPath;
    std::string _errPath;
};

// The path of a program in the build tree ("supervisors/veskWatchDog").
std::string programPath(const std::string& relative);

#endif
