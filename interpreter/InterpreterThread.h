#pragma once

#include "common/Thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class GpioBinding;

// The worker: on every wake-up while idle it runs one pass of the enabled
// script in a fresh interpreter.
class InterpreterThread : public Thread {
public:
    // Starts the worker at once.
    explicit InterpreterThread(GpioBinding* binding);
    // Stops and joins the worker.
    ~InterpreterThread() override;

    void wakeUp();
    int run() override;
    void processInterpreter();

    bool isIdle() const { return _idle; }

private:
    void pass();

    GpioBinding* _binding;
    std::atomic<bool> _running { true };
    std::atomic<bool> _idle { false };
    bool _woken = false;
    bool _errorStreak = false;
    std::mutex _mutex;
    std::condition_variable _wake;
};
