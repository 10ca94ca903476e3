#ifndef VESK_COMMON_STOPWATCH_H
#define VESK_COMMON_STOPWATCH_H

#include <chrono>

// Measures the time since construction or the last restart.
class Stopwatch {
public:
    Stopwatch();

    // Seconds since the start; remembers now as the lap time.
    double elapsedSeconds();
    // Prints "\nElapsed time: <seconds>\n" to standard output.
    void printElapsed();
    // Prints like printElapsed, then starts again from that reading.
    void printAndRestart();

private:
    std::chrono::system_clock::time_point _start;
    std::chrono::system_clock::time_point _lap {};
};

#endif
