/*
 * Simulates a board with two relays and buttons that is driven from two sides: the host's I2C
 * frames through write() and read(), and text commands through control(). Both sides work on the
 * same relay and button state, so a simulated press shows in the host's next relay read. A relay
 * read takes two steps, a request frame and then a read once the reply delay has passed. Malformed
 * frames are acknowledged and counted, not refused.
 */
#include "platform/hwsim/CompanionBoard.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr double kReplyDelayMicros = 40000;

// An unset, unreadable, zero or negative scale counts as 1. A scale of 0.5 shortens the delay from
// 40000 to 20000 microseconds; it is read once, when the board is built.
double timeScale()
{
    const char* text = std::getenv("VESK_TIME_SCALE");
    double scale = text ? std::strtod(text, nullptr) : 1.0;
    return scale > 0 ? scale : 1.0;
}

} // namespace

CompanionBoard::CompanionBoard()
    : _replyDelay(std::chrono::microseconds(static_cast<long>(kReplyDelayMicros * timeScale())))
{
}

int CompanionBoard::write(const uint8_t* data, size_t length)
{
    if (length != 3 || (data[0] ^ data[1]) != data[2]) {
        ++_badFrames;
        return 0;
    }
    uint8_t command = data[0], argument = data[1];
    if (command == 0 && argument == 0) {
        ++_feeds;
    } else if (command == 1 && argument <= 3) {
        // Arguments 0 and 1 set the first relay, 2 and 3 the second, and the odd one switches off:
        // 3 gives index 1 and value 1.
        _relays[argument / 2] = argument % 2;
    } else if (command == 1 && argument <= 5) {
        _buttonsEnabled = argument == 5;
    } else if (command == 2 && (argument == 5 || argument == 6)) {
        // The frame { 2, 6, 4 } asks for the second relay. A new request replaces a pending one
        // and starts the delay again.
        _pendingRelay = argument - 5;
        _readyAt = Clock::now() + _replyDelay;
    } else {
        ++_badFrames;
    }
    return 0;
}

int CompanionBoard::read(uint8_t* data, size_t length)
{
    // No request pending, or asked before the answer is ready: not acknowledged.
    if (_pendingRelay < 0 || Clock::now() < _readyAt || length == 0)
        return -EREMOTEIO;
    // The state is taken now, not when it was requested, so a change made during the delay is
    // reported.
    data[0] = static_cast<uint8_t>(_relays[_pendingRelay]);
    if (_badReplyCount > 0) {
        --_badReplyCount;
        data[0] = static_cast<uint8_t>(_badReply);
    }
    // One reply uses up the request. A read that came too early leaves it pending, so the host can
    // try again.
    _pendingRelay = -1;
    return 0;
}

bool CompanionBoard::control(const std::vector<std::string>& words, std::string& answer)
{
    if (words.empty())
        return false;
    const std::string& cmd = words[0];
    auto relayIndex = [&]() {
        // A missing or non-numeric word throws here too, and HwSimulator::control() turns the
        // exception into a "bad arguments" answer.
        int n = std::stoi(words.at(1));
        if (n != 1 && n != 2)
            throw std::out_of_range("relay 1 or 2");
        return n - 1;
    };
    if (cmd == "relays") {
        for (int i = 0; i < 2; ++i)
            answer += "relay" + std::to_string(i + 1) + (_relays[i] == 0 ? " on\n" : " off\n");
    } else if (cmd == "relay") {
        _relays[relayIndex()] = words.at(2) == "on" ? 0 : 1;
        answer = "ok\n";
    } else if (cmd == "press") {
        int i = relayIndex();
        // Only presses obey the button lock; the "relay" command sets a relay regardless.
        if (_buttonsEnabled) {
            _relays[i] ^= 1;
            answer = "ok\n";
        } else {
            answer = "ignored: buttons disabled\n";
        }
    } else if (cmd == "buttons") {
        answer = _buttonsEnabled ? "enabled\n" : "disabled\n";
    } else if (cmd == "feeds") {
        answer = std::to_string(_feeds) + "\n";
    } else if (cmd == "badframes") {
        answer = std::to_string(_badFrames) + "\n";
    } else if (cmd == "badreply") {
        // Base 0 accepts decimal and 0x forms. Without a count, one reply is replaced.
        _badReply = std::stoi(words.at(1), nullptr, 0);
        _badReplyCount = words.size() > 2 ? std::stoi(words[2]) : 1;
        answer = "ok\n";
    } else {
        // False lets the simulator offer the command to its next device.
        return false;
    }
    return true;
}
