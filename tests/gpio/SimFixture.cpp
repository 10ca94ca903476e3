/*
 * Gives a GPIO test a throwaway root directory holding the OLED font, and either starts the
 * simulator process or just creates the simulated GPIO files there. SetUp must finish before the
 * helpers are used, since they work on that root or on the running process. Bus traffic, sequence
 * numbers and the panel image arrive as text from ctl and are parsed here, while the pin helpers
 * go through the root directory instead.
 */
#include "SimFixture.h"

#include "platform/hwsim/SimGpio.h"
#include "platform/wiringpi/OrangePiZeroPins.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

SimFixture::SimFixture(const char* timeScale, bool startSimulator)
    : _timeScale(timeScale)
    , _startSimulator(startSimulator)
{
}

void SimFixture::SetUp()
{
    setenv("VESK_TIME_SCALE", _timeScale.c_str(), 1);
    _root = std::make_unique<TestRoot>();
    std::ifstream font(VESK_SOURCE_DIR "/gpio/oled/font_vi.txt");
    std::stringstream text;
    text << font.rdbuf();
    _root->writeFile("/opt/vesk/oled/font_vi.txt", text.str());
    if (_startSimulator) {
        std::string error;
        ASSERT_TRUE(_sim.start(VESK_HWSIM_BINARY, error)) << error;
    } else {
        ASSERT_TRUE(SimGpio::create(_root->dir()));
    }
}

void SimFixture::TearDown()
{
    // The process stops before the root is released, and the time scale is cleared last so that it
    // does not leak into a later test.
    _sim.stop();
    _root.reset();
    unsetenv("VESK_TIME_SCALE");
}

std::vector<SimFixture::Transfer> SimFixture::transfers(int address, uint64_t from) const
{
    std::vector<Transfer> result;
    std::istringstream in(ctl("log 0 " + std::to_string(from)));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Transfer t;
        std::string addr, word;
        words >> t.seq >> t.micros >> addr >> t.kind;
        t.address = std::stoi(addr, nullptr, 16);
        std::vector<std::string> rest;
        while (words >> word)
            rest.push_back(word);
        // The last word of a line is its result, not a byte: a rest of "01 00 ok" gives the bytes
        // 1 and 0 with ok true, and another last word gives ok false.
        t.ok = !rest.empty() && rest.back() == "ok";
        for (size_t i = 0; i + 1 < rest.size(); ++i)
            t.bytes.push_back(static_cast<uint8_t>(std::stoul(rest[i], nullptr, 16)));
        if (address < 0 || t.address == address)
            result.push_back(t);
    }
    return result;
}

uint64_t SimFixture::lastSeq() const
{
    return std::stoull(ctl("seq 0"));
}

std::vector<std::string> SimFixture::boardFrames(uint64_t from) const
{
    std::vector<std::string> frames;
    for (const Transfer& t : transfers(5, from)) {
        if (t.kind != 'W')
            continue;
        std::string text;
        char hex[4];
        for (uint8_t b : t.bytes) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            text += (text.empty() ? "" : " ") + std::string(hex);
        }
        frames.push_back(text);
    }
    return frames;
}

int SimFixture::pin(int wiringPiPin) const
{
    return SimGpio::value(_root->dir(), wiringPiPin);
}

// A nonzero value is written as 1.
void SimFixture::setPin(int wiringPiPin, int value) const
{
    _root->writeFile("/sys/class/gpio/gpio" + std::to_string(OrangePiZeroPins::line(wiringPiPin)) + "/value",
        value ? "1\n" : "0\n");
}

std::vector<std::string> SimFixture::frame() const
{
    std::vector<std::string> rows;
    std::istringstream in(ctl("frame"));
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}
