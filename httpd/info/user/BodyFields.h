#ifndef VESK_HTTPD_INFO_USER_BODYFIELDS_H
#define VESK_HTTPD_INFO_USER_BODYFIELDS_H

#include <map>
#include <string>
#include <vector>

// The named members of a JSON body read as texts: a missing or null member
// (or a body that is not a JSON object) gives an empty text, a member of
// another type its JSON text (a number or boolean as written).
std::map<std::string, std::string> readBodyFields(
    const std::string& body, const std::vector<std::string>& names);

#endif
