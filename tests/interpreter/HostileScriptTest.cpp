/*
 * Feeds oversized, endlessly recursive and malformed scripts to runScript and checks that each one
 * ends in a defined result instead of a crash. A script that fails while it is evaluated yields
 * the ScriptError text in error, while one that fails the syntax check yields code -1 and a
 * message in the captured output. The last test covers the other side: a script of about 900 kB
 * still runs and gives the right number.
 */
#include "ScriptTestSupport.h"

#include "interpreter/Node.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(HostileScripts, EndWithAClearError)
{
    struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        { repeat("(", 100000) + "(+ 1 2)" + repeat(")", 100000), "Error. Script nested too deeply." },
        { repeat("(+ 1 ", 100000) + "1" + repeat(")", 100000), "Error. Script nested too deeply." },
        { std::string(10u << 20, ' ') + "(+ 1 2)", "Error. Script too large." },
        { "(lambda f x (f x))(f 1)", "Error. Script nested too deeply." },
        // Each pass doubles the text.
        { "(lambda f s (f (+ s s)))(f \"ab\")", "Error. Text too long." },
        // Exponential work within the depth bound.
        { "(lambda f n (if (> n 0) ((f (- n 1)) (f (- n 1))) 0))(f 60)", "Error. Script runs too long." },
        // Every level of the recursion copies a wide body.
        { "(lambda f x (" + repeat("(+ 1 1)", 2000) + "(f x)))(f 1)", "Error. Script too large." },
        // A lambda whose body is a lambda: the inner name outlives the body.
        { "(lambda mk x (lambda h y (+ x y)))(mk 1)(h 2)", "Error. Lambda no longer defined: h" },
        { "(lambda mk () (lambda h y y))(mk)(h)", "Error. Lambda no longer defined: h" },
        { "(lambda mk x (lambda h y (+ x y)))((mk 1)(h 2))", "Error. Lambda no longer defined: h" },
        { "(lambda f)", "Error. Syntax error in lambda definition: f" },
        { "(lambda)", "Error. Syntax error in lambda definition: " },
        { "(+ \xff\xfe 1)", "Undefined symbol \xff\xfe" },
        { "(+ 1.. -.)", "Error. Invalid number:-." },
    };
    for (const Case& c : cases) {
        Outcome outcome = runScript(c.script);
        // An exception leaves run before its return value is assigned, so code keeps its initial 0
        // and only the error text tells the failure.
        EXPECT_EQ(outcome.code, 0) << c.script.substr(0, 60);
        EXPECT_EQ(outcome.error, c.error) << c.script.substr(0, 60);
        // runScript has destroyed its Interpreter by now, so a count of 10 or more means that
        // nodes outlived it.
        EXPECT_LT(Node::liveCount(), 10u) << "the tree is freed";
    }
}

// Deep recursion on a thread with a small stack ends with the script error,
// not with a stack overflow.
TEST(HostileScripts, DeepRecursionOnASmallStack)
{
    // pthread_create needs a plain function, which a static member of a local struct provides. It
    // writes through the pointer into the test's own Outcome, which stays alive because the test
    // joins the thread before it returns.
    struct Run {
        static void* body(void* out)
        {
            *static_cast<Outcome*>(out)
                = runScript("(lambda f x (if (> x 0) (+ 1 (f (- x 1))) 0))(f 100000)");
            return nullptr;
        }
    };
    Outcome outcome;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The stack size has to be in the attributes before pthread_create; std::thread has no way to
    // set it.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Run::body, &outcome), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(outcome.error, "Error. Script nested too deeply.");
}

TEST(HostileScripts, FailTheCheckWithoutRunning)
{
    Outcome unbalanced = runScript(repeat("(", 100000));
    EXPECT_EQ(unbalanced.code, -1);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test
    // that does not search the long output.
    EXPECT_EQ(unbalanced.output.rfind("Unterminated parenthesis at position 0, 1, 2, ", 0), 0u);
    // Each position prints as its digits plus a comma and a space, so the length follows from the
    // number of digits: 10 positions of one digit, 90 of two, up to 90000 of five (10000 to
    // 99999).
    EXPECT_EQ(unbalanced.output.size(),
        std::string("Unterminated parenthesis at position \n").size() + repeat("0, ", 10).size()
            + repeat("00, ", 90).size() + repeat("000, ", 900).size() + repeat("0000, ", 9000).size()
            + repeat("00000, ", 90000).size());
    EXPECT_EQ(runScript("(a \"b)\xff").output, "Error. Unbalanced quotes.\n");
}

TEST(HostileScripts, LargeScriptWithinTheBoundRuns)
{
    std::string script;
    // Each line is about 30 bytes long, so the loop makes more than 20000 definitions and v1000,
    // read below, is among them.
    for (int i = 0; script.size() < 900000; ++i)
        script += "(define v" + std::to_string(i) + " (+ 1 (* 2 " + std::to_string(i) + ")))\n";
    script += "(+ v1000 0)\n";
    Outcome outcome = runScript(script);
    EXPECT_EQ(outcome.error, "");
    // v1000 was defined as 1 + 2 * 1000.
    EXPECT_EQ(outcome.value.number, 2001);
    // Text bytes must come through unchanged, whether they form valid UTF-8 (the first two) or not
    // (the last).
    EXPECT_EQ(runScript("(\"\xc3\xa9\xff\")").value.text(), "\xc3\xa9\xff");
}

} // namespace
