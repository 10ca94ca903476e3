// Run by hand: evaluates one generated arithmetic program (defines and nested
// operators) of 1 KB, 10 KB and 100 KB in this interpreter and in Debian's
// tinyscheme, and prints the time per run, the ratio and how the cost grows
// with the size. Needs the tinyscheme program: apt-get install tinyscheme.
#include "interpreter/Interpreter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The same text is a valid program in both languages.
std::string program(std::size_t size)
{
    std::string text = "(define v0 1.5)\n(define v1 2.25)\n";
    unsigned seed = 7;
    auto pick = [&](int below) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % below);
    };
    int n = 2;
    while (text.size() < size) {
        auto var = [&] { return "v" + std::to_string(n - 1 - pick(std::min(n, 20))); };
        text += "(define v" + std::to_string(n) + " (+ (* " + var() + " 0.5) (- " + var() + " (/ " + var()
            + " (+ 2 (* " + var() + " 0.001))))))\n";
        ++n;
    }
    return text + "(+ v" + std::to_string(n - 1) + " 0)\n";
}

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of one run of ours, averaged over enough runs.
double ours(const std::string& script, double& value)
{
    int runs = 0;
    const double start = cpuSeconds(RUSAGE_SELF);
    double spent = 0;
    while (spent < 1.0 || runs < 5) {
        Interpreter interpreter;
        interpreter.setScript(script);
        interpreter.run(value);
        ++runs;
        spent = cpuSeconds(RUSAGE_SELF) - start;
    }
    return spent / runs;
}

// CPU seconds of a tinyscheme process that loads (reads and evaluates) the
// program file the given number of times.
double tinyschemeProcess(const std::string& dir, const std::string& program, int loads)
{
    const std::string driver = dir + "/driver.scm";
    std::ofstream(driver) << "(define (loop n) (if (> n 0) (begin (load \"" << program
                          << "\") (loop (- n 1)))))\n(loop " << loads << ")\n";
    std::fflush(stdout);
    const double start = cpuSeconds(RUSAGE_CHILDREN);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout))
            _exit(126);
        execlp("tinyscheme", "tinyscheme", driver.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "tinyscheme failed; install it with: apt-get install tinyscheme\n";
        std::exit(1);
    }
    unlink(driver.c_str());
    return cpuSeconds(RUSAGE_CHILDREN) - start;
}

// CPU seconds of one load in tinyscheme, its start-up taken off.
double tinyscheme(const std::string& dir, const std::string& program, int loads)
{
    const double startup = tinyschemeProcess(dir, program, 0);
    return std::max(tinyschemeProcess(dir, program, loads) - startup, 1e-9) / loads;
}

} // namespace

int main()
{
    const std::string dir = "/tmp/vesk-script-bench-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::printf("CPU time per run (check, parse and evaluate; tinyscheme: load)\n");
    std::printf("%8s %12s %14s %8s\n", "bytes", "ours ms", "tinyscheme ms", "ratio");

    std::vector<double> sizes, oursTimes, theirTimes;
    for (std::size_t size : { 1000u, 10000u, 100000u }) {
        const std::string script = program(size);
        const std::string path = dir + "/program.scm";
        std::ofstream(path) << script;
        double value = 0;
        const double a = ours(script, value);
        const double b = tinyscheme(dir, path, int(2000000 / size));
        std::printf("%8zu %12.3f %14.3f %8.2f\n", script.size(), a * 1e3, b * 1e3, a / b);
        sizes.push_back(script.size());
        oursTimes.push_back(a);
        theirTimes.push_back(b);
        unlink(path.c_str());
    }
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const double growth = std::log(sizes[i] / sizes[i - 1]);
        std::printf("cost exponent %.0f -> %.0f bytes: ours %.2f, tinyscheme %.2f\n", sizes[i - 1], sizes[i],
            std::log(oursTimes[i] / oursTimes[i - 1]) / growth,
            std::log(theirTimes[i] / theirTimes[i - 1]) / growth);
    }
    rmdir(dir.c_str());
    return 0;
}
