#pragma once

#include <string>

struct json_object;

// Member readers: copy a member's value into the out-variable when the field
// key equals the member name. The caller picks the reader by the JSON type.
int readJsonString(json_object* value, const std::string& key, const std::string& name, std::string& out);
int readJsonInt(json_object* value, const std::string& key, const std::string& name, int& out);
int readJsonDouble(json_object* value, const std::string& key, const std::string& name, double& out);
int readJsonBool(json_object* value, const std::string& key, const std::string& name, bool& out);

// The text of one member of a JSON object, or "" when it is missing, null,
// or the text is not an object.
std::string getJsonStringMember(const std::string& json, const std::string& name);
