#ifndef VESK_TESTS_SYSTEM_HELDTHREAD_H
#define VESK_TESTS_SYSTEM_HELDTHREAD_H

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

// Holds one thread of another process (ptrace) while the process's other
// threads run on; lets it go on release or destruction. Only the thread that
// held it may let it go.
class HeldThread {
public:
    HeldThread() = default;
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;
    ~HeldThread() { release(); }

    // False when the thread cannot be traced or has not stopped within the
    // timeout (a thread in an uninterruptible wait; it is let go by the end
    // of this process at the latest).
    bool hold(pid_t tid, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        release();
        if (ptrace(PTRACE_SEIZE, tid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0)
            return false;
        if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
            letGo(tid);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        pid_t stopped = 0;
        while ((stopped = waitpid(tid, &status, __WALL | WNOHANG)) == 0
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopped != tid || !WIFSTOPPED(status)) {
            letGo(tid);
            return false;
        }
        _tid = tid;
        return true;
    }

    // Lets the held thread run to the entry of its next system call and
    // holds it there. False when it ended or did not get there within the
    // timeout (then it runs on).
    bool step(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (_tid > 0
            && ptrace(PTRACE_SYSCALL, _tid, nullptr, reinterpret_cast<void*>(static_cast<long>(_signal)))
                == 0) {
            _signal = 0;
            int status = 0;
            pid_t stopped = 0;
            while ((stopped = waitpid(_tid, &status, __WALL | WNOHANG)) == 0
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (stopped != _tid || !WIFSTOPPED(status))
                return false;
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info {};
                if (ptrace(PTRACE_GET_SYSCALL_INFO, _tid, sizeof info, &info) > 0
                    && info.op == PTRACE_SYSCALL_INFO_ENTRY)
                    return true;
            } else if ((status >> 16) == 0) {
                _signal = WSTOPSIG(status); // a signal sent to it, delivered as it goes on
            }
        }
        return false;
    }

    void release()
    {
        if (_tid > 0)
            letGo(_tid, _signal);
        _tid = 0;
        _signal = 0;
    }

    // Detaches from a traced thread, with the signal it is to get. One that
    // runs (a step that timed out) is stopped first; one that ended while
    // traced (its process was killed) is reaped: until then its process
    // cannot be.
    static void letGo(pid_t tid, int signal = 0)
    {
        const auto detach = [&] {
            return ptrace(PTRACE_DETACH, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)))
                == 0;
        };
        if (detach())
            return;
        ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        pid_t got = 0;
        while ((got = waitpid(tid, &status, __WALL | WNOHANG)) == 0
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (got == tid && WIFSTOPPED(status))
            detach();
    }

    // Whether the thread of the process, held, stopped in a futex wait (a
    // condition variable, a mutex) rather than anywhere in its work.
    static bool heldInFutexWait(pid_t pid, pid_t tid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
        long call = -1;
        return in >> call && call == SYS_futex;
    }

    pid_t tid() const { return _tid; }

private:
    pid_t _tid = 0;
    int _signal = 0;
};

#endif
