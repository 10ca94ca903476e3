/*
 * Runs the simulated hardware as a socket server on the thread that calls serve(). Bytes from a
 * client collect in its own buffer in receive() until a request is complete, then handle() has
 * dispatch() carry it out and sends the reply. Bus requests go to the one of two buses the client
 * opened, while control text goes to control(), which reaches the same devices. The client list
 * and devices have no lock here and rely on that one thread. open() must succeed before serve() is
 * called.
 */
#include "platform/hwsim/HwSimulator.h"

#include "platform/hwsim/CompanionBoard.h"
#include "platform/hwsim/SimGpio.h"
#include "platform/hwsim/SimSensorChip.h"
#include "platform/hwsim/Ssd1306Panel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* kHelp = "commands:\n"
                              "  relays | relay <1|2> <on|off> | press <1|2> | buttons | feeds | badframes\n"
                              "  badreply <byte> [count]\n"
                              "  frame | png <file> | commands | clearcommands | display\n"
                              "  pins\n"
                              "  log <bus> [from] | seq <bus> | clearlog <bus> | devices <bus>\n"
                              "  fail <bus> <addr> [count] [read|write|any] | present <bus> <addr> <0|1>\n"
                              "  funcs <bus> <bits>\n"
                              "  dev <bus> <addr> <device command...>\n";

// Any run of white space separates words and there is no quoting, so an argument such as a file
// name cannot contain a space.
std::vector<std::string> splitWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

const char* HwSimulator::helpText()
{
    return kHelp;
}

HwSimulator::HwSimulator(const std::string& root)
    : _root(root)
    , _socketPath(HwSim::socketPath(root))
{
    // Bus 0 holds the board and the display, bus 1 the sensor chips. The "dev" command finds a
    // device by the same bus and address.
    _bus0.add(0x05, std::make_unique<CompanionBoard>());
    _bus0.add(0x3C, std::make_unique<Ssd1306Panel>());
    addSensorChips(_bus1);
}

HwSimulator::~HwSimulator()
{
    for (Client& c : _clients)
        ::close(c.fd);
    // A descriptor here means open() had already cleared the path for its own socket, so the file
    // may be removed. An instance that failed earlier leaves the file alone.
    if (_listenFd >= 0) {
        ::close(_listenFd);
        ::unlink(_socketPath.c_str());
    }
}

bool HwSimulator::open(std::string& error)
{
    if (!SimGpio::create(_root)) {
        error = "cannot create the GPIO files under " + _root;
        return false;
    }
    std::string dir = _socketPath.substr(0, _socketPath.rfind('/'));
    // Creates each leading part in turn: for "/tmp/r/var/run" that is "/tmp", "/tmp/r",
    // "/tmp/r/var" and the whole path. Results are ignored because existing directories fail too;
    // a directory that is really missing shows up as a bind() error.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0755);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (_socketPath.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + _socketPath;
        return false;
    }
    // A socket file left behind by a killed simulator would make bind() fail, so the path is
    // cleared first.
    std::memcpy(addr.sun_path, _socketPath.c_str(), _socketPath.size() + 1);
    ::unlink(_socketPath.c_str());
    _listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(_listenFd, 16) != 0) {
        error = "cannot listen on " + _socketPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void HwSimulator::serve(const std::atomic<bool>& running)
{
    while (running.load()) {
        std::vector<pollfd> fds;
        fds.push_back({ _listenFd, POLLIN, 0 });
        for (const Client& c : _clients)
            fds.push_back({ c.fd, POLLIN, 0 });
        // The 100 ms limit is how soon a cleared `running` flag is noticed when no client sends
        // anything.
        int n = ::poll(fds.data(), fds.size(), 100);
        if (n <= 0)
            continue;
        std::vector<int> closed;
        // Entry i belongs to client i - 1 because entry 0 is the listener. The client list must
        // therefore stay unchanged in this loop, and finished clients are only noted. Hang-ups and
        // errors also lead to receive(), where recv() reports them.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents && !receive(_clients[i - 1]))
                closed.push_back(_clients[i - 1].fd);
        for (int fd : closed) {
            ::close(fd);
            // Searched by descriptor, since each removal shifts the positions behind it.
            for (size_t i = 0; i < _clients.size(); ++i)
                if (_clients[i].fd == fd) {
                    _clients.erase(_clients.begin() + i);
                    break;
                }
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            // The new client has no bus until it sends OpOpen, and is first polled in the next
            // round.
            if (fd >= 0)
                _clients.push_back({ fd, -1, {} });
        }
    }
}

// A request that came in part waits for its rest without holding up the
// other clients: its sender may be stopped between two sends.
bool HwSimulator::receive(Client& client)
{
    uint8_t chunk[4096];
    // One call takes at most 4096 bytes, so a large request is gathered over several rounds while
    // other clients get their turn.
    const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    // Zero means that the client closed its end.
    if (n <= 0)
        return false;
    client.pending.insert(client.pending.end(), chunk, chunk + n);
    // One chunk may hold several requests. A header is 24 bytes, so a three-byte write takes 27;
    // of 60 bytes received, two such requests are handled and 6 bytes wait for the rest.
    while (client.pending.size() >= sizeof(HwSim::Request)) {
        HwSim::Request request;
        std::memcpy(&request, client.pending.data(), sizeof request);
        // Without a believable length the start of the next request cannot be found, so the
        // connection is dropped.
        if (request.length > HwSim::kMaxPayload)
            return false;
        const size_t whole = sizeof request + request.length;
        if (client.pending.size() < whole)
            return true;
        const std::vector<uint8_t> payload(
            client.pending.begin() + sizeof request, client.pending.begin() + whole);
        client.pending.erase(client.pending.begin(), client.pending.begin() + whole);
        if (!handle(client, request, payload))
            return false;
    }
    return true;
}

bool HwSimulator::handle(Client& client, const HwSim::Request& request, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> answer;
    int32_t arg0 = 0;
    // A failed request is still answered, with its negative result. Only a reply that cannot be
    // sent ends the connection.
    int result = dispatch(client, request, payload, answer, arg0);
    HwSim::Reply reply { result, arg0, static_cast<uint32_t>(answer.size()) };
    return HwSim::sendAll(client.fd, &reply, sizeof reply)
        && (answer.empty() || HwSim::sendAll(client.fd, answer.data(), answer.size()));
}

int HwSimulator::dispatch(Client& client, const HwSim::Request& request, const std::vector<uint8_t>& payload,
    std::vector<uint8_t>& answer, int32_t& arg0)
{
    // Control commands come before the bus check, so a control client never has to open a bus.
    if (request.op == HwSim::OpControl) {
        std::string text;
        bool ok = control(std::string(payload.begin(), payload.end()), text);
        answer.assign(text.begin(), text.end());
        return ok ? 0 : -EINVAL;
    }
    if (request.op == HwSim::OpOpen) {
        if (request.arg0 != 0 && request.arg0 != 1)
            return -ENOENT;
        client.bus = request.arg0;
        return 0;
    }
    if (client.bus < 0)
        return -EBADF;
    SimBus& b = bus(client.bus);
    uint8_t address = static_cast<uint8_t>(request.address);
    switch (request.op) {
    case HwSim::OpFuncs:
        arg0 = static_cast<int32_t>(b.funcs());
        return 0;
    case HwSim::OpWrite:
        return b.write(address, payload.data(), payload.size());
    case HwSim::OpRead:
        // The limit bounds the buffer that is allocated from the client's number.
        if (request.arg0 < 0 || request.arg0 > 65536)
            return -EINVAL;
        answer.resize(static_cast<size_t>(request.arg0));
        return b.read(address, answer.data(), answer.size());
    case HwSim::OpSmbus: {
        i2c_smbus_data data {};
        if (payload.size() != sizeof data)
            return -EINVAL;
        std::memcpy(&data, payload.data(), sizeof data);
        // smbus() works on `data` in place, and the whole union goes back for writes and failures
        // as well; the preload library copies it out only after a successful read.
        int rc = b.smbus(address, request.arg0, static_cast<uint8_t>(request.arg1), request.arg2, data);
        answer.assign(reinterpret_cast<uint8_t*>(&data), reinterpret_cast<uint8_t*>(&data) + sizeof data);
        return rc;
    }
    case HwSim::OpRdwr: {
        size_t offset = 0;
        // Messages run in order and the first failure ends the transfer, so earlier writes have
        // already taken effect. The client ignores any bytes gathered up to then.
        for (int32_t i = 0; i < request.arg0; ++i) {
            uint16_t head[3];
            // Both the six header bytes and the bytes of a write are checked against the payload
            // before use, since the message count and lengths come from the client.
            if (offset + 6 > payload.size())
                return -EINVAL;
            std::memcpy(head, payload.data() + offset, 6);
            offset += 6;
            uint8_t target = static_cast<uint8_t>(head[0]);
            if (head[1] & I2C_M_RD) {
                std::vector<uint8_t> bytes(head[2]);
                int rc = b.read(target, bytes.data(), bytes.size());
                if (rc != 0)
                    return rc;
                answer.insert(answer.end(), bytes.begin(), bytes.end());
            } else {
                if (offset + head[2] > payload.size())
                    return -EINVAL;
                int rc = b.write(target, payload.data() + offset, head[2]);
                offset += head[2];
                if (rc != 0)
                    return rc;
            }
        }
        return 0;
    }
    default:
        return -EINVAL;
    }
}

bool HwSimulator::control(const std::string& line, std::string& answer)
{
    std::vector<std::string> words = splitWords(line);
    if (words.empty() || words[0] == "help") {
        answer = kHelp;
        return true;
    }
    // Missing words and bad numbers throw from at(), stoi() or stoul(), here and inside the
    // devices, and all end in the single "bad arguments" answer below.
    try {
        const std::string& cmd = words[0];
        if (cmd == "pins") {
            answer = SimGpio::report(_root);
            return true;
        }
        if (cmd == "dev") {
            // Base 0 lets the address be written as 0x3C or 60. The device gets only the words
            // after it: "dev 0 0x05 buttons" passes on "buttons".
            SimDevice* device = bus(std::stoi(words.at(1)))
                                    .device(static_cast<uint8_t>(std::stoul(words.at(2), nullptr, 0)));
            if (device && device->control(std::vector<std::string>(words.begin() + 3, words.end()), answer))
                return true;
            answer = "error: unknown device or command\n";
            return false;
        }
        static const char* busCommands[]
            = { "log", "seq", "clearlog", "fail", "present", "funcs", "devices" };
        for (const char* name : busCommands)
            if (cmd == name) {
                int number = std::stoi(words.at(1));
                if (number != 0 && number != 1)
                    throw std::out_of_range("bus");
                std::vector<std::string> rest(words);
                // The bus takes its command without the bus number, so "log 1 20" reaches bus 1 as
                // "log 20".
                rest.erase(rest.begin() + 1);
                if (bus(number).control(rest, answer))
                    return true;
            }
        // Other commands are offered to each device, bus 0 first, until one accepts. A command
        // that several devices understand therefore reaches only the first of them; "dev" picks a
        // particular one.
        for (SimBus* b : { &_bus0, &_bus1 })
            for (const auto& d : b->devices())
                if (d.second->control(words, answer))
                    return true;
    } catch (const std::exception&) {
        answer = "error: bad arguments: " + line + "\n";
        return false;
    }
    answer = "error: unknown command: " + line + " (try help)\n";
    return false;
}
