/*
 * Carries transfers to the simulated devices of one I2C bus and records them. Each write, read or
 * quick transfer first passes addressPhase(), where an ordered fault or a missing device can end
 * it, and is then logged whether it succeeded or not. smbus() builds its operations from these
 * transfers, so one register read appears in the log as a write followed by a read. control()
 * reads the log and sets the faults and hidden devices that later transfers meet.
 */
#include "platform/hwsim/SimBus.h"

#include <linux/i2c-dev.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

} // namespace

SimBus::SimBus(int number)
    : _number(number)
    , _funcs(I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL)
    , _start(std::chrono::steady_clock::now())
{
}

void SimBus::add(uint8_t address, std::unique_ptr<SimDevice> device)
{
    _devices[address] = std::move(device);
}

SimDevice* SimBus::device(uint8_t address) const
{
    auto it = _devices.find(address);
    return it == _devices.end() ? nullptr : it->second.get();
}

int SimBus::addressPhase(uint8_t address, char kind)
{
    // Faults are tested before presence, so they are used up even at an address with no device,
    // and give EIO instead of ENXIO. Only a matching direction counts down: after "fail 0x40 2
    // write", reads still work and the next two writes fail.
    auto fault = _faults.find(address);
    if (fault != _faults.end() && fault->second.count > 0
        && (fault->second.kind == 'A' || fault->second.kind == kind)) {
        --fault->second.count;
        return -EIO;
    }
    if (!device(address) || _absent[address])
        return -ENXIO;
    return 0;
}

void SimBus::log(uint8_t address, char kind, const uint8_t* data, size_t length, int result)
{
    long long micros
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - _start)
              .count();
    _log.push_back({ ++_seq, micros, address, kind, std::vector<uint8_t>(data, data + length), result });
    // A loop, because a lowered limit can require dropping many entries at once. Sequence numbers
    // are not reused after trimming or clearing.
    while (_log.size() > _logLimit)
        _log.pop_front();
}

int SimBus::write(uint8_t address, const uint8_t* data, size_t length)
{
    int rc = addressPhase(address, 'W');
    if (rc == 0)
        rc = device(address)->write(data, length);
    log(address, 'W', data, length, rc);
    return rc;
}

int SimBus::read(uint8_t address, uint8_t* data, size_t length)
{
    // A failed read leaves 0xFF in the buffer, like an idle bus with its lines high. The log then
    // gets no bytes, only the error.
    std::memset(data, 0xFF, length);
    int rc = addressPhase(address, 'R');
    if (rc == 0)
        rc = device(address)->read(data, length);
    log(address, 'R', data, rc == 0 ? length : 0, rc);
    return rc;
}

int SimBus::quick(uint8_t address, bool read)
{
    // Only the address is tested; the device is not called. The log shows Q, but faults match by
    // the direction bit.
    int rc = addressPhase(address, read ? 'R' : 'W');
    log(address, 'Q', nullptr, 0, rc);
    return rc;
}

int SimBus::smbus(uint8_t address, int readWrite, uint8_t command, int size, i2c_smbus_data& data)
{
    bool reading = readWrite == I2C_SMBUS_READ;
    // Room for the largest frame: command, count byte and 32 data bytes.
    uint8_t buffer[I2C_SMBUS_BLOCK_MAX + 2];
    int rc;
    switch (size) {
    case I2C_SMBUS_QUICK:
        return quick(address, reading);
    case I2C_SMBUS_BYTE:
        if (!reading)
            return write(address, &command, 1);
        rc = read(address, buffer, 1);
        data.byte = buffer[0];
        return rc;
    case I2C_SMBUS_BYTE_DATA:
        if (!reading) {
            uint8_t frame[2] = { command, data.byte };
            return write(address, frame, 2);
        }
        // This write sets the device's register pointer for the read that follows. If it fails,
        // the read is skipped and data stays unchanged.
        if ((rc = write(address, &command, 1)) != 0)
            return rc;
        rc = read(address, buffer, 1);
        data.byte = buffer[0];
        return rc;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL: {
        // A process call ignores the direction flag: it sends the word and then reads one back.
        if (!reading || size == I2C_SMBUS_PROC_CALL) {
            uint8_t frame[3]
                = { command, static_cast<uint8_t>(data.word & 0xFF), static_cast<uint8_t>(data.word >> 8) };
            if ((rc = write(address, frame, 3)) != 0 || size == I2C_SMBUS_WORD_DATA)
                return rc;
        } else if ((rc = write(address, &command, 1)) != 0) {
            return rc;
        }
        rc = read(address, buffer, 2);
        // SMBus words travel low byte first. A big-endian chip register holding 0x2712 therefore
        // arrives as 0x1227, and the driver has to swap it.
        data.word = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
        return rc;
    }
    case I2C_SMBUS_BLOCK_DATA:
        if (!reading) {
            size_t count = std::min<size_t>(data.block[0], I2C_SMBUS_BLOCK_MAX);
            buffer[0] = command;
            // The copy includes the count byte: a block of 3 goes out as command, 3 and three data
            // bytes, five in all.
            std::memcpy(buffer + 1, data.block, count + 1);
            return write(address, buffer, count + 2);
        }
        if ((rc = write(address, &command, 1)) != 0)
            return rc;
        // The length is not known beforehand, so the longest block is fetched, with the device's
        // count byte landing in block[0].
        rc = read(address, buffer, I2C_SMBUS_BLOCK_MAX + 1);
        std::memcpy(data.block, buffer, I2C_SMBUS_BLOCK_MAX + 1);
        return rc;
    case I2C_SMBUS_I2C_BLOCK_BROKEN:
    case I2C_SMBUS_I2C_BLOCK_DATA: {
        // Here the count is not sent on the bus. The caller must set block[0] for reads as well,
        // and it is left unchanged.
        size_t count = std::min<size_t>(data.block[0], I2C_SMBUS_BLOCK_MAX);
        if (!reading) {
            buffer[0] = command;
            std::memcpy(buffer + 1, data.block + 1, count);
            return write(address, buffer, count + 1);
        }
        if ((rc = write(address, &command, 1)) != 0)
            return rc;
        return read(address, data.block + 1, count);
    }
    default:
        return -EOPNOTSUPP;
    }
}

bool SimBus::control(const std::vector<std::string>& words, std::string& answer)
{
    if (words.empty())
        return false;
    const std::string& cmd = words[0];
    // Base 0 accepts 0x40 as well as 64. A missing or non-numeric word throws from at() or
    // stoul(), so the caller must be ready to catch.
    auto address = [&](size_t i) { return static_cast<uint8_t>(std::stoul(words.at(i), nullptr, 0)); };
    if (cmd == "log") {
        uint64_t from = words.size() > 1 ? std::stoull(words[1]) : 0;
        for (const Entry& e : _log) {
            // The start number is inclusive; to get only newer entries, ask for the "seq" answer
            // plus one.
            if (e.seq < from)
                continue;
            answer += std::to_string(e.seq) + " " + std::to_string(e.micros) + " " + hexByte(e.address) + " "
                + e.kind;
            for (uint8_t b : e.bytes)
                answer += " " + hexByte(b);
            // On Linux a missing device is logged as err6 and an ordered fault as err5.
            answer += e.result == 0 ? " ok\n" : " err" + std::to_string(-e.result) + "\n";
        }
        return true;
    }
    if (cmd == "seq") {
        answer = std::to_string(_seq) + "\n";
        return true;
    }
    if (cmd == "clearlog") {
        _log.clear();
        answer = "ok\n";
        return true;
    }
    if (cmd == "fail") {
        Fault& f = _faults[address(1)];
        // Replaces any count still pending instead of adding to it, so a count of 0 cancels the
        // fault.
        f.count = words.size() > 2 ? std::stoi(words[2]) : 1;
        std::string kind = words.size() > 3 ? words[3] : "any";
        f.kind = kind == "read" ? 'R' : kind == "write" ? 'W' : 'A';
        answer = "ok\n";
        return true;
    }
    if (cmd == "present") {
        // Only "0" hides the device; any other word shows it again. The device object and its
        // state are kept meanwhile.
        _absent[address(1)] = words.at(2) == "0";
        answer = "ok\n";
        return true;
    }
    if (cmd == "funcs") {
        _funcs = std::stoul(words.at(1), nullptr, 0);
        answer = "ok\n";
        return true;
    }
    if (cmd == "devices") {
        for (const auto& d : _devices)
            answer += hexByte(d.first) + " " + d.second->name() + (_absent[d.first] ? " absent\n" : "\n");
        return true;
    }
    return false;
}
