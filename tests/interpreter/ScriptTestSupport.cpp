/*
 * Runs one script in a fresh Interpreter with a fixed set of builtins and gathers its result,
 * printed text and ScriptError message in an Outcome. The builtins count their calls in
 * builtinCalls, which is shared by the whole test program and not reset here, so a test that
 * checks it must set it to zero first.
 */
#include "ScriptTestSupport.h"

#include "interpreter/Node.h"

#include <gtest/gtest.h>
#include <stdexcept>

int builtinCalls = 0;

Outcome runScript(const std::string& script)
{
    Interpreter interpreter;
    interpreter.bindFunction("SQ", NumericBuiltin([](double x) { return ++builtinCalls, x * x; }));
    interpreter.bindFunction("ECHO", NumericBuiltin([](double x) { return ++builtinCalls, x + 100; }));
    interpreter.bindFunction("LEN", TextBuiltin([](const std::string& s) {
        ++builtinCalls;
        return double(s.size());
    }));
    interpreter.bindFunction("THROWS", NumericBuiltin([](double) -> double {
        ++builtinCalls;
        throw std::runtime_error("no ntp");
    }));
    interpreter.bindFunction("THROWS_INT", NumericBuiltin([](double) -> double {
        ++builtinCalls;
        // An int is not derived from std::exception, so this reaches handlers that catching
        // std::exception would miss.
        throw 42;
    }));
    interpreter.bindFunction("TTHROWS", TextBuiltin([](const std::string&) -> double {
        ++builtinCalls;
        throw std::runtime_error("Sensor not available");
    }));
    Outcome outcome;
    // Capture starts before setScript and ends after the catch block, so messages printed before a
    // ScriptError are kept as well.
    testing::internal::CaptureStdout();
    try {
        interpreter.setScript(script);
        double result = 0;
        outcome.code = interpreter.run(result);
        if (outcome.code == 0) {
            // The tree belongs to the local interpreter, so its value is taken out before the
            // function returns.
            outcome.value = interpreter.root()->value;
            if (outcome.value.kind == Value::Number) {
                EXPECT_EQ(result, outcome.value.number);
            }
        }
    } catch (const ScriptError& e) {
        outcome.error = e.what();
    }
    outcome.output = testing::internal::GetCapturedStdout();
    return outcome;
}
