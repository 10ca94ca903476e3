/*
 * Runs a scripted HTTP or HTTPS server as a Python child process and exchanges data with it
 * through files in a temporary folder. Every constructor turns its argument into command-line
 * options and passes them to start(), which makes the folder, launches the child and waits for its
 * port. After that, script.json and state.json are replaced whole, while record.jsonl is read back
 * line by line. The shared instances live in function-local statics, so each starts on first use
 * and stays until the program ends.
 */
#include "TelegramMock.h"

#include "support/PeerPort.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes beside the target and renames over it, so a process reading the target sees the old text
// or the new one, not a half-written file.
void writeAtomic(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream, which flushes the text before the rename puts it in
        // place.
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    fs::rename(temporary, path);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap when the tail is
    // longer than the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TelegramMock& TelegramMock::shared()
{
    static TelegramMock mock;
    return mock;
}

TelegramMock& TelegramMock::shared(const Serving& serving)
{
    static std::map<std::tuple<bool, bool, bool, bool, std::string>, std::unique_ptr<TelegramMock>> mocks;
    auto& chosen = mocks[{ serving.plain, serving.chunked, serving.ipv6, serving.byName, serving.tlsOnly }];
    if (!chosen)
        chosen = std::make_unique<TelegramMock>(serving);
    return *chosen;
}

TelegramMock::TelegramMock(bool rogue)
{
    start(rogue ? std::vector<std::string> { "--rogue" } : std::vector<std::string> {});
}

TelegramMock::TelegramMock(BadCertificate certificate)
{
    // Calling shared() first makes sure that the trusted authority exists; start() keeps a folder
    // that is already set.
    _certDir = shared()._certDir;
    start({ "--certificate",
        certificate == BadCertificate::Expired         ? "expired"
            : certificate == BadCertificate::OtherName ? "othername"
                                                       : "selfsigned" });
}

TelegramMock::TelegramMock(const Serving& serving)
    : _scheme(serving.plain ? "http" : "https")
    , _host(serving.ipv6       ? "[::1]"
              : serving.byName ? "localhost"
                               : "127.0.0.1")
{
    std::vector<std::string> options;
    if (serving.plain)
        options.push_back("--plain");
    if (!serving.tlsOnly.empty())
        options.insert(options.end(), { "--tls-only", serving.tlsOnly });
    if (serving.chunked)
        options.push_back("--chunked");
    if (serving.ipv6)
        options.insert(options.end(), { "--host", "::1" });
    start(options);
}

void TelegramMock::start(const std::vector<std::string>& options)
{
    std::string pattern = (fs::temp_directory_path() / "vesk-telegram-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so the folder's name is known only after
    // the call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    _dir = pattern;
    if (_certDir.empty())
        _certDir = _dir + "/certs";
    const std::string portFile = _dir + "/mock.port";
    std::vector<std::string> args = { "/usr/bin/python3", VESK_SOURCE_DIR "/tests/peers/telegrammock.py",
        "--port-file", portFile, "--certdir", _certDir, "--script", _dir + "/script.json", "--record",
        _dir + "/record.jsonl", "--state", _dir + "/state.json" };
    args.insert(args.end(), options.begin(), options.end());
    ChildProcess::Options run;
    run.io = ChildProcess::Io::Capture;
    run.outputDir = _dir;
    _process = std::make_unique<ChildProcess>(args, run);
    _port = waitForPeerPort(*_process, portFile, "the Telegram mock");
}

TelegramMock::~TelegramMock()
{
    _process.reset();
    // With an error code remove_all does not throw on a file error, which in a destructor would
    // end the program.
    std::error_code ec;
    fs::remove_all(_dir, ec);
}

void TelegramMock::script(const nlohmann::json& script)
{
    writeAtomic(_dir + "/script.json", script.dump());
}

std::vector<nlohmann::json> TelegramMock::records(const std::string& path, const std::string& caseTag) const
{
    std::vector<nlohmann::json> list;
    std::ifstream in(_dir + "/record.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        // Parsing without exceptions lets an incomplete line, such as one still being written, be
        // skipped.
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_discarded())
            continue;
        if ((path.empty() || endsWith(record.value("path", ""), path))
            && (caseTag.empty() || record.value("case", "") == caseTag))
            list.push_back(record);
    }
    return list;
}

nlohmann::json TelegramMock::state() const
{
    nlohmann::json state = nlohmann::json::parse(readFile(_dir + "/state.json"), nullptr, false);
    // A missing file reads as empty text, which is not valid JSON and so comes back as an empty
    // object.
    return state.is_discarded() ? nlohmann::json::object() : state;
}

void TelegramMock::setState(const nlohmann::json& state)
{
    writeAtomic(_dir + "/state.json", state.dump());
}

void TelegramMock::clear()
{
    script(nlohmann::json::object());
    std::ofstream(_dir + "/record.jsonl", std::ios::trunc);
    std::error_code ec;
    fs::remove(_dir + "/state.json", ec);
}
