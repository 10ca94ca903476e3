/*
 * Checks the board commands byte by byte against the simulator: which frame goes out, how the
 * simulated board reacts, and which code the caller gets back. The fixture opens the device at
 * address 5 for each test, and the tests mark a position in the transfer log before a command so
 * that they look at its frames alone. Two tests close that connection themselves to try another
 * address or a missing bus.
 */
#include "SimFixture.h"

#include "gpio/AtTiny.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The board's own timing: the reply wait is not scaled here.
class AtTinyTest : public SimFixture {
protected:
    AtTinyTest()
        : SimFixture("1")
    {
    }
    // The simulator has to be up before the bus device can be opened. A failed assertion here
    // keeps the test body from running.
    void SetUp() override
    {
        SimFixture::SetUp();
        ASSERT_EQ(0, attinyOpen("/dev/i2c-0", 5));
    }
    void TearDown() override
    {
        attinyClose();
        SimFixture::TearDown();
    }
};

TEST_F(AtTinyTest, CommandsSendTheirFramesAndTheBoardFollows)
{
    struct Case {
        int (*send)(int);
        int argument;
        const char* frame;
        const char* state; // board control command and its expected answer
        const char* expected;
    };
    // The third byte of each frame is the XOR of the first two, as in 01 ^ 04 = 05. The rows build
    // on each other: argument 0 switches relay 1 on, so after argument 2 both relays are on.
    const Case cases[] = {
        { attinySetRelay, 0, "01 00 01", "relays", "relay1 on\nrelay2 off\n" },
        { attinySetRelay, 2, "01 02 03", "relays", "relay1 on\nrelay2 on\n" },
        { attinySetRelay, 1, "01 01 00", "relays", "relay1 off\nrelay2 on\n" },
        { attinySetRelay, 3, "01 03 02", "relays", "relay1 off\nrelay2 off\n" },
        { attinySetButtonsEnabled, 4, "01 04 05", "buttons", "disabled\n" },
        { attinySetButtonsEnabled, 5, "01 05 04", "buttons", "enabled\n" },
    };
    for (const Case& c : cases) {
        // Taken before the command, so boardFrames returns what this row sent and nothing from the
        // rows before.
        uint64_t from = lastSeq() + 1;
        EXPECT_EQ(0, c.send(c.argument)) << c.frame;
        EXPECT_EQ(std::vector<std::string>({ c.frame }), boardFrames(from));
        EXPECT_EQ(c.expected, ctl(c.state)) << c.frame;
    }
    uint64_t from = lastSeq() + 1;
    EXPECT_EQ(0, attinyFeedWatchdog());
    EXPECT_EQ(std::vector<std::string>({ "00 00 00" }), boardFrames(from));
    EXPECT_EQ("1\n", ctl("feeds"));
    EXPECT_EQ("0\n", ctl("badframes"));
}

TEST_F(AtTinyTest, ArgumentsOutOfRangeSendNothing)
{
    EXPECT_EQ(-1, attinySetRelay(4));
    EXPECT_EQ(-1, attinySetRelay(-1));
    EXPECT_EQ(-1, attinySetButtonsEnabled(3));
    EXPECT_EQ(-1, attinySetButtonsEnabled(6));
    EXPECT_EQ(-1, attinyReadRelay(7));
    EXPECT_EQ(-1, attinyReadRelay(4));
    uint8_t big[129] = {};
    EXPECT_EQ(-1, user_i2c_write(3, big, 129));
    EXPECT_EQ(-1, user_i2c_write(3, big, -1));
    EXPECT_EQ(-1, user_i2c_read(3, big, -1));
    EXPECT_TRUE(transfers().empty());
}

TEST_F(AtTinyTest, RelayReadSendsItsFrameAndReadsOneByteAfter40ms)
{
    ctl("relay 2 on");
    // A reply of 0 means on and 1 means off: relay 2 was just switched on and reads 0, while relay
    // 1 is still off and reads 1.
    EXPECT_EQ(1, attinyReadRelay(5));
    EXPECT_EQ(0, attinyReadRelay(6));
    std::vector<Transfer> log = transfers(5);
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ((std::vector<uint8_t> { 2, 5, 7 }), log[0].bytes);
    EXPECT_EQ((std::vector<uint8_t> { 2, 6, 4 }), log[2].bytes);
    // The log alternates write, read, write, read, so entries 1 and 3 are the replies and the
    // entry before each is its request.
    for (int i : { 1, 3 }) {
        EXPECT_EQ('R', log[i].kind);
        EXPECT_EQ(1u, log[i].bytes.size());
        EXPECT_GE(log[i].micros - log[i - 1].micros, 40000);
    }
}

TEST_F(AtTinyTest, InvalidReplyIsReturnedUnchanged)
{
    ctl("badreply 7");
    EXPECT_EQ(7, attinyReadRelay(5));
    ctl("badreply 0xff");
    EXPECT_EQ(255, attinyReadRelay(6));
}

TEST_F(AtTinyTest, FailedTransfersGiveTheirCodes)
{
    // Each armed failure is used up by one transfer. The code tells which half failed: -2 for the
    // write, -3 for the read of a reply, and the last read succeeds again.
    ctl("fail 0 5 1 write");
    EXPECT_EQ(-2, attinySetRelay(0));
    ctl("fail 0 5 1 write");
    EXPECT_EQ(-2, attinyFeedWatchdog());
    ctl("fail 0 5 1 write");
    EXPECT_EQ(-2, attinyReadRelay(5));
    ctl("fail 0 5 1 read");
    EXPECT_EQ(-3, attinyReadRelay(5));
    EXPECT_EQ(1, attinyReadRelay(5));
}

TEST_F(AtTinyTest, AddressZeroSelectsTheBoard)
{
    attinyClose();
    ASSERT_EQ(0, attinyOpen("/dev/i2c-0", 0));
    EXPECT_EQ(0, attinyFeedWatchdog());
    EXPECT_EQ(std::vector<std::string>({ "00 00 00" }), boardFrames());
}

TEST_F(AtTinyTest, WithoutTheBusEveryCommandFailsAtOnce)
{
    attinyClose();
    _sim.stop();
    EXPECT_EQ(-1, attinyOpen("/dev/i2c-0", 5));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-2, attinyFeedWatchdog());
    EXPECT_EQ(-2, attinySetRelay(0));
    EXPECT_EQ(-2, attinySetButtonsEnabled(5));
    EXPECT_EQ(-2, attinyReadRelay(5));
    uint8_t byte;
    EXPECT_LT(attinyRead(&byte, 1), 0);
    // All five calls together have to stay below the 40 ms reply wait, so a relay read whose write
    // failed must return without waiting for an answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

} // namespace
