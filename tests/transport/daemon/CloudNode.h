#ifndef VESK_TESTS_TRANSPORT_CLOUDNODE_H
#define VESK_TESTS_TRANSPORT_CLOUDNODE_H

#include "support/ChildProcess.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// One instance of tests/peers/cloudnode.py, steered by its script file and
// read through its record.
class CloudNode {
public:
    struct Options {
        std::string name = "primary";
        bool rogue = false; // a certificate of a CA the tests do not trust
        bool plain = false; // ws:// instead of wss://
        std::string host = "127.0.0.1";
        std::string prefix; // the path of the endpoint's own URL, such as "/ws/v1"
    };
    CloudNode(const std::string& workDir, const std::string& statePath, const Options& options);

    // The endpoint's URL, its own path included.
    std::string url() const;
    void script(const nlohmann::json& script);
    // The record so far, optionally only one event ("upgrade", "frame", ...).
    std::vector<nlohmann::json> records(const std::string& event = "") const;
    // The frames from the hub with this function id.
    std::vector<nlohmann::json> frames(const std::string& functionId) const;
    void clear();

private:
    Options _options;
    std::string _scriptPath;
    std::string _recordPath;
    int _port = 0;
    std::unique_ptr<ChildProcess> _process;
};

#endif
