#ifndef VESK_CLI_VESKSUB_H
#define VESK_CLI_VESKSUB_H

#include <string>
#include <variant>
#include <vector>

class DbusManagerClient;

// The base of every sub-menu: the "? " loop, the help, the recall list of
// the menu's words and the helpers that read a line.
class VeskSub {
public:
    VeskSub(
        DbusManagerClient* client, std::vector<std::string> helpLines, std::vector<std::string> historyWords);
    virtual ~VeskSub() = default;

    virtual void clearOutput() { _output.clear(); }
    // Prints the help, then reads and handles lines until "back" or the end
    // of input; "exit" ends the program.
    virtual void run();

    void printHelp() const;
    // The help line of one command (the line whose first word it is), with
    // which a command refuses a number out of its range.
    void printHelpLine(const std::string& command) const;
    void loadHistory() const;
    void handleCommand(const std::string& line);

    // The parts of a line between single blanks: two blanks in a row give an
    // empty word, an empty line one empty word.
    static std::vector<std::string> splitWords(const std::string& line);
    // sscanf's reading of %d and %s, into ints and strings, without fixed
    // buffers: blanks in the format match any blanks, other characters
    // themselves. Returns how many fields were filled; the others keep
    // their values. -1 when a %d number does not fit an int (that field and
    // the later ones are not filled).
    using Field = std::variant<int*, std::string*>;
    static int scan(const std::string& line, const std::string& format, const std::vector<Field>& fields);
    // A decimal number, 0 when the text is none or does not fit an int.
    static int number(const std::string& text);
    // The text starts with a decimal number that does not fit an int.
    static bool outOfRange(const std::string& text);

protected:
    // The menu's own commands; "back", "exit", "helper" and "?" are handled
    // before.
    virtual void handle(const std::string& line) = 0;

    DbusManagerClient* _pClient;
    std::string _output;
    bool _stay = true;

private:
    std::vector<std::string> _helpLines;
    std::vector<std::string> _historyWords;
};

#endif
