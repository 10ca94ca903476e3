/*
 * Swaps the process-wide time zone for the length of a scope, so nested objects must end in
 * reverse order.
 */
#ifndef VESK_TESTS_SUPPORT_SCOPEDTZ_H
#define VESK_TESTS_SUPPORT_SCOPEDTZ_H

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for this process while in scope, then restores it.
class ScopedTz {
public:
    explicit ScopedTz(const std::string& zone)
    {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        if (_had)
            _old = old;
        setenv("TZ", zone.c_str(), 1);
        // Makes the C library take up the changed variable now; localtime_r, for one, need not
        // reread it.
        tzset();
    }
    ~ScopedTz()
    {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    bool _had = false;
    std::string _old;
};

#endif
