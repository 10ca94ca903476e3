#ifndef VESK_TESTS_HTTPD_APIPATHTABLE_H
#define VESK_TESTS_HTTPD_APIPATHTABLE_H

#include "VeskHttpdFixture.h"

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

class ApiPathTest;

// One request to one API path against veskHttpd and the manager service:
// what is set up before, the exact reply, and what it must leave behind.
struct PathCase {
    std::string name; // unique; letters, digits and "_"
    std::string method; // "GET" or "POST"
    std::string path;
    std::string body;
    std::string reply; // the exact reply body
    std::function<void(ApiPathTest&)> arrange = nullptr;
    std::function<void(ApiPathTest&)> check = nullptr;
    int status = 200;
};

inline void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.method << " " << c.path << " (" << c.name << ")";
}

// The reply of a case whose reply holds the current time: the case's check
// compares it instead.
inline const std::string kReplyInCheck = "(compared by the check)";

// Every case of every file of the table.
std::vector<PathCase>& apiPathCases();

// A file's rows join the table at start-up:
//   static const ApiPathRows rows { { ... }, { ... } };
struct ApiPathRows {
    ApiPathRows(std::initializer_list<PathCase> rows);
};

class ApiPathTest : public VeskHttpdFixture, public ::testing::WithParamInterface<PathCase> {
public:
    using VeskHttpdFixture::bus;
    using VeskHttpdFixture::daemon;
    using VeskHttpdFixture::env;
    using VeskHttpdFixture::get;
    using VeskHttpdFixture::itemValue;
    using VeskHttpdFixture::login;
    using VeskHttpdFixture::post;
    using VeskHttpdFixture::raiseSignal;
    using VeskHttpdFixture::root;
    using VeskHttpdFixture::setItem;
    using VeskHttpdFixture::signalCount;

    // The reply of the case's request, once it ran.
    HttpReply reply;
};

#endif
