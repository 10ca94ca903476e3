#pragma once

#include "records/JsonFunctionArgument.h"

#include <memory>
#include <vector>

// Function-call envelope of the transport: ten text members and the
// "functionArgument" list, which the message owns.
class JsonFunctionMessage : public JsonRecord {
public:
    JsonFunctionMessage();
    ~JsonFunctionMessage();

    JsonFunctionMessage(const JsonFunctionMessage&) = delete;
    JsonFunctionMessage& operator=(const JsonFunctionMessage&) = delete;

    // 0 when the ten members are present as strings or null, -1 for no JSON,
    // else -2. Arguments found are appended to the list either way.
    int parse(const std::string& json);
    int toJson(std::string& out);

    void addArgument(const std::string& argumentID, const std::string& argumentName,
        const std::string& argumentEncodeType, const std::string& argumentEncryptionType,
        const std::string& argumentValue);
    void getArgument(unsigned index, std::string& argumentID, std::string& argumentValue) const;
    std::vector<JsonFunctionArgument*> getArguments() const;
    void clearArguments();

    VESK_JSON_TEXT(FunctionName, 0)
    VESK_JSON_TEXT(Timestamp, 1)
    VESK_JSON_TEXT(SourceID, 2)
    VESK_JSON_TEXT(ProtocolID, 3)
    VESK_JSON_TEXT(Signature, 4)
    VESK_JSON_TEXT(SessionID, 5)
    VESK_JSON_TEXT(Priority, 6)
    VESK_JSON_TEXT(DesID, 7)
    VESK_JSON_TEXT(MessageID, 8)
    VESK_JSON_TEXT(FunctionID, 9)

private:
    std::vector<std::unique_ptr<JsonFunctionArgument>> _arguments;
};
