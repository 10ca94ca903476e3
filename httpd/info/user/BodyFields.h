#ifndef VESK_HTTPD_INFO_USER_BODYFIELDS_H
#define VESK_HTTPD_INFO_USER_BODYFIELDS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

// The named members of a JSON body read as texts: a missing or null member
// (or a body that is not a JSON object) gives an empty text, a member of
// another type its JSON text (a number or boolean as written).
std::map<std::string, std::string> readBodyFields(
    const std::string& body, const std::vector<std::string>& names);

// The JSON type a body member must have when it is present.
enum class BodyType { Text, Bool };

// True when the body is a JSON object and each named member that it holds
// has the given type (a missing member is allowed).
bool bodyMembersHaveTypes(
    const std::string& body, const std::vector<std::pair<std::string, BodyType>>& members);

// True when the central service takes the text as an item key or value:
// valid UTF-8 of at most its item length.
bool fitsCentralItem(const std::string& text);
// The same for a text of the central service.
bool fitsCentralText(const std::string& text);

// True when the body is a JSON object whose named members are all present
// as texts (a null member counts as an empty text).
bool hasTextMembers(const std::string& body, const std::vector<std::string>& names);

#endif
