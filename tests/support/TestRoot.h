#ifndef VESK_TESTS_SUPPORT_TESTROOT_H
#define VESK_TESTS_SUPPORT_TESTROOT_H

#include <string>

// A fresh temporary folder used as VESK_ROOT, with VESK_DRY_RUN pointing at a
// journal inside it. Restores both settings and removes the folder when it
// goes out of scope.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& dir() const { return _dir; }
    // The path of a board path under this root ("/opt/vesk/x" -> "<root>/opt/vesk/x").
    std::string path(const std::string& boardPath) const { return _dir + boardPath; }
    std::string journalPath() const { return _dir + "/dry-run.journal"; }
    // The journal's lines so far.
    std::string journal() const;

    // Writes a file under the root, creating its folders.
    void writeFile(const std::string& boardPath, const std::string& content) const;
    std::string readFile(const std::string& boardPath) const;

private:
    std::string _dir;
    std::string _oldRoot;
    std::string _oldDryRun;
    bool _hadRoot = false;
    bool _hadDryRun = false;
};

#endif
