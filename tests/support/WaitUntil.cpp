/*
 * Polls conditions against a monotonic clock and derives the time limits of tests from the
 * environment.
 */
#include "support/WaitUntil.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

const long kHandRunSeconds = 300;

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last check, as the condition may have come true while this thread was not scheduled.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::chrono::seconds testTimeout()
{
    const char* text = std::getenv("VESK_TEST_TIMEOUT");
    if (!text || !*text)
        return std::chrono::seconds(kHandRunSeconds);
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // Parsing must reach the end of the text, so "30s" is refused.
    if (*end != '\0' || seconds <= 0)
        throw std::invalid_argument(std::string("VESK_TEST_TIMEOUT is not a number of seconds: ") + text);
    return std::chrono::seconds(seconds);
}

std::chrono::seconds waitLimit()
{
    // Whole seconds, rounded down: 300 gives 150, 5 gives 2.
    return testTimeout() / 2;
}
