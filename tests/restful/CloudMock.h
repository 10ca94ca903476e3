#ifndef VESK_TESTS_RESTFUL_CLOUDMOCK_H
#define VESK_TESTS_RESTFUL_CLOUDMOCK_H

#include "support/ChildProcess.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// One instance of tests/peers/cloudmock.py: HTTPS on loopback with the test
// CA of certDir, steered by its script file and read through its record.
class CloudMock {
public:
    struct Options {
        std::string name = "primary";
        std::string altUrl;
        bool rogue = false; // a certificate the tests do not trust
    };
    CloudMock(const std::string& workDir, const Options& options);

    int port() const { return _port; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(_port); }

    // Replaces the script ({"<path>": [reply, ...]}).
    void script(const nlohmann::json& script);
    // The requests so far, optionally only those of one path (and of one
    // case, RestfulFixture::startCase).
    std::vector<nlohmann::json> records(const std::string& path = "", const std::string& caseTag = "") const;
    // Forgets the record and the script.
    void clear();

private:
    std::string _dir;
    std::string _scriptPath;
    std::string _recordPath;
    int _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

// Two mocks (the default endpoint and the alternate one) sharing one cloud
// state, started once per test program.
struct CloudPair {
    static CloudPair& shared();
    CloudPair();
    ~CloudPair();
    CloudPair(const CloudPair&) = delete;
    CloudPair& operator=(const CloudPair&) = delete;
    std::string dir;
    std::string caPath;
    std::string statePath;
    std::unique_ptr<CloudMock> alternate;
    std::unique_ptr<CloudMock> primary;

    // Forgets records, scripts and the cloud's state (account, tokens, device).
    void reset();
    // The time-token divisor the cloud expects from now on (the hub's item
    // 216; 3600 after reset).
    void expectDivisor(int seconds);
    // The cloud's state file.
    nlohmann::json state() const;
};

inline const char* const kAccountEmail = "owner@example.test";
inline const char* const kAccountPassword = "Pa55-word-of-owner";

#endif
