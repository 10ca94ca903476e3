/*
 * Runs short scripts through the evaluator and compares the value or error message they end with
 * against tables of expected results. A table row goes through one shared checker, which calls
 * runScript and then looks at the part of the outcome that the row's kind selects. The tables
 * cover operators, then definitions, conditionals and lambdas, then builtins brought in with
 * extern. Two further tests stand outside the tables: one for the copy of an error on standard
 * error, one for the string helpers splitString and replaceAll.
 */
#include "ScriptTestSupport.h"

#include "interpreter/Environment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

enum Expect { Num, Txt, Nothing, Err };

// Rows are filled by position, so a row that needs text must give a number first, as in { "(.)",
// Err, 0, "..." }. The defaults let Num rows stop after the number and Nothing rows after the
// kind.
struct Case {
    const char* script;
    Expect expect;
    double number = 0;
    // The expected text for Txt, but the exact error message for Err.
    const char* text = "";
};

// A failed ASSERT returns from this function only, so the calling loop still goes on to the
// remaining rows.
void check(const Case& c)
{
    Outcome outcome = runScript(c.script);
    SCOPED_TRACE(c.script);
    // Holds for Err rows too: a script error is reported in outcome.error and leaves the code at
    // 0.
    ASSERT_EQ(outcome.code, 0) << outcome.output;
    switch (c.expect) {
    case Num:
        ASSERT_EQ(outcome.error, "");
        ASSERT_EQ(outcome.value.kind, Value::Number);
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place, which would let the largest
        // finite double pass for infinity, so infinities are compared exactly.
        if (std::isinf(c.number)) {
            EXPECT_EQ(outcome.value.number, c.number);
        } else {
            EXPECT_DOUBLE_EQ(outcome.value.number, c.number);
        }
        break;
    case Txt:
        ASSERT_EQ(outcome.error, "");
        ASSERT_EQ(outcome.value.kind, Value::Text);
        EXPECT_EQ(outcome.value.text(), c.text);
        break;
    case Nothing:
        ASSERT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.value.kind, Value::None);
        break;
    case Err:
        // Only the message is compared; whatever value a failed script leaves is not looked at.
        EXPECT_EQ(outcome.error, c.text);
        break;
    }
}

const double inf = std::numeric_limits<double>::infinity();

// Malformed-looking numbers are read as far as they make sense: "5." counts as 5 and "1.2.3" as
// 1.2, giving 6.2, while a lone "." is an error. A define yields no value, which makes it the
// operand for the mixed cases. On the left it is an error for + and /, but passes through as
// nothing for < and &&. Logic still checks operands after the result is settled, so (|| 1 0 "a")
// fails although 1 is already true.
TEST(Evaluator, Operators)
{
    const Case cases[] = {
        { "(+ 1 2)", Num, 3 },
        { "(- 5 7)", Num, -2 },
        { "(* 2.5 4)", Num, 10 },
        { "(/ 1 4)", Num, 0.25 },
        { "(/ 1 0)", Num, inf },
        { "(+ \"ab\" \"cd\")", Txt, 0, "abcd" },
        { "(+ +5 -0.5)", Num, 4.5 },
        { "(+ 5. 1.2.3)", Num, 6.2 },
        // Closeness is 0.001 for ==, !=, <= and >=; < and > are exact.
        { "(== 0.1 0.1005)", Num, 1 },
        { "(== 0.1 0.102)", Num, 0 },
        { "(!= 1 1.0005)", Num, 0 },
        { "(!= 1 1.01)", Num, 1 },
        { "(< 1 1.0005)", Num, 1 },
        { "(<= 1.0005 1)", Num, 1 },
        { "(>= 1 1.0005)", Num, 1 },
        { "(> 1 1.0005)", Num, 0 },
        { "(<= 2 1)", Num, 0 },
        // Logic compares with exactly 0 and folds from the left.
        { "(&& 1 0.0001)", Num, 1 },
        { "(&& 1 0)", Num, 0 },
        { "(|| 0 0)", Num, 0 },
        { "(|| 0 0 2)", Num, 1 },
        { "(&& 1 1 0)", Num, 0 },
        { "(&& 2 3 4)", Num, 1 },
        // Operand counts.
        { "(+ 1 2 3)", Err, 0, "Error. Addition takes 2 operands." },
        { "(- 1)", Err, 0, "Error. Substraction takes 2 operands." },
        { "(* 1 2 3)", Err, 0, "Error. Multiplication takes 2 operands." },
        { "(/ 1 2 3)", Err, 0, "Error. Division takes 2 operands:/" },
        { "(< 1)", Err, 0, "Error. Comparison takes 2 operands:<" },
        { "(== 1 2 3)", Err, 0, "Error. Comparison takes 2 operands:==" },
        { "(&& 1)", Err, 0, "Error. Comparison takes at least 2 operands:&&" },
        { "(||)", Err, 0, "Error. Comparison takes at least 2 operands:||" },
        // Mixes of kinds: nothing on the right passes through, the rest is an error.
        { "(+ 1 (define q 1))", Nothing },
        { "(+ \"a\" (define q 1))", Nothing },
        { "(- 1 (define q 1))", Nothing },
        { "(< (define q 1) 1)", Nothing },
        { "(&& (define q 1) \"a\")", Nothing },
        { "(&& 1 (define q 1) 1)", Nothing },
        { "(+ (define q 1) 1)", Err, 0, "Error. Invalid operands for:+" },
        { "(/ (define q 1) 1)", Err, 0, "Error. Invalid operands for:/" },
        { "(+ 1 \"a\")", Err, 0, "Error. Invalid operands for:+" },
        { "(+ \"a\" 1)", Err, 0, "Error. Invalid operands for:+" },
        { "(- \"a\" \"b\")", Err, 0, "Error. Invalid operands for:-" },
        { "(- \"a\" (define q 1))", Err, 0, "Error. Invalid operands for:-" },
        { "(< \"a\" \"b\")", Err, 0, "Error. Invalid operands for:<" },
        { "(== 1 \"1\")", Err, 0, "Error. Invalid operands for:==" },
        { "(|| 1 0 \"a\")", Err, 0, "Error. Invalid operands for:||" },
        // Numbers.
        { "(.)", Err, 0, "Error. Invalid number:." },
        { "(+ -. 1)", Err, 0, "Error. Invalid number:-." },
        { "5 ", Num, 5 },
        { "(\"just text\")", Txt, 0, "just text" },
        { "()", Nothing },
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Evaluator, DefinitionsConditionalsAndLambdas)
{
    const Case cases[] = {
        { "(define x 5)(+ x 1)", Num, 6 },
        { "(define x 1)(define x (+ x 1))(* x 10)", Num, 20 },
        { "(+ x 1)(define x 5)", Err, 0, "Undefined symbol x" },
        { "((define x 2))(+ x 1)", Err, 0, "Undefined symbol x" },
        { "(define x 2)((+ x 1))", Num, 3 },
        { "(define v 3)(v 1 2)", Num, 3 },
        { "(define x 1 2)", Err, 0, "Error. Variable def only takes 2 arguments.define" },
        { "(define x)", Err, 0, "Error. Variable def only takes 2 arguments.define" },
        { "(foo)", Err, 0, "Undefined symbol foo" },
        // Conditionals.
        { "(if 1 2 3)", Num, 2 },
        { "(if 0 2 3)", Num, 3 },
        { "(if 0.0005 2 3)", Num, 3 },
        { "(if 0 2)", Nothing },
        { "(if (define c 0) 2 3)", Num, 2 },
        { "(if 0 (undefined) 4)", Num, 4 },
        { "(if 1 2 3 4)", Err, 0, "Error. Conditional takes 2-3 arguments." },
        { "(if 1)", Err, 0, "Error. Conditional takes 2-3 arguments." },
        { "(if \"a\" 1 2)", Err, 0, "Error. Conditional on a text." },
        // Lambdas with one and with no argument.
        { "(lambda f x (+ x 1))(f 4)", Num, 5 },
        { "(lambda f x (+ x 1))(f 4 5)", Err, 0, "Lambdas only takes 0-1 argument: f" },
        { "(lambda g () (* 2 3))(g)", Num, 6 },
        { "(lambda f s (+ s \"!\"))(f \"hi\")", Txt, 0, "hi!" },
        { "(lambda fact n (if (< n 2) 1 (* n (fact (- n 1)))))(fact 5)", Num, 120 },
        { "(lambda twice x (* x 2))(lambda quad x (twice (twice x)))(quad 3)", Num, 12 },
        // A body of one word is not substituted; it is looked up where the call is.
        { "(lambda f x x)(f 3)", Err, 0, "Undefined symbol x" },
        { "(define x 7)(lambda f x x)(f 3)", Num, 7 },
        // Dynamic scope: the body sees the names bound where it is called.
        { "(lambda f () (+ y 1))(define y 5)(f)", Num, 6 },
        { "(lambda f () (+ y 1))((define y 10)(f))", Num, 11 },
        { "(lambda f () (+ y 1))((define y 10))(f)", Err, 0, "Undefined symbol y" },
        // A definition in the body stays in that call.
        { "(lambda f x ((define z x) (+ z 1)))(f 1)(+ z 0)", Err, 0, "Undefined symbol z" },
        { "(lambda f x)", Err, 0, "Error. Syntax error in lambda definition: f" },
        { "(lambda)", Err, 0, "Error. Syntax error in lambda definition: " },
    };
    for (const Case& c : cases)
        check(c);
}

// A builtin is visible only after extern, and only in the scope that named it or scopes inside
// that one. Surplus arguments are ignored, so (SQ 3 4) is still 9. Failure is an ordinary number,
// scriptErrorValue, with outcome.error left empty, whereas an argument without a value makes the
// call yield nothing. The if check on that number is approximate: a condition 0.0005 above it is
// still returned unchanged instead of choosing 1 or 2.
TEST(Evaluator, Builtins)
{
    const Case cases[] = {
        { "(extern SQ)(SQ 3)", Num, 9 },
        { "(extern ECHO)(ECHO)", Num, 100 },
        { "(extern SQ)((SQ 2))", Num, 4 },
        { "(extern SQ)(SQ 3 4)", Num, 9 },
        { "(extern LEN)(LEN \"abc\")", Num, 3 },
        { "(SQ 3)", Err, 0, "Undefined symbol SQ" },
        { "((extern SQ))(SQ 3)", Err, 0, "Undefined symbol SQ" },
        { "(extern)", Err, 0, "Error. Extern takes one injected symbol." },
        { "(extern SQ LEN)", Err, 0, "Error. Extern takes one injected symbol." },
        // A builtin that fails, or is called with the other kind of argument,
        // yields the error value.
        { "(extern LEN)(LEN 1)", Num, scriptErrorValue },
        { "(extern SQ)(SQ \"a\")", Num, scriptErrorValue },
        { "(extern NOPE)(NOPE)", Num, scriptErrorValue },
        { "(extern THROWS)(THROWS 1)", Num, scriptErrorValue },
        { "(extern THROWS_INT)(THROWS_INT)", Num, scriptErrorValue },
        { "(extern TTHROWS)(TTHROWS \"x\")", Num, scriptErrorValue },
        { "(extern SQ)(SQ (define z 1))", Nothing },
        // "if" passes the error value through without taking a branch;
        // arithmetic carries on with it.
        { "(extern THROWS)(if (THROWS) (undefined) (undefined))", Num, scriptErrorValue },
        { "(extern THROWS)(if (+ (THROWS) 0.0005) 1 2)", Num, scriptErrorValue + 0.0005 },
        { "(extern THROWS)(+ (THROWS) 1)", Num, scriptErrorValue + 1 },
        { "(extern SQ)(lambda f x (SQ x))(f 5)", Num, 25 },
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Evaluator, ErrorsAlsoGoToStandardError)
{
    // Capturing has to start before the script runs, or the message would be missed.
    testing::internal::CaptureStderr();
    Outcome outcome = runScript("(+ 1 2 3)");
    // The stream copy ends with a newline; the message kept in the outcome does not.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error. Addition takes 2 operands.\n");
    EXPECT_EQ(outcome.error, "Error. Addition takes 2 operands.");
}

TEST(Evaluator, TextUtilities)
{
    // Starts non-empty to show that splitString replaces earlier contents instead of appending to
    // them.
    std::vector<std::string> pieces { "old" };
    splitString("a,b,,c", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string> { "a", "b", "", "c" }));
    // Without a separator in the input, the whole string comes back as one piece.
    splitString("abc", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string> { "abc" }));

    std::string text = "aXbXc";
    // The result is 1 although two places change, so it is not a count of replacements. The search
    // must also resume after the inserted text, since "XX" contains the pattern again and would
    // otherwise be matched without end.
    EXPECT_EQ(replaceAll(text, "X", "XX"), 1);
    EXPECT_EQ(text, "aXXbXXc");
    // An empty pattern and a replacement equal to the pattern both return 0 and leave the text as
    // it was, even though "X" does occur in it.
    EXPECT_EQ(replaceAll(text, "", "Y"), 0);
    EXPECT_EQ(replaceAll(text, "X", "X"), 0);
    EXPECT_EQ(text, "aXXbXXc");
}

} // namespace
