/*
 * Reads and checks JSON request bodies with json-c. readBodyFields is the lenient reader, which
 * turns whatever it finds into texts. The two member checks are strict: they go through parseBody,
 * which accepts nothing but white space after the value. The two fits functions look at a single
 * text and test it against the central service's limits. Each function that parses a body also
 * releases the parsed tree before returning.
 */
#include "httpd/info/user/BodyFields.h"

#include "common/Logger.h"
#include "platform/hubbus/ManagerLimits.h"

#include <glib.h>
#include <json-c/json.h>

std::map<std::string, std::string> readBodyFields(
    const std::string& body, const std::vector<std::string>& names)
{
    std::map<std::string, std::string> fields;
    json_tokener* tokener = json_tokener_new();
    json_object* object = tokener == nullptr
        ? nullptr
        : json_tokener_parse_ex(tokener, body.c_str(), static_cast<int>(body.size()));
    // A syntax error or a body that ends too early leaves no object, and each name then gets an
    // empty text. Text after a complete value is not looked at here, unlike in parseBody.
    if (tokener != nullptr && json_tokener_get_error(tokener) != json_tokener_success) {
        json_object_put(object);
        object = nullptr;
    }
    json_tokener_free(tokener);
    for (const std::string& name : names) {
        // Creates the entry before any check, so each requested name is in the map even when its
        // member is missing.
        std::string& value = fields[name];
        json_object* member = nullptr;
        // json-c represents JSON null as a null pointer, so the type test also covers a failed
        // parse, and the last test covers a null member.
        if (!json_object_is_type(object, json_type_object)
            || !json_object_object_get_ex(object, name.c_str(), &member) || member == nullptr) {
            VESK_LOG_INFO("[%s] field is NULL\n", name.c_str());
            continue;
        }
        // The text belongs to the member, so it must be copied into the map before the tree is
        // released below.
        const char* text = json_object_get_string(member);
        if (text == nullptr || *text == '\0') {
            VESK_LOG_INFO("[%s] field is empty\n", name.c_str());
            continue;
        }
        value = text;
    }
    json_object_put(object);
    return fields;
}

namespace {

// The parsed body, or null when it is not one complete JSON value (only
// white space may follow it).
json_object* parseBody(const std::string& body)
{
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr)
        return nullptr;
    json_object* object = json_tokener_parse_ex(tokener, body.c_str(), static_cast<int>(body.size()));
    // For example, {"a":1} followed by a newline is complete, while {"a":1}x is refused although
    // its first value parsed well.
    bool complete = json_tokener_get_error(tokener) == json_tokener_success
        && body.find_first_not_of(" \t\r\n", json_tokener_get_parse_end(tokener)) == std::string::npos;
    if (!complete) {
        json_object_put(object);
        object = nullptr;
    }
    json_tokener_free(tokener);
    return object;
}

} // namespace

bool bodyMembersHaveTypes(
    const std::string& body, const std::vector<std::pair<std::string, BodyType>>& members)
{
    json_object* object = parseBody(body);
    // A refused body is a null pointer, which is not of object type, so the loop is skipped and
    // the result is false.
    bool matches = json_object_is_type(object, json_type_object);
    for (size_t i = 0; matches && i < members.size(); ++i) {
        json_object* member = nullptr;
        // A missing member is skipped, but a null one is found and then fails the type test: with
        // "name" wanted as text, {} passes and {"name":null} does not.
        if (!json_object_object_get_ex(object, members[i].first.c_str(), &member))
            continue;
        json_type wanted = members[i].second == BodyType::Text ? json_type_string : json_type_boolean;
        matches = json_object_is_type(member, wanted);
    }
    json_object_put(object);
    return matches;
}

// The limit counts bytes, not characters, so a character of three bytes uses up three. The cheap
// length test comes first and spares long texts the scan. Because the length is passed explicitly,
// a text with a zero byte inside is refused too.
bool fitsCentralItem(const std::string& text)
{
    return text.size() <= ManagerLimits::maxItemLength
        && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Differs from fitsCentralItem only in the limit, so choose by how the value is stored:
// UserHandler uses this one for the password and the other for the rest.
bool fitsCentralText(const std::string& text)
{
    return text.size() <= ManagerLimits::maxTextLength
        && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool hasTextMembers(const std::string& body, const std::vector<std::string>& names)
{
    json_object* object = parseBody(body);
    bool found = json_object_is_type(object, json_type_object);
    for (const std::string& name : names) {
        json_object* member = nullptr;
        // Once one name fails, found stays false and the remaining lookups are skipped. A null
        // member passes here, unlike in bodyMembersHaveTypes.
        found = found && json_object_object_get_ex(object, name.c_str(), &member)
            && (member == nullptr || json_object_is_type(member, json_type_string));
    }
    json_object_put(object);
    return found;
}
