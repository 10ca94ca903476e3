/*
 * Keeps the failure count and the end of the lock in atomics, timed by the steady clock so that
 * setting the wall clock cannot shorten or stretch a lock.
 */
#include "httpd/LoginLockout.h"

namespace {

int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

LoginLockout::LoginLockout(std::chrono::milliseconds period)
    : _period(period)
{
}

bool LoginLockout::isLocked() const
{
    int64_t until = _lockedUntil;
    return until != 0 && nowNanos() < until;
}

void LoginLockout::recordSuccess()
{
    _failures = 0;
}

void LoginLockout::recordFailure()
{
    // Failures 1 and 2 only count; the third makes 3 > 2 true.
    if (++_failures > 2)
        _lockedUntil = nowNanos() + std::chrono::duration_cast<std::chrono::nanoseconds>(_period).count();
}
