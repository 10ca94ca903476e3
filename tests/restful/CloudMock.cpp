/*
 * Runs a Python script that plays the cloud as a child process and steers it through files in a
 * work folder. CloudMock owns one process: it writes the script file, reads the record file and
 * learns the port from a third. CloudPair runs two over one folder, so both get the same
 * certificate folder and state file, and reset() clears scripts, records and state together.
 */
#include "CloudMock.h"

#include "support/PeerPort.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kPython = "/usr/bin/python3";
const char* const kMock = VESK_SOURCE_DIR "/tests/peers/cloudmock.py";

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAtomic(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".tmp";
    {
        // The inner scope closes the stream, so the whole text is in the file before the rename
        // puts it in place. A reader then finds the old or the new content, not half of it.
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    fs::rename(temporary, path);
}

} // namespace

CloudMock::CloudMock(const std::string& workDir, const Options& options)
    : _dir(workDir)
    , _scriptPath(workDir + "/" + options.name + "-script.json")
    , _recordPath(workDir + "/" + options.name + "-record.jsonl")
{
    const std::string portFile = workDir + "/" + options.name + ".port";
    // A mock of the same name may have run before in this folder.
    std::error_code ec;
    fs::remove(portFile, ec);
    fs::remove(_recordPath, ec);
    std::vector<std::string> args = { kPython, kMock, "--port-file", portFile, "--certdir",
        workDir + "/certs", "--script", _scriptPath, "--record", _recordPath, "--state",
        workDir + "/cloud-state.json", "--email", kAccountEmail, "--password", kAccountPassword };
    if (!options.altUrl.empty()) {
        args.push_back("--alt-url");
        args.push_back(options.altUrl);
    }
    if (options.rogue)
        args.push_back("--rogue");
    ChildProcess::Options run;
    run.io = ChildProcess::Io::Capture;
    run.outputDir = workDir;
    _process = std::make_unique<ChildProcess>(args, run);
    // Waiting here means the port is known once the constructor returns; CloudPair asks for the
    // alternate's URL straight away.
    _port = waitForPeerPort(*_process, portFile, "the cloud mock " + options.name);
}

void CloudMock::script(const nlohmann::json& script)
{
    writeAtomic(_scriptPath, script.dump());
}

std::vector<nlohmann::json> CloudMock::records(const std::string& path, const std::string& caseTag) const
{
    std::vector<nlohmann::json> list;
    std::ifstream in(_recordPath);
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a line that does not parse, such as one half written, yields a
        // discarded value and is skipped.
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded())
            continue;
        // An empty filter matches everything; a record without a case counts as "" and fails any
        // tag asked for.
        if ((path.empty() || record["path"] == path)
            && (caseTag.empty() || record.value("case", "") == caseTag))
            list.push_back(record);
    }
    return list;
}

void CloudMock::clear()
{
    script(nlohmann::json::object());
    std::ofstream(_recordPath, std::ios::trunc);
}

CloudPair& CloudPair::shared()
{
    static CloudPair pair;
    return pair;
}

CloudPair::CloudPair()
{
    std::string pattern = (fs::temp_directory_path() / "vesk-cloud-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    caPath = dir + "/certs/ca.pem";
    statePath = dir + "/cloud-state.json";
    CloudMock::Options second;
    second.name = "alternate";
    // The alternate must start first, because its URL is an argument of the primary.
    alternate = std::make_unique<CloudMock>(dir, second);
    CloudMock::Options first;
    first.altUrl = alternate->url();
    primary = std::make_unique<CloudMock>(dir, first);
}

CloudPair::~CloudPair()
{
    // Both processes go before the folder they work in.
    primary.reset();
    alternate.reset();
    if (!dir.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

void CloudPair::reset()
{
    primary->clear();
    alternate->clear();
    std::error_code ec;
    fs::remove(statePath, ec);
}

void CloudPair::expectDivisor(int seconds)
{
    // Reading first keeps the other members of the state.
    nlohmann::json current = state();
    current["divisor"] = seconds;
    writeAtomic(statePath, current.dump());
}

nlohmann::json CloudPair::state() const
{
    // A missing file reads as "", which does not parse, so the state after reset() is an empty
    // object.
    nlohmann::json state = nlohmann::json::parse(readFile(statePath), nullptr, false);
    return state.is_discarded() ? nlohmann::json::object() : state;
}
