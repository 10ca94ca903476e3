/*
 * Points the process at a temporary folder through two environment variables and reads and writes
 * files below it. The constructor saves the earlier values and the destructor puts them back, so
 * two objects must be nested, not interleaved.
 */
#include "support/TestRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TestRoot::TestRoot()
{
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    _dir = pattern;
    // The old values are copied because a later setenv may invalidate what getenv returned.
    if (const char* v = std::getenv("VESK_ROOT")) {
        _hadRoot = true;
        _oldRoot = v;
    }
    if (const char* v = std::getenv("VESK_DRY_RUN")) {
        _hadDryRun = true;
        _oldDryRun = v;
    }
    setenv("VESK_ROOT", _dir.c_str(), 1);
    setenv("VESK_DRY_RUN", journalPath().c_str(), 1);
}

TestRoot::~TestRoot()
{
    if (_hadRoot)
        setenv("VESK_ROOT", _oldRoot.c_str(), 1);
    else
        unsetenv("VESK_ROOT");
    if (_hadDryRun)
        setenv("VESK_DRY_RUN", _oldDryRun.c_str(), 1);
    else
        unsetenv("VESK_DRY_RUN");
    std::error_code ec;
    fs::remove_all(_dir, ec);
}

// Empty as long as the journal file does not exist.
std::string TestRoot::journal() const
{
    std::ifstream in(journalPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// boardPath is appended to the root as it is, so it needs its leading slash; existing content is
// replaced.
void TestRoot::writeFile(const std::string& boardPath, const std::string& content) const
{
    fs::path file = path(boardPath);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TestRoot::readFile(const std::string& boardPath) const
{
    std::ifstream in(path(boardPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
