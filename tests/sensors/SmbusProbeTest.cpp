/*
 * Checks each result code of smbusProbe against a simulated adapter whose supported functions are
 * switched between cases. The order of the result codes follows the checks a call has to get
 * through: descriptor, adapter, address, transfer type.
 */
#include "SensorSim.h"

#include "gpio/SmbusProbe.h"

#include <fcntl.h>
#include <linux/i2c.h>
#include <unistd.h>

namespace {

using SmbusProbeTest = SensorSim;

TEST_F(SmbusProbeTest, ReturnsEachOfItsCodes)
{
    present(0x76);
    int bus = open(_root->path("/dev/i2c-1").c_str(), O_RDWR);
    ASSERT_GE(bus, 0);
    // An ordinary file opens without trouble but does not answer adapter requests, which separates
    // -2 from the -1 of a missing descriptor.
    int file = open(_root->journalPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    const std::string quick = std::to_string(I2C_FUNC_SMBUS_QUICK);
    const std::string readByte = std::to_string(I2C_FUNC_SMBUS_READ_BYTE);
    // Only 0x76 has a chip. 0x80 is the first value beyond a 7-bit address.
    struct Case {
        const char* what;
        const std::string funcs;
        int fd;
        int address;
        int result;
    } cases[] = {
        { "chip answers a quick write", quick, bus, 0x76, 1 },
        { "nothing at the address", quick, bus, 0x77, 0 },
        { "chip answers a byte read", readByte, bus, 0x76, 1 },
        { "nothing answers a byte read", readByte, bus, 0x40, 0 },
        { "no descriptor", quick, -1, 0x76, -1 },
        { "not an adapter", quick, file, 0x76, -2 },
        { "address out of range", quick, bus, 0x80, -3 },
        { "neither transfer supported", "0", bus, 0x76, -4 },
    };
    for (const Case& c : cases) {
        ASSERT_EQ("ok\n", ctl("funcs 1 " + c.funcs));
        EXPECT_EQ(c.result, smbusProbe(c.fd, c.address)) << c.what;
    }
    close(file);
    close(bus);
}

} // namespace
