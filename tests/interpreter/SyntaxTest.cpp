/*
 * Tests the stages that turn script text into a tree: the syntax check, the Tokenizer, the Parser,
 * and the Interpreter's loading of text and files. The syntax check is tested through runScript
 * because its messages go to standard output. The tokenizer and parser tests call those classes
 * directly, so they can also pass text that the check would reject. Trees are compared as the
 * short strings that shape builds.
 */
#include "ScriptTestSupport.h"

#include "interpreter/Node.h"
#include "interpreter/Parser.h"
#include "interpreter/Tokenizer.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(SyntaxCheck, MessagesOnStandardOutput)
{
    // Positions count from 0, and an open parenthesis is listed only if it is never closed: in "(a
    // (b) (c" the one at 3 is closed, which leaves 0 and 7.
    struct Case {
        const char* script;
        const char* output;
    } cases[] = {
        { "())", "Unbalanced parenthesis at position 2.\n" },
        { "((", "Unterminated parenthesis at position 0, 1, \n" },
        { "(a (b) (c", "Unterminated parenthesis at position 0, 7, \n" },
        { "(a \")", "Error. Unbalanced quotes.\n" },
        // Parentheses count inside strings too.
        { "(x \"(\")", "Unterminated parenthesis at position 0, \n" },
        // Both checks report; the parentheses come first.
        { ")\"", "Unbalanced parenthesis at position 0.\nError. Unbalanced quotes.\n" },
    };
    for (const Case& c : cases) {
        Outcome outcome = runScript(c.script);
        EXPECT_EQ(outcome.code, -1) << c.script;
        EXPECT_EQ(outcome.output, c.output) << c.script;
    }
}

TEST(SyntaxCheck, FailedCheckRunsNothing)
{
    // The counter is shared with the other tests, so it must start from zero here.
    builtinCalls = 0;
    // The first list takes positions 0 to 10 and the second 11 to 16, so the extra parenthesis is
    // at 17. The balanced part before it must not run either.
    Outcome outcome = runScript("(extern SQ)(SQ 2))");
    EXPECT_EQ(outcome.code, -1);
    EXPECT_EQ(outcome.output, "Unbalanced parenthesis at position 17.\n");
    EXPECT_EQ(builtinCalls, 0);
}

TEST(Tokenizer, Tokens)
{
    // A word becomes a token only when something ends it: "5" alone gives nothing, "5 " gives one
    // token. A carriage return does not separate words, so with "\r\n" it turns into a token of
    // its own. Quotes are tokens too, and the text between them stays whole, even when empty.
    struct Case {
        std::string script;
        std::vector<std::string> tokens;
    } cases[] = {
        { "(+ 1 2)", { "(", "+", "1", "2", ")" } },
        { "(a\"b c\")", { "(", "a", "\"", "b c", "\"", ")" } },
        { "(\"\")", { "(", "\"", "", "\"", ")" } },
        { "(x \"()\")", { "(", "x", "\"", "()", "\"", ")" } },
        { "(x)\r\n", { "(", "x", ")", "\r" } },
        { "(\t+\n1  2)", { "(", "+", "1", "2", ")" } },
        { "5", {} },
        { "5 ", { "5" } },
        { "(a\"x\"b)", { "(", "a", "\"", "x", "\"", "b", ")" } },
    };
    for (const Case& c : cases) {
        Tokenizer tokenizer;
        // The old entry shows that tokenize replaces the contents of the vector instead of
        // appending to them.
        std::vector<std::string_view> tokens { "stale" };
        EXPECT_EQ(tokenizer.tokenize(c.script, tokens), 0);
        EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), c.tokens) << c.script;
    }
}

TEST(Parser, Classify)
{
    // Classification goes by the form of the word: one optional sign, then digits and dots, counts
    // as a number, so "." and "1.2.3" pass. A second sign or a letter, as in "+-5" or "1e5", makes
    // it a symbol.
    struct Case {
        const char* word;
        int type;
    } cases[] = {
        { "+", Node::Operator },
        { "-", Node::Operator },
        { "<=", Node::Operator },
        { "||", Node::Operator },
        { "5", Node::Number },
        { "+5", Node::Number },
        { "-0.5", Node::Number },
        { ".", Node::Number },
        { "5.", Node::Number },
        { "1.2.3", Node::Number },
        { "if", Node::Conditional },
        { "define", Node::VariableDef },
        { "lambda", Node::LambdaDef },
        { "extern", Node::Extern },
        { "", Node::List },
        { "x1", Node::Symbol },
        { "+-5", Node::Symbol },
        { "1e5", Node::Symbol },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parser::classify(c.word), c.type) << c.word;
}

std::unique_ptr<Node> parse(const std::string& script)
{
    // The tokens are views into the script text, so the text must outlive this call. Use a
    // returned tree before the next call: when the vector grows, short strings move and views into
    // them no longer hold.
    static std::vector<std::string> keep;
    keep.push_back(script);
    Tokenizer tokenizer;
    std::vector<std::string_view> tokens;
    tokenizer.tokenize(keep.back(), tokens);
    auto root = std::make_unique<Node>();
    Parser parser;
    parser.setTokens(tokens);
    parser.parse(root.get());
    return root;
}

// A compact picture of a tree: type:text and the children in brackets.
std::string shape(const Node* node)
{
    // For "(+ 1 2)" this gives "7:[1:+[2:1 2:2]]": a root of type 7 without text, below it the
    // operator, and the two numbers as the operator's children.
    std::string out = std::to_string(node->type) + ":" + std::string(node->text);
    if (!node->children.empty()) {
        out += "[";
        for (std::size_t i = 0; i < node->children.size(); ++i)
            out += (i ? " " : "") + shape(node->children[i]);
        out += "]";
    }
    return out;
}

TEST(Parser, Trees)
{
    // The head word becomes the parent of the other items. A text in front does not become the
    // head: in ("s" f) the symbol f takes the text as its child. The pictures contain the numeric
    // node types, so renumbering those changes every expected string.
    struct Case {
        const char* script;
        const char* shape;
    } cases[] = {
        { "(+ 1 2)", "7:[1:+[2:1 2:2]]" },
        { "(define x 5)", "7:[6:define[4:x 2:5]]" },
        { "((a) b)", "7:[7:[4:a 4:b]]" },
        { "(\"s\" f)", "7:[4:f[9:s]]" },
        { "(\"\")", "7:[0:[9:]]" },
        { "(a)(b 1)", "7:[4:a 4:b[2:1]]" },
        { "()", "7:[0:]" },
        { "5 ", "2:5" },
        // The ")" left over at the root changes nothing.
        { "(\"(\" ))", "7:[0:[9:(]]" },
        { "(\"(\" )) (x)", "7:[0:[9:(] 4:x]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(parse(c.script).get()), c.shape) << c.script;
}

TEST(Interpreter, ScriptText)
{
    Interpreter interpreter;
    EXPECT_EQ(interpreter.setScript(""), -1);
    EXPECT_EQ(interpreter.setScript("(+ 1 2)"), 0);
    // A refused empty text leaves the earlier script in place, so the run below still gives 3.
    EXPECT_EQ(interpreter.setScript(""), -1);
    double result = 0;
    EXPECT_EQ(interpreter.run(result), 0);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(interpreter.tokens().size(), 5u);

    EXPECT_EQ(interpreter.loadScriptFile("/nonexistent/script"), -1);
    // mkstemp writes the chosen name over the X characters, so this must be a writable array. The
    // new file is empty, which makes it the first case to be refused.
    char path[] = "/tmp/scriptXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(interpreter.loadScriptFile(path), -1);
    FILE* file = fopen(path, "w");
    fputs("(* 6 7)", file);
    // Closing flushes the buffered text; without it the load below could still find an empty file.
    fclose(file);
    EXPECT_EQ(interpreter.loadScriptFile(path), 0);
    EXPECT_EQ(interpreter.run(result), 0);
    EXPECT_EQ(result, 42);
    unlink(path);
}

} // namespace
