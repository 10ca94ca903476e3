/*
 * Gathers drops under a mutex and hands out their number at most once per period, through a take
 * shared by drop and due.
 */
#include "transport/daemon/DropCounter.h"

namespace {
const auto kReportPeriod = std::chrono::seconds(1);
} // namespace

size_t DropCounter::drop()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_count;
    return take(std::chrono::steady_clock::now());
}

size_t DropCounter::due()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _count == 0 ? 0 : take(std::chrono::steady_clock::now());
}

// Callers hold _mutex. Drops at 0, 0.4 and 1.2 seconds return 1, 0 and 2.
size_t DropCounter::take(std::chrono::steady_clock::time_point now)
{
    if (_reported && now - _last < kReportPeriod)
        return 0;
    _reported = true;
    _last = now;
    const size_t count = _count;
    _count = 0;
    return count;
}
