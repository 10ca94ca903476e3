#ifndef VESK_COMMON_LOGTEXT_H
#define VESK_COMMON_LOGTEXT_H

#include <string>
#include <string_view>

// Outside text (user names, paths, bodies, peers' replies) for a log line.
class LogText {
public:
    // Control characters and DEL become "\n", "\r", "\t" or "\xHH" and a NUL
    // byte "\x00", so the text can neither end the line nor forge another.
    static std::string escape(std::string_view text);
};

#endif
