#ifndef VESK_HTTPD_LOGINLOCKOUT_H
#define VESK_HTTPD_LOGINLOCKOUT_H

#include <atomic>
#include <chrono>
#include <cstdint>

// Consecutive failed logins: the third locks logins for the lock period.
// The count survives the end of a lock, so after it one more failure locks
// again; only a success brings it back to 0.
class LoginLockout {
public:
    explicit LoginLockout(std::chrono::milliseconds period);

    bool isLocked() const;
    void recordSuccess();
    void recordFailure();
    int failures() const { return _failures; }

private:
    std::chrono::milliseconds _period;
    std::atomic<int> _failures { 0 };
    std::atomic<int64_t> _lockedUntil { 0 }; // steady clock, nanoseconds
};

#endif
