/*
 * Starts a Python TLS peer and observes it through files in the work folder: a port file read once
 * at the start, and a record of one JSON object per line. Each query reads the record afresh, so
 * results grow as the peer writes.
 */
#include "support/TlsVersionServer.h"

#include "support/PeerPort.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::vector<nlohmann::json> readRecord(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Parsed without exceptions: the peer may be in the middle of writing the last line, and
        // such a fragment is skipped until a later read finds it whole.
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded())
            lines.push_back(entry);
    }
    return lines;
}

} // namespace

TlsVersionServer::TlsVersionServer(
    const std::string& workDir, const std::string& certDir, const std::string& version)
    : _recordPath(workDir + "/tlsversion-record.jsonl")
{
    const std::string portFile = workDir + "/tlsversion.port";
    std::error_code ec;
    // A port file left in this folder by an earlier server would end the wait below at once with
    // the old port, and an old record would inflate the counts.
    fs::remove(portFile, ec);
    fs::remove(_recordPath, ec);
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Capture;
    options.outputDir = workDir;
    _process = std::make_unique<ChildProcess>(
        std::vector<std::string> { "/usr/bin/python3", VESK_SOURCE_DIR "/tests/peers/tlsversion.py",
            "--port-file", portFile, "--certdir", certDir, "--workdir", workDir, "--record", _recordPath,
            "--version", version },
        options);
    _port = waitForPeerPort(*_process, portFile, "the TLS " + version + " server");
}

std::vector<std::string> TlsVersionServer::events() const
{
    std::vector<std::string> events;
    for (const auto& entry : readRecord(_recordPath))
        events.push_back(entry.value("event", ""));
    return events;
}

bool TlsVersionServer::waitClosed(size_t count) const
{
    return waitUntil(
        [&] {
            const auto all = events();
            return static_cast<size_t>(std::count(all.begin(), all.end(), "closed")) >= count;
        },
        std::chrono::seconds(60));
}

size_t TlsVersionServer::bytesReceived() const
{
    size_t bytes = 0;
    // Two data entries of 5 and 7 bytes give 12; other events add nothing.
    for (const auto& entry : readRecord(_recordPath))
        if (entry.value("event", "") == "data")
            bytes += entry.value("bytes", size_t { 0 });
    return bytes;
}
