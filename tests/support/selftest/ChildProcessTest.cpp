#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A name given twice is refused before anything starts, whatever the values;
// a value that equals another setting's name is no repeat, and each setting
// reaches the program as given.
TEST(ChildProcess, ASettingNamedTwiceIsRefused)
{
    struct Case {
        const char* what;
        Settings env;
        bool refused;
    };
    const Case cases[] = {
        { "a name twice, other values", { { "VESK_A", "1" }, { "VESK_B", "2" }, { "VESK_A", "3" } }, true },
        { "a name twice, the same value", { { "VESK_A", "1" }, { "VESK_A", "1" } }, true },
        { "values that are the other's name", { { "VESK_A", "VESK_B" }, { "VESK_B", "VESK_A" } }, false },
    };
    const std::vector<std::string> check
        = { "/bin/sh", "-c", "test \"$VESK_A\" = VESK_B && test \"$VESK_B\" = VESK_A" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess::Options options;
        options.env = c.env;
        options.io = ChildProcess::Io::Discard;
        if (c.refused) {
            EXPECT_THROW(ChildProcess(check, options), std::invalid_argument);
        } else {
            ChildProcess child(check, options);
            EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0);
        }
    }
}

} // namespace
