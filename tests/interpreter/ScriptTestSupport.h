#pragma once

#include "interpreter/Interpreter.h"

#include <string>

// What one run of a script produced.
struct Outcome {
    int code = 0;
    Value value;
    std::string error;
    std::string output;
};

// Runs a script with the test builtins bound: SQ (x*x), ECHO (x+100),
// LEN (length of a text), THROWS and THROWS_INT (numeric, raise), and
// TTHROWS (text, raises). Counts calls of every builtin in builtinCalls.
Outcome runScript(const std::string& script);
extern int builtinCalls;
