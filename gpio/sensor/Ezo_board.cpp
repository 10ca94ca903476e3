/*
 * Talks to an EZO circuit with text commands over I2C. A reading takes two steps with a wait
 * between them: the send writes the command and notes that a read was issued, and
 * receiveReadCommand later fetches the answer and parses it only if that note is set. Each
 * transfer selects the slave address again, and the last text, value and error stay in the object.
 */
#include "gpio/sensor/Ezo_board.h"

#include "common/VeskEnvironment.h"
#include "gpio/sensor/I2cDev.h"

#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBufferLength = 32;

} // namespace

Ezo_board::Ezo_board(const char* path, int address)
    : _fd(openI2cBus(path))
    , _address(address)
{
}

Ezo_board::~Ezo_board()
{
    std::printf("Destructor\n");
    if (_fd >= 0)
        ::close(_fd);
}

void Ezo_board::sendCommand(const char* command)
{
    if (_fd < 0 || ::ioctl(_fd, I2C_SLAVE, _address) < 0) {
        std::printf("Failed to set i2c_slave address.\n");
        return;
    }
    ssize_t n = ::write(_fd, command, std::strlen(command));
    (void)n;
    // A plain command clears the note, which is why the read senders set it only after their call
    // has come back from here.
    _issuedRead = false;
}

void Ezo_board::sendReadCommand()
{
    sendCommand("R");
    _issuedRead = true;
}

void Ezo_board::sendCommandWithNumber(const char* command, float number, int decimals)
{
    char text[64];
    // For example, "RT," with 25.5 and 3 decimals becomes "RT,25.500".
    std::snprintf(text, sizeof text, "%s%.*f", command, decimals, number);
    sendCommand(text);
}

void Ezo_board::sendReadWithTempCompensation(float temperature)
{
    sendCommandWithNumber("RT,", temperature, 3);
    _issuedRead = true;
}

int Ezo_board::receiveCommand(char* buffer, int length)
{
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (_fd < 0 || ::ioctl(_fd, I2C_SLAVE, _address) < 0) {
        std::printf("Failed to set i2c_slave address.\n");
        return FAIL;
    }
    std::vector<char> answer(static_cast<size_t>(length));
    if (::read(_fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
        std::printf("read() error\n");
        return _error;
    }
    // The rest after the status byte; the last byte stays a terminator.
    std::memcpy(buffer, answer.data() + 1, static_cast<size_t>(length - 1));
    buffer[length - 1] = '\0';
    switch (static_cast<unsigned char>(answer[0])) {
    case 1:
        _error = SUCCESS;
        break;
    case 2:
        _error = FAIL;
        break;
    case 254:
        _error = NOT_READY;
        break;
    case 255:
        _error = NO_DATA;
        break;
    default:
        break;
    }
    return _error;
}

int Ezo_board::receiveReadCommand()
{
    char buffer[kBufferLength];
    _response.clear();
    _error = receiveCommand(buffer, kBufferLength);
    if (_error != SUCCESS)
        return _error;
    if (_issuedRead) {
        _response = buffer;
        _reading = std::strtof(buffer, nullptr);
    } else {
        _error = NOT_READ_CMD;
    }
    return _error;
}

int EzoI2cPH::readPH(float& pH)
{
    sendReadCommand();
    VeskEnvironment::sleepMillis(1000);
    receiveReadCommand();
    // After a failed read this is still the previous reading, or 0 before the first one, so the
    // returned code decides whether pH is new.
    pH = _reading;
    return _error;
}

int EzoI2cHum::readHumidityTemperature(float& humidity, float& temperature)
{
    sendReadCommand();
    VeskEnvironment::sleepMillis(1000);
    receiveReadCommand();
    std::vector<std::string> fields;
    // Splits at commas: "45.2,21.7" gives "45.2" and then, from start 5, "21.7". In the last round
    // no comma is found, and the oversized count makes substr take the rest.
    size_t start = 0;
    while (true) {
        size_t comma = _response.find(',', start);
        fields.push_back(_response.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Splitting an empty response still yields one empty field; dropping it keeps a failed read
    // from storing humidity 0 and temperature -5555.
    if (_response.empty())
        fields.clear();
    if (fields.size() == 1) {
        humidity = std::strtof(fields[0].c_str(), nullptr);
        temperature = -5555.0f;
    } else if (fields.size() == 2) {
        humidity = std::strtof(fields[0].c_str(), nullptr);
        temperature = std::strtof(fields[1].c_str(), nullptr);
    }
    return _error;
}

void EzoI2cHum::enableOutputs()
{
    sendCommand("O,T,1");
    VeskEnvironment::sleepMillis(50);
    // Called to fetch the circuit's answer. No read was issued, so even a successful answer leaves
    // the error at NOT_READ_CMD.
    receiveReadCommand();
    sendCommand("O,H,1");
    VeskEnvironment::sleepMillis(50);
    receiveReadCommand();
}
