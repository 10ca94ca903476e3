#ifndef VESK_TESTS_SUPPORT_WAITUNTIL_H
#define VESK_TESTS_SUPPORT_WAITUNTIL_H

#include <chrono>
#include <functional>

// Polls condition every 10 ms until it holds or the timeout has passed; true
// when it held. Await events with it instead of sleeping a fixed time: on a
// busy machine the deadline is only reached when something is wrong.
bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The running test's CTest time-out: VESK_TEST_TIMEOUT, which vesk_gtest
// sets to the time-out it gives each test; 300 s for a test program run by
// hand. Throws std::invalid_argument when it is no number of seconds.
std::chrono::seconds testTimeout();

// The longest a test waits for something that must happen (a reply, a
// journal entry, a peer's port): half of testTimeout(), so that a starved
// peer has time and the test still ends with its own message. A wait that
// checks that something does not happen within a window stays short.
std::chrono::seconds waitLimit();

#endif
