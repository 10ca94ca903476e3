/*
 * Drives the companion board through one process-wide descriptor, which attinyOpen sets and the
 * frame functions use; before that it is -1 and transfers fail. Each command checks its argument,
 * builds a three-byte frame and leaves the check byte to attinySendFrame. A relay read sends its
 * request, waits, then fetches the answer, so another transfer in between would break the pairing.
 */
#include "gpio/AtTiny.h"

#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kDefaultAddress = 5;
constexpr int kMaxTransfer = 128;
// Time the board needs to prepare a relay reply; scaled with the simulator's clock.
constexpr long kReplyWaitMicros = 40000;

int gAttinyFd = -1;

} // namespace

int attinyOpen(const char* path, int address)
{
    std::string device = VeskEnvironment::path(path ? path : "");
    gAttinyFd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (gAttinyFd < 0) {
        std::perror("/dev/i2c open error.");
        return -1;
    }
    if (::ioctl(gAttinyFd, I2C_SLAVE, address == 0 ? kDefaultAddress : address) < 0) {
        std::printf("Failed to set i2c_slave\n");
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int attinyClose()
{
    int rc = 0;
    if (gAttinyFd >= 0)
        rc = ::close(gAttinyFd);
    // Forgetting the descriptor makes a second close a harmless 0.
    gAttinyFd = -1;
    return rc;
}

int user_i2c_write(int fd, const uint8_t* bytes, int length)
{
    if (length < 0 || length > kMaxTransfer)
        return -1;
    if (::write(fd, bytes, static_cast<size_t>(length)) != length) {
        std::perror("user_i2c_write");
        return -2;
    }
    return 0;
}

int user_i2c_read(int fd, uint8_t* buffer, int length)
{
    if (length < 0)
        return -1;
    if (::read(fd, buffer, static_cast<size_t>(length)) <= 0) {
        std::perror("user_i2c_read");
        return -1;
    }
    return 0;
}

int attinySendFrame(uint8_t* frame)
{
    // Overwrites the caller's third byte: {1, 3} is sent as {1, 3, 2}.
    frame[2] = frame[0] ^ frame[1];
    return user_i2c_write(gAttinyFd, frame, 3);
}

int attinyRead(uint8_t* buffer, int length)
{
    return user_i2c_read(gAttinyFd, buffer, length);
}

int attinyFeedWatchdog()
{
    uint8_t frame[3] = { 0, 0, 0 };
    return attinySendFrame(frame) == 0 ? 0 : -2;
}

int attinySetRelay(int argument)
{
    // Arguments 4 and 5 under the same command 1 switch the push buttons, so they are refused
    // here.
    if (argument < 0 || argument > 3)
        return -1;
    uint8_t frame[3] = { 1, static_cast<uint8_t>(argument), 0 };
    return attinySendFrame(frame) == 0 ? 0 : -2;
}

int attinySetButtonsEnabled(int argument)
{
    if (argument != 4 && argument != 5)
        return -1;
    uint8_t frame[3] = { 1, static_cast<uint8_t>(argument), 0 };
    return attinySendFrame(frame) == 0 ? 0 : -2;
}

int attinyReadRelay(int argument)
{
    if (argument != 5 && argument != 6)
        return -1;
    uint8_t frame[3] = { 2, static_cast<uint8_t>(argument), 0 };
    if (attinySendFrame(frame) != 0)
        return -2;
    // The board needs this time before its reply can be read.
    std::this_thread::sleep_for(std::chrono::microseconds(VeskEnvironment::scaledMicros(kReplyWaitMicros)));
    uint8_t reply = 0;
    if (attinyRead(&reply, 1) != 0)
        return -3;
    // A reply lies between 0 and 255, so it cannot be confused with the negative error codes.
    return reply;
}
