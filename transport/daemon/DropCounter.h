#ifndef VESK_TRANSPORT_DROPCOUNTER_H
#define VESK_TRANSPORT_DROPCOUNTER_H

#include <chrono>
#include <cstddef>
#include <mutex>

// Counts what a full queue drops and says when to log it: the first drop at
// once, later ones at most once a second with their count, so that a flood
// from the network cannot fill the log.
class DropCounter {
public:
    // Counts one drop. The number of drops to log now, or 0 while the last
    // report is less than a second old.
    size_t drop();
    // The drops not logged yet once a second has passed since the last
    // report, else 0. Callers ask on their next successful push.
    size_t due();

private:
    size_t take(std::chrono::steady_clock::time_point now);

    std::mutex _mutex;
    size_t _count = 0;
    bool _reported = false;
    std::chrono::steady_clock::time_point _last;
};

#endif
