/*
 * Drives a sub-menu: readline delivers a line, handleCommand deals with the words common to the
 * menus and passes the rest to the derived class's handle, until back clears _stay or the input
 * ends. The static helpers below turn the line's text into words and numbers for those handle
 * methods.
 */
#include "cli/VeskSub.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

VeskSub::VeskSub(
    DbusManagerClient* client, std::vector<std::string> helpLines, std::vector<std::string> historyWords)
    : _pClient(client)
    , _helpLines(std::move(helpLines))
    , _historyWords(std::move(historyWords))
{
    loadHistory();
}

void VeskSub::printHelp() const
{
    std::printf("\n%s\n", "helper");
    for (const auto& line : _helpLines)
        std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void VeskSub::printHelpLine(const std::string& command) const
{
    for (const auto& line : _helpLines) {
        // The first word ends at a blank or the line end, so "signalInt <Signal Number>" is found
        // by signalInt.
        if (line.substr(0, line.find_first_of(" \n")) == command) {
            std::fputs(line.c_str(), stdout);
            return;
        }
    }
}

void VeskSub::loadHistory() const
{
    // Readline keeps one history for the whole program, so the words of the menu used before must
    // go first.
    clear_history();
    for (const auto& word : _historyWords)
        add_history(word.c_str());
}

void VeskSub::run()
{
    printHelp();
    // Nothing in this class sets _stay again after back, so a menu object serves one visit.
    while (_stay) {
        char* line = readline("? ");
        if (!line)
            return;
        handleCommand(line);
        // readline allocates with malloc, and handleCommand got its own string copy, so the line
        // is released here.
        std::free(line);
    }
}

void VeskSub::handleCommand(const std::string& line)
{
    // Emptied before the command runs, or a menu that prints _output would repeat the previous
    // answer.
    clearOutput();
    if (line == "back") {
        _stay = false;
    } else if (line == "exit") {
        std::exit(0);
    } else if (line == "helper" || line == "?") {
        printHelp();
    } else {
        handle(line);
    }
    std::fflush(stdout);
}

std::vector<std::string> VeskSub::splitWords(const std::string& line)
{
    // Starting with one word means words[0] exists even for an empty line; callers index it
    // unchecked.
    std::vector<std::string> words(1);
    for (char c : line) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

int VeskSub::scan(const std::string& line, const std::string& format, const std::vector<Field>& fields)
{
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t at = 0;
    size_t next = 0;
    int filled = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        char c = format[f];
        if (isBlank(c)) {
            while (at < line.size() && isBlank(line[at]))
                ++at;
        } else if (c == '%' && f + 1 < format.size() && next < fields.size()) {
            char kind = format[++f];
            while (at < line.size() && isBlank(line[at]))
                ++at;
            size_t start = at;
            if (kind == 'd') {
                if (at < line.size() && (line[at] == '-' || line[at] == '+'))
                    ++at;
                // Marks the place behind the sign, so a lone "-" counts as no number.
                size_t digits = at;
                while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
                    ++at;
                if (at == digits)
                    return filled;
                // strtoll never resets errno, so an old ERANGE would make a good number look too
                // big.
                errno = 0;
                long long value = std::strtoll(line.substr(start, at - start).c_str(), nullptr, 10);
                if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
                    return -1;
                *std::get<int*>(fields[next++]) = static_cast<int>(value);
            } else {
                while (at < line.size() && !isBlank(line[at]))
                    ++at;
                if (at == start)
                    return filled;
                *std::get<std::string*>(fields[next++]) = line.substr(start, at - start);
            }
            ++filled;
        } else {
            if (at >= line.size() || line[at] != c)
                return filled;
            ++at;
        }
    }
    return filled;
}

int VeskSub::number(const std::string& text)
{
    int value = 0;
    scan(text, "%d", { &value });
    return value;
}

bool VeskSub::outOfRange(const std::string& text)
{
    int value = 0;
    // Text without a number gives 0 fields, not -1, and so is not out of range.
    return scan(text, "%d", { &value }) < 0;
}
