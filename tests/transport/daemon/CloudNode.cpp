/*
 * Runs a Python peer as a child process and exchanges files with it in the work directory. The
 * script file carries instructions to the peer, the record file brings back one JSON object per
 * line, and a port file tells where it listens.
 */
#include "CloudNode.h"

#include "support/PeerPort.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// The file names contain the node's name, so nodes that share a work directory need different
// names. The constructor returns once the port is known, which url() relies on.
CloudNode::CloudNode(const std::string& workDir, const std::string& statePath, const Options& options)
    : _options(options)
    , _scriptPath(workDir + "/" + options.name + "-script.json")
    , _recordPath(workDir + "/" + options.name + "-record.jsonl")
{
    const std::string portFile = workDir + "/" + options.name + ".port";
    std::vector<std::string> args = { "/usr/bin/python3", VESK_SOURCE_DIR "/tests/peers/cloudnode.py",
        "--port-file", portFile, "--certdir", workDir + "/certs", "--script", _scriptPath, "--record",
        _recordPath, "--state", statePath, "--host", options.host };
    if (options.rogue)
        args.push_back("--rogue");
    if (options.plain)
        args.push_back("--plain");
    if (!options.prefix.empty()) {
        args.push_back("--prefix");
        args.push_back(options.prefix);
    }
    ChildProcess::Options run;
    run.io = ChildProcess::Io::Capture;
    run.outputDir = workDir;
    _process = std::make_unique<ChildProcess>(args, run);
    _port = waitForPeerPort(*_process, portFile, "the cloud node " + options.name);
}

std::string CloudNode::url() const
{
    return std::string(_options.plain ? "ws://" : "wss://") + _options.host + ":" + std::to_string(_port)
        + _options.prefix;
}

void CloudNode::script(const nlohmann::json& script)
{
    // The script is written beside its target and then renamed over it, so a reader finds either
    // the old text or the new one in full. The inner block closes the stream first; otherwise
    // buffered text could still be missing.
    const std::string temporary = _scriptPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << script.dump();
    }
    fs::rename(temporary, _scriptPath);
}

std::vector<nlohmann::json> CloudNode::records(const std::string& event) const
{
    std::vector<nlohmann::json> list;
    std::ifstream in(_recordPath);
    std::string line;
    while (std::getline(in, line)) {
        // Without exceptions, a line that does not parse, such as one still being written, is
        // marked as discarded and skipped.
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && (event.empty() || record["event"] == event))
            list.push_back(record);
    }
    return list;
}

std::vector<nlohmann::json> CloudNode::frames(const std::string& functionId) const
{
    std::vector<nlohmann::json> list;
    for (const auto& record : records("frame"))
        if (record["functionID"] == functionId)
            list.push_back(record);
    return list;
}

void CloudNode::clear()
{
    script(nlohmann::json::object());
    std::ofstream(_recordPath, std::ios::trunc);
}
