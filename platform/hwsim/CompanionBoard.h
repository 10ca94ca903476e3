#ifndef VESK_PLATFORM_HWSIM_COMPANIONBOARD_H
#define VESK_PLATFORM_HWSIM_COMPANIONBOARD_H

#include "platform/hwsim/SimDevice.h"

#include <chrono>

// The relay and push-button board (address 5 on bus 0): three-byte frames
// {command, argument, command ^ argument}; a relay read is answered with one
// byte 40 ms after its request, 0 for on and 1 for off. The 40 ms follow
// VESK_TIME_SCALE, like the host's wait for them.
class CompanionBoard : public SimDevice {
public:
    CompanionBoard();
    std::string name() const override { return "board"; }
    int write(const uint8_t* data, size_t length) override;
    int read(uint8_t* data, size_t length) override;
    // relays, relay <1|2> <on|off>, press <1|2>, buttons, feeds, badframes,
    // badreply <byte> [count]
    bool control(const std::vector<std::string>& words, std::string& answer) override;

private:
    using Clock = std::chrono::steady_clock;

    int _relays[2] = { 1, 1 };
    bool _buttonsEnabled = true;
    int _feeds = 0;
    int _badFrames = 0;
    int _pendingRelay = -1;
    Clock::time_point _readyAt;
    Clock::duration _replyDelay;
    int _badReply = 0;
    int _badReplyCount = 0;
};

#endif
