/*
 * Drives a simulated board, run as a separate process, through wiringPi calls, raw i2c-dev system
 * calls and its control socket, and checks that they all see the same devices. The fixture tests
 * first create a test root and start the simulator in it, then act through one of these ways and
 * mostly read the effect back as control text. The remaining tests do without that fixture: one
 * lets a child program start a simulator and die, two show what is left when no simulator runs,
 * and the last drives the bus class directly in this process.
 */
#include "platform/hwsim/HwSimClient.h"
#include "platform/hwsim/HwSimProtocol.h"
#include "platform/hwsim/SimBus.h"
#include "platform/hwsim/SimGpio.h"
#include "platform/wiringpi/wiringPi.h"
#include "platform/wiringpi/wiringPiI2C.h"
#include "support/ChildProcess.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class HwSimTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test goes on without a
    // simulator.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(_sim.start(VESK_HWSIM_BINARY, error)) << error;
    }
    // The order matters: members are destroyed in reverse, so the simulator goes first, while the
    // root it was started with still exists.
    TestRoot _root;
    HwSim::Process _sim;
};

TEST_F(HwSimTest, WiringPiPinsAreTheBoardLinesFiles)
{
    wiringPiSetup();
    pinMode(7, OUTPUT);
    EXPECT_EQ("out", _root.readFile("/sys/class/gpio/gpio0/direction"));
    digitalWrite(7, HIGH);
    // The simulator's lookup takes the wiringPi pin number, 7, while the file path above uses the
    // line number, gpio0. Pin 16 is gpio10 in the same way.
    EXPECT_EQ(1, SimGpio::value(_root.dir(), 7));
    // Pin 16 was never given a direction. It still takes the value, and the listing below shows it
    // as "in 1".
    digitalWrite(16, HIGH);
    EXPECT_EQ(1, SimGpio::value(_root.dir(), 16));
    EXPECT_EQ("1\n", _root.readFile("/sys/class/gpio/gpio10/value"));
    digitalWrite(7, LOW);
    digitalWrite(17, HIGH); // not a header pin
    EXPECT_NE(std::string::npos, _sim.ctl("pins").find("7 gpio0 out 0\n"));
    EXPECT_NE(std::string::npos, _sim.ctl("pins").find("16 gpio10 in 1\n"));
}

TEST_F(HwSimTest, WiringPiI2CReachesTheBusZeroDevices)
{
    // No device path is given here; that the calls land on bus 0 is shown by the transfers found
    // in "log 0".
    int fd = wiringPiI2CSetup(0x3C);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, wiringPiI2CWriteReg8(fd, 0x00, 0xAF));
    EXPECT_EQ("on contrast 127\n", _sim.ctl("display"));
    EXPECT_EQ(0, wiringPiI2CWrite(fd, 0xAE));
    close(fd);
    std::string log = _sim.ctl("log 0");
    EXPECT_NE(std::string::npos, log.find(" 3c W 00 af ok\n"));
    EXPECT_NE(std::string::npos, log.find(" 3c W ae ok\n"));

    fd = wiringPiI2CSetupInterface("/dev/i2c-1", 0x40);
    ASSERT_GE(fd, 0);
    // Selecting an address does not probe for a device, so setup succeeds and only the transfer
    // fails. A bus that does not exist, like 7 below, already fails in setup.
    EXPECT_EQ(-1, wiringPiI2CWrite(fd, 0xE3)) << "nothing at 0x40 on bus 1 yet";
    // Checked before close(), which could change errno.
    EXPECT_EQ(ENXIO, errno);
    close(fd);
    EXPECT_EQ(-1, wiringPiI2CSetupInterface("/dev/i2c-7", 0x40));
}

TEST_F(HwSimTest, PanelTakesDataThroughItsWindow)
{
    int fd = open(_root.path("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ioctl(fd, I2C_SLAVE, 0x3C));
    // Horizontal mode, columns 126..127 of pages 1..2, then four data bytes in
    // one write with a single control byte.
    const uint8_t setup[] = { 0x00, 0x20, 0x00, 0x21, 126, 127, 0x22, 1, 2 };
    ASSERT_EQ(9, write(fd, setup, sizeof setup));
    // After the control byte the window fills column by column, then page by page: 0x01 goes to
    // page 1 column 126, 0x80 to page 1 column 127, 0xFF to page 2 column 126 and 0x02 to page 2
    // column 127. Bit 0 is the top row of a page, so 0x80 lights row 8 + 7 = 15 and 0x02 row 16 +
    // 1 = 17.
    const uint8_t data[] = { 0x40, 0x01, 0x80, 0xFF, 0x02 };
    ASSERT_EQ(5, write(fd, data, sizeof data));
    close(fd);
    std::string frame = _sim.ctl("frame");
    // A row takes 129 characters of the frame text, 128 pixels and one separator, so row 8 starts
    // at 8 * 129 = 1032.
    auto row = [&](int y) { return frame.substr(static_cast<size_t>(y) * 129, 128); };
    EXPECT_EQ('#', row(8)[126]);
    EXPECT_EQ('#', row(15)[127]);
    for (int y = 16; y < 24; ++y)
        EXPECT_EQ('#', row(y)[126]);
    EXPECT_EQ('#', row(17)[127]);
    EXPECT_EQ(std::string::npos, row(0).find('#'));
}

TEST_F(HwSimTest, BoardIgnoresFramesWithAWrongCheckByte)
{
    int fd = open(_root.path("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ioctl(fd, I2C_SLAVE, 5));
    const uint8_t bad[] = { 1, 0, 0 };
    // The transfer itself succeeds with all its bytes; the rejection shows only in the bad frame
    // count and in the missing reply.
    EXPECT_EQ(3, write(fd, bad, 3));
    const uint8_t shortFrame[] = { 1, 0 };
    EXPECT_EQ(2, write(fd, shortFrame, 2));
    uint8_t byte;
    EXPECT_EQ(-1, read(fd, &byte, 1)) << "no reply without a request";
    close(fd);
    // One for the wrong check byte and one for the short frame. The failed read adds nothing.
    EXPECT_EQ("2\n", _sim.ctl("badframes"));
    EXPECT_EQ("relay1 off\nrelay2 off\n", _sim.ctl("relays"));
}

TEST_F(HwSimTest, RdwrAndSmbusReachTheDevices)
{
    int fd = open(_root.path("/dev/i2c-0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned long funcs = 0;
    ASSERT_EQ(0, ioctl(fd, I2C_FUNCS, &funcs));
    EXPECT_TRUE(funcs & I2C_FUNC_SMBUS_QUICK);
    uint8_t feed[] = { 0, 0, 0 };
    // The message carries its own address, 5, so no I2C_SLAVE call is needed before it. Flags 0
    // mean a write, and the ioctl returns the number of messages done, 1.
    i2c_msg msg { 5, 0, 3, feed };
    i2c_rdwr_ioctl_data rdwr { &msg, 1 };
    EXPECT_EQ(1, ioctl(fd, I2C_RDWR, &rdwr));
    EXPECT_EQ("1\n", _sim.ctl("feeds"));
    ASSERT_EQ(0, ioctl(fd, I2C_SLAVE, 0x50));
    // A quick transfer has no data, hence the null pointer; only the acknowledge counts, and
    // nothing answers at 0x50.
    i2c_smbus_ioctl_data quick { I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr };
    EXPECT_EQ(-1, ioctl(fd, I2C_SMBUS, &quick));
    EXPECT_EQ(ENXIO, errno);
    close(fd);
}

TEST_F(HwSimTest, ControlCommandsReportErrors)
{
    std::string answer;
    EXPECT_FALSE(HwSim::control("nonsense", answer));
    EXPECT_NE(std::string::npos, answer.find("unknown command"));
    EXPECT_FALSE(HwSim::control("fail 3 5", answer));
    EXPECT_FALSE(HwSim::control("relay 9 on", answer));
    // 0x77 is not among the devices of bus 0 listed at the end of this test.
    EXPECT_FALSE(HwSim::control("dev 0 0x77 frame", answer));
    EXPECT_TRUE(HwSim::control("dev 0 0x3c display", answer));
    EXPECT_EQ("off contrast 127\n", answer);
    EXPECT_TRUE(HwSim::control("devices 0", answer));
    EXPECT_EQ("05 board\n3c display\n", answer);
}

// A client that sent part of a request (a program stopped between two sends)
// holds up no other client, and its request is served once the rest comes:
// cut inside the header, right after it and inside the payload.
TEST_F(HwSimTest, APartRequestHoldsUpNoOtherClient)
{
    const std::string path = HwSim::socketPath();
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // Strictly less, so that the copy below has room for the terminating zero.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const std::string command = "relays";
    // The request goes over the socket as the raw bytes of this struct, followed by the payload.
    // The last field is the payload length, 6 for "relays", so the third cut below leaves "rel"
    // sent and "ays" to come.
    const HwSim::Request request { HwSim::OpControl, 0, 0, 0, 0, static_cast<uint32_t>(command.size()) };
    std::string message(reinterpret_cast<const char*>(&request), sizeof request);
    message += command;
    const struct {
        const char* where;
        size_t part;
    } cuts[] = {
        { "inside the header", sizeof request / 2 },
        { "after the header", sizeof request },
        { "inside the payload", sizeof request + 3 },
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.where);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        ASSERT_TRUE(HwSim::sendAll(fd, message.data(), cut.part));

        std::atomic<bool> answered { false };
        std::string other;
        std::thread asker([&] {
            other = _sim.ctl("relays");
            answered = true;
        });
        const bool inTime = waitUntil([&] { return answered.load(); }, std::chrono::seconds(30));
        if (!inTime)
            ::shutdown(fd, SHUT_RDWR); // lets a simulator that waits for the rest go on
        // Joined before other is read: the thread writes it, and a failed wait gives no guarantee
        // that it has finished.
        asker.join();
        EXPECT_TRUE(inTime) << "another client's command waited for the rest of a part request";
        EXPECT_EQ("relay1 off\nrelay2 off\n", other);
        if (!inTime) {
            ::close(fd);
            continue;
        }

        HwSim::Reply reply {};
        std::string answer;
        if (HwSim::sendAll(fd, message.data() + cut.part, message.size() - cut.part)
            && HwSim::recvAll(fd, &reply, sizeof reply)) {
            answer.resize(reply.length);
            EXPECT_TRUE(reply.length == 0 || HwSim::recvAll(fd, &answer[0], reply.length));
        }
        ::close(fd);
        // The reply starts zeroed, so this also holds when the exchange broke off; then the text
        // comparison below fails, because the answer stays empty.
        EXPECT_EQ(0, reply.result);
        EXPECT_EQ("relay1 off\nrelay2 off\n", answer) << "the part request was not served whole";
    }
}

// Ended or a zombie waiting for its new parent to reap it.
bool processEnded(pid_t pid)
{
    // The third field of the stat line is the state. Reading by blanks relies on a process name
    // without blanks, and a file that is gone fails the extraction, which counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z";
}

TEST(HwSimProcessTest, SimulatorEndsWithTheProgramThatStartedIt)
{
    TestRoot root;
    int link[2];
    ASSERT_EQ(0, pipe(link));
    // _exit() runs no destructors, so the simulator object gets no chance to stop its process. The
    // pid goes through the pipe, or -1 if the start failed.
    ChildProcess program([&]() -> int {
        // Ends without stopping its simulator, as a crashed test would.
        HwSim::Process sim;
        std::string error;
        pid_t pid = sim.start(VESK_HWSIM_BINARY, error) ? sim.pid() : -1;
        ssize_t sent = write(link[1], &pid, sizeof pid);
        _exit(sent == sizeof pid ? 0 : 1);
    });
    // With the parent's write end closed, a child that dies before writing makes the read below
    // return 0 instead of blocking for good.
    close(link[1]);
    pid_t sim = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof sim), read(link[0], &sim, sizeof sim));
    close(link[0]);
    program.wait();
    ASSERT_GT(sim, 0);
    bool ended = waitUntil([&] { return processEnded(sim); });
    EXPECT_TRUE(ended);
    if (!ended)
        kill(sim, SIGKILL);
}

TEST(HwSimWithoutSimulatorTest, DevicePathsOpenAsPlainFiles)
{
    TestRoot root;
    EXPECT_EQ(-1, open(root.path("/dev/i2c-0").c_str(), O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    root.writeFile("/dev/i2c-1", "");
    int fd = open(root.path("/dev/i2c-1").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The empty file opens like any other, but it is no I2C device, so choosing an address fails.
    EXPECT_EQ(-1, ioctl(fd, I2C_SLAVE, 0x40));
    close(fd);
}

TEST(HwSimWithoutSimulatorTest, ControlCommandHelpNeedsNoSimulator)
{
    TestRoot root;
    ChildProcess::Options options;
    options.io = ChildProcess::Io::Capture;
    options.outputDir = root.dir();
    for (const char* option : { "--help", "-h" }) {
        ChildProcess ctl({ VESK_HWSIM_CTL, option }, options);
        EXPECT_EQ(0, ctl.wait()) << option;
        EXPECT_NE(std::string::npos, ctl.output().find("press <1|2>")) << option;
    }
    ChildProcess ctl({ VESK_HWSIM_CTL, "relays" }, options);
    EXPECT_EQ(1, ctl.wait()) << "no simulator answers";
}

} // namespace

TEST(SimBusLog, KeepsTheLatestTransfersUpToItsLimit)
{
    SimBus bus(0);
    bus.setLogLimit(3);
    const uint8_t byte = 0x11;
    // Transfers are numbered from 1. With five writes and a limit of 3 the log keeps 3, 4 and 5.
    for (int i = 0; i < 5; ++i)
        bus.write(0x50, &byte, 1); // nothing there: logged as refused
    std::string log;
    ASSERT_TRUE(bus.control({ "log" }, log));
    // rfind with position 0 can match only at the start, so this checks that entry 3 is the first
    // line.
    EXPECT_EQ(0, log.rfind("3 ", 0)) << log;
    EXPECT_EQ(3, std::count(log.begin(), log.end(), '\n')) << log;
    EXPECT_NE(std::string::npos, log.find("\n5 ")) << log;
}
