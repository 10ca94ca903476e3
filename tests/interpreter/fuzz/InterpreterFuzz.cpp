// libFuzzer target over a whole script run: syntax check, tokenizer, parser
// and evaluation with numeric and text builtins, some of which raise.
#include "interpreter/Interpreter.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Interpreter interpreter;
    interpreter.bindFunction("READ", NumericBuiltin([](double x) { return x * 2; }));
    interpreter.bindFunction(
        "FAIL", NumericBuiltin([](double) -> double { throw std::runtime_error("no ntp"); }));
    interpreter.bindFunction("TEXT", TextBuiltin([](const std::string& s) { return double(s.size()); }));
    interpreter.bindFunction("TFAIL", TextBuiltin([](const std::string&) -> double { throw 1; }));
    interpreter.setScript(std::string(reinterpret_cast<const char*>(data), size));
    try {
        double result = 0;
        interpreter.run(result);
    } catch (const ScriptError&) {
    }
    return 0;
}
