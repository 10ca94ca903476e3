// Preload library: emulates "/dev/i2c-0" and "/dev/i2c-1" (under VESK_ROOT)
// for a program under test by forwarding open, ioctl, read, write and close
// to the simulator. Inert for every other path, and for these paths too when
// no simulator listens.

#include "platform/hwsim/HwSimProtocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Descriptors from this number on have no slot, and openEmulated() gives up on them.
constexpr int kMaxFd = 4096;

// State of one emulated descriptor, which is itself the socket connection to the simulator. The
// mutex keeps each request together with its reply when threads share the descriptor, and guards
// the address. `active` is read without the mutex, so calls on ordinary files take no lock.
struct Emulated {
    std::atomic<bool> active { false };
    std::mutex mutex;
    uint32_t address = 0;
};

Emulated gFds[kMaxFd];

// RTLD_NEXT looks past this library, so the result is the C library's function and not the wrapper
// of the same name here, which would call itself.
template <typename F> F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);

bool isEmulated(int fd)
{
    // The range is checked before the table is indexed. The acquire load pairs with the release
    // store in openEmulated(), so a thread that sees the slot active also sees its reset address.
    return fd >= 0 && fd < kMaxFd && gFds[fd].active.load(std::memory_order_acquire);
}

// The bus number when `path` names one of the emulated devices, else -1.
int emulatedBus(const char* path)
{
    if (!path)
        return -1;
    const char* rootEnv = std::getenv("VESK_ROOT");
    std::string root = rootEnv ? rootEnv : "";
    // Slashes are dropped as in socketPath(), so "/tmp/r/" and "/tmp/r" both give
    // "/tmp/r/dev/i2c-1". The comparison is by exact text: a relative path or a doubled slash does
    // not match.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    for (int bus = 0; bus <= 1; ++bus)
        if (root + "/dev/i2c-" + std::to_string(bus) == path)
            return bus;
    return -1;
}

// One request and its reply on the device's connection.
int exchange(int fd, HwSim::Request request, const void* payload, std::vector<uint8_t>* answer,
    int32_t* arg0 = nullptr)
{
    // Callers hold the descriptor's mutex, except during the opening request, when no other thread
    // can know the descriptor yet. A broken connection or an oversized reply becomes -EIO;
    // otherwise the simulator's own result is returned, negative on failure.
    HwSim::Reply reply;
    if (!HwSim::sendAll(fd, &request, sizeof request)
        || (request.length && !HwSim::sendAll(fd, payload, request.length))
        || !HwSim::recvAll(fd, &reply, sizeof reply) || reply.length > HwSim::kMaxPayload)
        return -EIO;
    std::vector<uint8_t> data(reply.length);
    if (reply.length && !HwSim::recvAll(fd, data.data(), data.size()))
        return -EIO;
    if (answer)
        *answer = std::move(data);
    if (arg0)
        *arg0 = reply.arg0;
    return reply.result;
}

// Returns the descriptor, -1 with errno set when the open itself fails, or -2 when no simulator
// can be reached. Only -2 makes openCommon() try the real device.
int openEmulated(int bus)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = HwSim::socketPath();
    bool ok = fd < kMaxFd && path.size() < sizeof addr.sun_path;
    if (ok) {
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (!ok) {
        realFunction<CloseFn>("close")(fd);
        return -2;
    }
    // Ties this connection to one bus. The simulator answers -EBADF to bus requests until this has
    // been done.
    HwSim::Request request { HwSim::OpOpen, 0, bus, 0, 0, 0 };
    int rc = exchange(fd, request, nullptr, nullptr);
    if (rc < 0) {
        realFunction<CloseFn>("close")(fd);
        errno = -rc;
        return -1;
    }
    {
        // A descriptor number may come back on another thread after a close.
        std::lock_guard<std::mutex> lock(gFds[fd].mutex);
        gFds[fd].address = 0;
    }
    // Set last, after the address is cleared, so no call is forwarded with the address of an
    // earlier owner of this number.
    gFds[fd].active.store(true, std::memory_order_release);
    return fd;
}

int fail(int rc)
{
    errno = -rc;
    return -1;
}

int emulatedIoctl(int fd, unsigned long request, void* arg)
{
    Emulated& e = gFds[fd];
    std::lock_guard<std::mutex> lock(e.mutex);
    switch (request) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        // The address arrives as the pointer argument's value. It is only stored here and sent
        // along with later requests, so selecting an absent chip succeeds and the first transfer
        // fails. Addresses above 7 bits are refused.
        unsigned long address = reinterpret_cast<unsigned long>(arg);
        if (address > 0x7F)
            return fail(-EINVAL);
        e.address = static_cast<uint32_t>(address);
        return 0;
    }
    case I2C_FUNCS: {
        int32_t funcs = 0;
        // The function bits travel in a signed field. The cast through uint32_t at the store keeps
        // a set top bit from spreading into the upper half of a 64-bit long.
        int rc = exchange(fd, { HwSim::OpFuncs, e.address, 0, 0, 0, 0 }, nullptr, nullptr, &funcs);
        if (rc < 0)
            return fail(rc);
        *static_cast<unsigned long*>(arg) = static_cast<uint32_t>(funcs);
        return 0;
    }
    case I2C_SMBUS: {
        auto* args = static_cast<i2c_smbus_ioctl_data*>(arg);
        i2c_smbus_data data {};
        // Some transfers, such as the quick command, carry no data pointer. The whole 34-byte
        // union is sent in any case, because the simulator accepts no other payload size.
        if (args->data)
            data = *args->data;
        HwSim::Request req { HwSim::OpSmbus, e.address, args->read_write, args->command,
            static_cast<int32_t>(args->size), sizeof data };
        std::vector<uint8_t> answer;
        int rc = exchange(fd, req, &data, &answer);
        if (rc < 0)
            return fail(rc);
        // The caller's buffer changes only on a successful read with a complete answer.
        if (args->read_write == I2C_SMBUS_READ && args->data && answer.size() == sizeof data)
            std::memcpy(args->data, answer.data(), sizeof data);
        return 0;
    }
    case I2C_RDWR: {
        auto* args = static_cast<i2c_rdwr_ioctl_data*>(arg);
        std::vector<uint8_t> payload;
        // Each message becomes three 16-bit fields (address, flags, length), followed by its bytes
        // if it is a write. A one-byte write and then a two-byte read make 6 + 1 + 6 = 13 bytes.
        for (uint32_t i = 0; i < args->nmsgs; ++i) {
            const i2c_msg& m = args->msgs[i];
            uint16_t head[3] = { m.addr, m.flags, m.len };
            payload.insert(
                payload.end(), reinterpret_cast<uint8_t*>(head), reinterpret_cast<uint8_t*>(head) + 6);
            if (!(m.flags & I2C_M_RD))
                payload.insert(payload.end(), m.buf, m.buf + m.len);
        }
        std::vector<uint8_t> answer;
        int rc = exchange(fd,
            { HwSim::OpRdwr, e.address, static_cast<int32_t>(args->nmsgs), 0, 0,
                static_cast<uint32_t>(payload.size()) },
            payload.data(), &answer);
        if (rc < 0)
            return fail(rc);
        // The answer holds the bytes of the read messages alone, joined in order, so the offset
        // moves on only for reads.
        size_t offset = 0;
        for (uint32_t i = 0; i < args->nmsgs; ++i) {
            const i2c_msg& m = args->msgs[i];
            if ((m.flags & I2C_M_RD) && offset + m.len <= answer.size()) {
                std::memcpy(m.buf, answer.data() + offset, m.len);
                offset += m.len;
            }
        }
        // Like the kernel, success reports the number of messages, not zero.
        return static_cast<int>(args->nmsgs);
    }
    default:
        return fail(-ENOTTY);
    }
}

int openCommon(const char* path, int flags, mode_t mode, bool hasMode, OpenFn real)
{
    int bus = emulatedBus(path);
    if (bus >= 0) {
        int fd = openEmulated(bus);
        if (fd != -2)
            return fd;
    }
    return hasMode ? real(path, flags, mode) : real(path, flags);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    // The mode may be fetched only when the caller passed one, which these flags decide. O_TMPFILE
    // shares a bit with O_DIRECTORY, so all its bits must match.
    bool hasMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (hasMode) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    // Looked up on the first call and kept; later calls reuse the pointer.
    static OpenFn real = realFunction<OpenFn>("open");
    return openCommon(path, flags, mode, hasMode, real);
}

// Programs built with large file support call this name, so it needs its own wrapper and its own
// real function.
int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    bool hasMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (hasMode) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    static OpenFn real = realFunction<OpenFn>("open64");
    return openCommon(path, flags, mode, hasMode, real);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    bool hasMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (hasMode) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    // An absolute path makes dirfd meaningless, so the call can go through open(). A path relative
    // to dirfd goes to the real function.
    if (path[0] == '/' && emulatedBus(path) >= 0)
        return open(path, flags, mode);
    static OpenatFn real = realFunction<OpenatFn>("openat");
    return hasMode ? real(dirfd, path, flags, mode) : real(dirfd, path, flags);
}

// glibc's fortified headers turn some open() calls without a mode into calls of this name, which
// would otherwise bypass the emulation. __open64_2() and __read_chk() do the same for their
// functions.
int __open_2(const char* path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}

ssize_t read(int fd, void* buffer, size_t length)
{
    static ReadFn real = realFunction<ReadFn>("read");
    if (!isEmulated(fd))
        return real(fd, buffer, length);
    Emulated& e = gFds[fd];
    std::lock_guard<std::mutex> lock(e.mutex);
    std::vector<uint8_t> answer;
    int rc
        = exchange(fd, { HwSim::OpRead, e.address, static_cast<int32_t>(length), 0, 0, 0 }, nullptr, &answer);
    if (rc < 0)
        return fail(rc);
    // The copy is limited to the caller's buffer even if the reply is longer.
    size_t n = std::min(length, answer.size());
    std::memcpy(buffer, answer.data(), n);
    return static_cast<ssize_t>(n);
}

ssize_t __read_chk(int fd, void* buffer, size_t length, size_t)
{
    return read(fd, buffer, length);
}

ssize_t write(int fd, const void* buffer, size_t length)
{
    static WriteFn real = realFunction<WriteFn>("write");
    if (!isEmulated(fd))
        return real(fd, buffer, length);
    Emulated& e = gFds[fd];
    std::lock_guard<std::mutex> lock(e.mutex);
    int rc = exchange(
        fd, { HwSim::OpWrite, e.address, 0, 0, 0, static_cast<uint32_t>(length) }, buffer, nullptr);
    if (rc < 0)
        return fail(rc);
    // A transfer succeeds as a whole or fails, so there is no partial count.
    return static_cast<ssize_t>(length);
}

int close(int fd)
{
    static CloseFn real = realFunction<CloseFn>("close");
    if (isEmulated(fd)) {
        // Taking the mutex lets a running exchange finish. The slot is cleared before the real
        // close, because another thread may be given the same number as soon as it is free.
        std::lock_guard<std::mutex> lock(gFds[fd].mutex);
        gFds[fd].active.store(false, std::memory_order_release);
    }
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    // The argument is fetched as a pointer whatever the request is, and real descriptors get it
    // passed on unchanged.
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (isEmulated(fd))
        return emulatedIoctl(fd, request, arg);
    static IoctlFn real = realFunction<IoctlFn>("ioctl");
    return real(fd, request, arg);
}

} // extern "C"
