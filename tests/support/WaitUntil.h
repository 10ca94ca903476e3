#ifndef VESK_TESTS_SUPPORT_WAITUNTIL_H
#define VESK_TESTS_SUPPORT_WAITUNTIL_H

#include <chrono>
#include <functional>

// Polls condition every 10 ms until it holds or the timeout has passed; true
// when it held. Await events with it instead of sleeping a fixed time: on a
// busy machine the deadline is only reached when something is wrong.
bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

#endif
