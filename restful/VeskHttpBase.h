#ifndef VESK_RESTFUL_VESKHTTPBASE_H
#define VESK_RESTFUL_VESKHTTPBASE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

class DbusManagerClient;

// One call to the cloud: built on the stack, run once with execute, then
// destroyed. The base chooses the endpoint, sends the POST over verified
// TLS, sorts the HTTP outcome, rotates endpoints after repeated failures and
// turns cloud return codes into display messages; subclasses give the
// checks, path, headers, body and reply handling.
class VeskHttpBase {
public:
    VeskHttpBase();
    explicit VeskHttpBase(DbusManagerClient* client);
    virtual ~VeskHttpBase();
    VeskHttpBase(const VeskHttpBase&) = delete;
    VeskHttpBase& operator=(const VeskHttpBase&) = delete;

    virtual void setHostName();
    virtual void switchNewURI();
    virtual bool validate() = 0;
    virtual std::string getPath() = 0;
    virtual void updateHeader() = 0;
    // 0 on success, -1 on failure.
    virtual int processJson(const std::string& reply) = 0;
    // True when there is a body.
    virtual bool getJson(std::string& body) = 0;
    virtual void onHttpOk() { }

    // 0 when processJson returned 0, else -1 (or processJson's failure).
    int execute();
    // A repeated header name (any case) gets the value appended after ", ".
    void addHeader(const std::string& name, const std::string& value);
    void showReturnCodeOnOled(int code);
    int getHttpStatus() const { return _httpStatus; }
    const std::string& getHost() const { return _host; }

    // Ends the request in flight and refuses every later one; for the
    // daemon's stop.
    static void cancelAll();

    // The cloud platform's web address, for the fixed notification texts.
    static constexpr const char* kPlatformAddress = "https://www.quorplatform.com";

    // Cloud return codes.
    static const int SUCCEESS = 1;

protected:
    // Pushes a notification with auto-cancel: the localised text of textId,
    // else fallback.
    void notify(const std::string& textId, const std::string& fallback);
    void priorityMessage(int code, const std::string& textId);
    int appId() const;
    // Value of private item 1, the bearer token of most calls.
    std::string readAccessToken();
    // "Bearer <token>".
    static std::string bearer(const std::string& token);

    DbusManagerClient* _client = nullptr;
    std::string _host;
    std::string _defaultUrl;
    std::string _endpoint1Url;
    std::string _endpoint2Url;
    std::string _method = "GET";
    std::string _body;
    int _httpStatus = 0;

private:
    int send(const std::string& base, const std::string& fullPath);
    void onHttpFailure(int status, const std::string& fullPath, const std::string& base);

    std::vector<std::pair<std::string, std::string>> _headers;
};

// Helpers for the handlers' replies.
namespace RestfulReply {
// The member "returnCode" (name in any case) read as a decimal integer; -1
// when missing or not a number.
int returnCode(const std::map<std::string, std::string>& members);
// Decimal integer, or fallback when the text is no number.
int toInt(const std::string& text, int fallback);
} // namespace RestfulReply

#endif
