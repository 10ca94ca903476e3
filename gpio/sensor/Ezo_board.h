#ifndef VESK_GPIO_SENSOR_EZO_BOARD_H
#define VESK_GPIO_SENSOR_EZO_BOARD_H

#include <string>

// One EZO circuit in I2C mode: text commands, answers of a status byte and
// text. Error codes: 0 success, 1 failure, 2 not ready, 3 no data, 4 no read
// issued.
class Ezo_board {
public:
    enum Errors { SUCCESS = 0, FAIL = 1, NOT_READY = 2, NO_DATA = 3, NOT_READ_CMD = 4 };

    // Opens the board path (under VESK_ROOT); the descriptor may be -1.
    Ezo_board(const char* path, int address);
    virtual ~Ezo_board();
    Ezo_board(const Ezo_board&) = delete;
    Ezo_board& operator=(const Ezo_board&) = delete;

    void sendCommand(const char* command);
    void sendReadCommand();
    void sendCommandWithNumber(const char* command, float number, int decimals);
    void sendReadWithTempCompensation(float temperature);
    int receiveCommand(char* buffer, int length);
    int receiveReadCommand();

    float getLastReading() const { return _reading; }
    const std::string& getLastResponse() const { return _response; }
    int getError() const { return _error; }

protected:
    int _fd = -1;
    int _address;
    std::string _response;
    float _reading = 0;
    bool _issuedRead = false;
    int _error = SUCCESS;
};

class EzoI2cPH : public Ezo_board {
public:
    using Ezo_board::Ezo_board;
    // One reading (about a second): the error code.
    int readPH(float& pH);
};

class EzoI2cHum : public Ezo_board {
public:
    using Ezo_board::Ezo_board;
    // One reading of "humidity,temperature"; one field gives temperature
    // -5555, any other count leaves both as they were. The error code.
    int readHumidityTemperature(float& humidity, float& temperature);
    void enableOutputs();
};

#endif
