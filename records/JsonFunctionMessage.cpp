/*
 * Reads and writes a function-call message and its list of arguments. parse matches the ten text
 * members through the base record, then turns each object in "functionArgument" into an owned
 * argument record; toJson walks the same list the other way. Since parsing appends, a message that
 * is reused needs clearArguments first, or the old arguments stay in front of the new ones.
 */
#include "records/JsonFunctionMessage.h"

#include <json-c/json.h>

JsonFunctionArgument::JsonFunctionArgument()
    : JsonRecord(Strict,
        { JsonField::textField("argumentName"), JsonField::textField("argumentEncryptionType"),
            JsonField::textField("argumentID"), JsonField::textField("argumentEncodeType"),
            JsonField::textField("argumentValue") })
{
}

json_object* JsonFunctionArgument::buildWritten() const
{
    // The numbers are slots of the constructor's table in output order: 2 is argumentID, 0
    // argumentName, 3 argumentEncodeType, 1 argumentEncryptionType and 4 argumentValue.
    return buildObject({ 2, 0, 3, 1, 4 });
}

int JsonFunctionArgument::toJson(std::string& out)
{
    return finish(buildWritten(), out);
}

JsonFunctionMessage::JsonFunctionMessage()
    : JsonRecord(Strict,
        { JsonField::textField("functionName"), JsonField::textField("timestamp"),
            JsonField::textField("sourceID"), JsonField::textField("protocolID"),
            JsonField::textField("signature"), JsonField::textField("sessionID"),
            JsonField::textField("priority"), JsonField::textField("desID"),
            JsonField::textField("messageID"), JsonField::textField("functionID") })
{
}

JsonFunctionMessage::~JsonFunctionMessage() = default;

int JsonFunctionMessage::parse(const std::string& json)
{
    _lastInput = json;
    json_object* root = _lastInput.empty() ? nullptr : json_tokener_parse(_lastInput.c_str());
    if (!root)
        return -1;
    int count = 0;
    if (json_object_is_type(root, json_type_object)) {
        count = matchMembers(root);
        // The list is borrowed from root and must not be released by itself. When the member is
        // absent the pointer is null, which the type check below rejects.
        json_object* list = json_object_object_get(root, "functionArgument");
        if (json_object_is_type(list, json_type_array)) {
            size_t length = json_object_array_length(list);
            for (size_t i = 0; i < length; i++) {
                json_object* element = json_object_array_get_idx(list, i);
                if (!json_object_is_type(element, json_type_object))
                    continue;
                // The element goes back to text because an argument parses from a string; it thus
                // keeps nothing of this tree, which is released below.
                std::string text = json_object_to_json_string(element);
                if (text.empty())
                    continue;
                auto argument = std::make_unique<JsonFunctionArgument>();
                // The result is not looked at, so an argument with missing members still joins the
                // list and does not change the message's own result.
                argument->parse(text);
                _arguments.push_back(std::move(argument));
            }
        }
    }
    json_object_put(root);
    // Only the ten text members count here. With nine matched the result is -2, though the
    // arguments are already stored.
    return count == _fieldCount ? 0 : -2;
}

int JsonFunctionMessage::toJson(std::string& out)
{
    json_object* object = buildObject(tableOrder());
    json_object* list = nullptr;
    if (!_arguments.empty()) {
        list = json_object_new_array();
        // The array takes over the object built for each argument, and the message object takes
        // over the array.
        for (const auto& argument : _arguments)
            json_object_array_add(list, argument->buildWritten());
    }
    // With no arguments list is still null, so the member is written as null and not as an empty
    // array.
    json_object_object_add(object, "functionArgument", list);
    return finish(object, out);
}

void JsonFunctionMessage::addArgument(const std::string& argumentID, const std::string& argumentName,
    const std::string& argumentEncodeType, const std::string& argumentEncryptionType,
    const std::string& argumentValue)
{
    auto argument = std::make_unique<JsonFunctionArgument>();
    argument->setArgumentID(argumentID);
    argument->setArgumentName(argumentName);
    argument->setArgumentEncodeType(argumentEncodeType);
    argument->setArgumentEncryptionType(argumentEncryptionType);
    argument->setArgumentValue(argumentValue);
    _arguments.push_back(std::move(argument));
}

void JsonFunctionMessage::getArgument(
    unsigned index, std::string& argumentID, std::string& argumentValue) const
{
    // An index past the end leaves both output strings as the caller had them.
    if (index >= _arguments.size())
        return;
    argumentID = _arguments[index]->getArgumentID();
    argumentValue = _arguments[index]->getArgumentValue();
}

std::vector<JsonFunctionArgument*> JsonFunctionMessage::getArguments() const
{
    // The pointers stay owned by the message and dangle once clearArguments runs or the message is
    // destroyed.
    std::vector<JsonFunctionArgument*> arguments;
    for (const auto& argument : _arguments)
        arguments.push_back(argument.get());
    return arguments;
}

void JsonFunctionMessage::clearArguments()
{
    _arguments.clear();
}
