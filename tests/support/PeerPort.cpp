/*
 * Turns a freshly started peer process into a port number, or into an exception whose message says
 * which way the start failed.
 */
#include "support/PeerPort.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

int waitForPeerPort(ChildProcess& peer, const std::string& portFile, const std::string& name)
{
    const auto limit = waitLimit();
    const bool settled
        = waitUntil([&] { return std::filesystem::exists(portFile) || !peer.running(); }, limit);
    // The file is checked again because the wait also ends when the peer does: one that wrote its
    // port and then ended still counts.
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
    // Trailing text is refused too: "4711" passes, "4711 x" and "70000" do not.
    if (!(in >> port) || (in >> rest) || port <= 0 || port > 65535)
        throw std::runtime_error(
            name + " wrote no port number into " + portFile + "; its standard error:\n" + peer.errors());
    return static_cast<int>(port);
}
