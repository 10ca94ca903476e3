#ifndef VESK_TESTS_SYSTEM_HELDTHREAD_H
#define VESK_TESTS_SYSTEM_HELDTHREAD_H

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
            ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        pid_t stopped = 0;
        while ((stopped = waitpid(tid, &status, __WALL | WNOHANG)) == 0
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopped != tid || !WIFSTOPPED(status)) {
            ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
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
            ptrace(PTRACE_DETACH, _tid, nullptr, nullptr);
        _tid = 0;
    }

    pid_t tid() const { return _tid; }

    // The threads of the process, but its main thread, that carry its name (no
    // name of their own) and wait in a futex (a condition variable, a mutex),
    // in the order they were made.
    static std::vector<pid_t> unnamedThreadsInFutexWait(pid_t pid)
    {
        const std::string task = "/proc/" + std::to_string(pid) + "/task/";
        const std::string name = firstLine(task + std::to_string(pid) + "/comm");
        std::vector<pid_t> found;
        DIR* dir = opendir(task.c_str());
        if (!dir)
            return found;
        while (dirent* entry = readdir(dir)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (tid <= 0 || tid == pid || firstLine(task + entry->d_name + "/comm") != name)
                continue;
            const std::string call = firstLine(task + entry->d_name + "/syscall");
            if (call.substr(0, call.find(' ')) == std::to_string(SYS_futex))
                found.push_back(tid);
        }
        closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    static std::string firstLine(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    pid_t _tid = 0;
    int _signal = 0;
};

#endif
