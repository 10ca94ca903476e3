/*
 * Takes a wall-clock reading at construction and at each query; a restart reuses the printed
 * reading, so no time falls between laps.
 */
#include "common/Stopwatch.h"

#include <iostream>

Stopwatch::Stopwatch()
    : _start(std::chrono::system_clock::now())
{
}

double Stopwatch::elapsedSeconds()
{
    _lap = std::chrono::system_clock::now();
    return std::chrono::duration<double>(_lap - _start).count();
}

void Stopwatch::printElapsed()
{
    std::cout << "\nElapsed time: " << elapsedSeconds() << "\n";
}

void Stopwatch::printAndRestart()
{
    printElapsed();
    _start = _lap;
}
