#ifndef VESK_PLATFORM_HWSIM_HWSIMPROTOCOL_H
#define VESK_PLATFORM_HWSIM_HWSIMPROTOCOL_H

// Messages between the simulator and its clients (the preload library of a
// program under test, the control command) over one Unix stream socket.
// Every request is a header plus `length` bytes; every reply likewise.

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace HwSim {

enum Op : uint32_t {
    OpOpen = 1, // arg0: bus number
    OpFuncs = 2, // reply: the adapter's function bits in arg0 of the reply
    OpWrite = 3, // payload: the bytes
    OpRead = 4, // arg0: length; reply payload: the bytes
    OpSmbus = 5, // arg0: read/write, arg1: command, arg2: size; payload: 34 data bytes
    OpRdwr = 6, // payload: messages {u16 flags, u16 length, bytes unless a read}
    OpControl = 7, // payload: the command text; reply payload: the answer
};

struct Request {
    uint32_t op;
    uint32_t address;
    int32_t arg0;
    int32_t arg1;
    int32_t arg2;
    uint32_t length;
};

struct Reply {
    int32_t result; // >= 0 success, else -errno
    int32_t arg0;
    uint32_t length;
};

constexpr uint32_t kMaxPayload = 1 << 20;

// The simulator's socket under the given root ("" on a bare system).
inline std::string socketPath(const std::string& root)
{
    return root + "/var/run/vesk-hwsim.sock";
}

// The socket of the current VESK_ROOT.
inline std::string socketPath()
{
    const char* root = std::getenv("VESK_ROOT");
    std::string text = root ? root : "";
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return socketPath(text);
}

inline bool sendAll(int fd, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

inline bool recvAll(int fd, void* data, size_t length)
{
    char* p = static_cast<char*>(data);
    while (length > 0) {
        ssize_t n = ::recv(fd, p, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace HwSim

#endif
