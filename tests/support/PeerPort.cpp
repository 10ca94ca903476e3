#include "support/PeerPort.h"

#include "support/WaitUntil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

const long kHandRunSeconds = 300;

} // namespace

std::chrono::seconds testTimeout()
{
    const char* text = std::getenv("VESK_TEST_TIMEOUT");
    if (!text || !*text)
        return std::chrono::seconds(kHandRunSeconds);
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end != '\0' || seconds <= 0)
        throw std::invalid_argument(std::string("VESK_TEST_TIMEOUT is not a number of seconds: ") + text);
    return std::chrono::seconds(seconds);
}

int waitForPeerPort(ChildProcess& peer, const std::string& portFile, const std::string& name)
{
    const auto limit = waitLimit();
    const bool settled
        = waitUntil([&] { return std::filesystem::exists(portFile) || !peer.running(); }, limit);
    if (!std::filesystem::exists(portFile)) {
        std::ostringstream message;
        if (settled)
            message << name << " ended (status " << peer.wait() << ") before it wrote its port";
        else
            message << name << " wrote no port within " << limit.count() << " s";
        throw std::runtime_error(message.str() + "; its standard error:\n" + peer.errors());
    }
    std::ifstream in(portFile);
    long port = 0;
    std::string rest;
    if (!(in >> port) || (in >> rest) || port <= 0 || port > 65535)
        throw std::runtime_error(
            name + " wrote no port number into " + portFile + "; its standard error:\n" + peer.errors());
    return static_cast<int>(port);
}
