/*
 * Carries one HTTP request to the cloud and sorts its outcome. execute takes the process-wide
 * request lock, picks the host, lets the subclass validate and hands the split URL to send, which
 * collects headers and body and passes a non-empty 200 reply to processJson. HTTP errors go
 * through switchNewURI, whose counters live in the Configuration singleton and whose chosen
 * endpoint is kept in RestfulInfoStore for later requests. cancelAll reaches every object through
 * the shared stop flag and cancellation source.
 */
#include "restful/VeskHttpBase.h"

#include "central/DbusManagerClient.h"
#include "central/NotificationInfoStore.h"
#include "central/PrivateSettingInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "records/RestfulKeys.h"
#include "restful/Configuration.h"

#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>
#include <cpprest/rawptrstream.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>

using web::http::http_exception;
using web::http::http_request;
using web::http::http_response;
using web::http::client::http_client;
using web::http::client::http_client_config;

namespace {

const long kTimeoutMillis = 60000;
// A larger reply is refused: the cloud's replies are small.
const size_t kMaxReplyBytes = 1 << 20;

// Held for the whole of execute, reply handling included, so requests run one at a time. It is not
// recursive: a processJson that ran another handler's execute on the same thread would block
// itself.
std::mutex gRequestMutex;

// Guards gCancel alone, apart from gRequestMutex, so that cancelAll can get in while a request is
// running.
std::mutex gCancelMutex;
pplx::cancellation_token_source gCancel;
std::atomic<bool> gStopping { false };

pplx::cancellation_token currentToken()
{
    std::lock_guard<std::mutex> lock(gCancelMutex);
    return gCancel.get_token();
}

// The whole reply body, or false when it is larger than kMaxReplyBytes.
bool readBody(http_response& response, std::string& body)
{
    body.clear();
    // Turns away a reply that announces too much before any of it is read. The library gives 0
    // when there is no length header, so the loop also counts what arrives.
    if (response.headers().content_length() > kMaxReplyBytes)
        return false;
    Concurrency::streams::istream stream = response.body();
    // Read as bytes: the library's char buffers behind its byte streams are
    // a type pun the sanitizers object to.
    std::vector<uint8_t> chunk(64 * 1024);
    for (;;) {
        Concurrency::streams::rawptr_buffer<uint8_t> target(chunk.data(), chunk.size());
        size_t count = stream.read(target, chunk.size()).get();
        if (count == 0)
            break;
        // Tested before the append: 1048576 bytes in all pass, one more is refused.
        if (body.size() + count > kMaxReplyBytes)
            return false;
        body.append(reinterpret_cast<const char*>(chunk.data()), count);
    }
    return true;
}

// The library's text, and for a failed TLS handshake the reason OpenSSL
// gives (a certificate that does not verify, for instance).
std::string describe(const http_exception& error)
{
    std::string text = error.what();
    // The value is looked up as an OpenSSL code only when the text mentions SSL, since another
    // kind of error could match an unrelated reason. An unknown code gives null and the library's
    // text stands alone.
    if (text.find("SSL") != std::string::npos) {
        const char* reason = ERR_reason_error_string(static_cast<unsigned long>(error.error_code().value()));
        if (reason)
            text += std::string(": ") + reason;
    }
    return text;
}

} // namespace

VeskHttpBase::VeskHttpBase() = default;

VeskHttpBase::VeskHttpBase(DbusManagerClient* client)
    : _client(client)
{
}

VeskHttpBase::~VeskHttpBase()
{
    _body.clear();
}

void VeskHttpBase::cancelAll()
{
    // The flag goes up before the source is cancelled. A request that passed the flag test just
    // before still takes its token from this source, which is never renewed and so stays
    // cancelled.
    gStopping = true;
    std::lock_guard<std::mutex> lock(gCancelMutex);
    gCancel.cancel();
}

int VeskHttpBase::appId() const
{
    return _client ? _client->getAppId() : 0;
}

std::string VeskHttpBase::readAccessToken()
{
    std::string key;
    std::string value;
    _client->getPrivateSettingInfoStore()->getPrivateItem(1, key, value);
    return value;
}

std::string VeskHttpBase::bearer(const std::string& token)
{
    return RestfulKeys::bearer + " " + token;
}

void VeskHttpBase::setHostName()
{
    RestfulInfoStore* store = _client->getRestfulInfoStore();
    store->getQuorDefaultUrl(_defaultUrl);
    store->getQuorEndpointUrl01(_host);
    // With no first endpoint stored, the default URL is used and written back as the first
    // endpoint.
    if (_host.empty()) {
        _host = _defaultUrl;
        store->setQuorEndpointUrl01(_host);
    }
    VESK_LOG_INFO("VeskHttpBase::setHostName=[%s]", LogText::escape(_host).c_str());
    // An override of this method must set _method too, since the field starts as GET.
    _method = "POST";
}

// Counts a failure and, on the sixth in a row, moves to the next endpoint. From a count of 0, five
// calls see failures 0 to 4 and only count; the sixth sees 5, switches and resets. _stateUrl
// cycles through default, second and third. Nothing is sent again here: the new address serves
// later requests that read it from the store.
void VeskHttpBase::switchNewURI()
{
    Configuration* session = Configuration::getInstance();
    int failures = session->_retryConnection;
    session->_retryConnection = failures + 1;
    if (failures > 4) {
        RestfulInfoStore* store = _client->getRestfulInfoStore();
        std::string url;
        switch (session->_stateUrl) {
        case 0:
            store->getQuorDefaultUrl(url);
            session->_stateUrl = 1;
            break;
        case 1:
            store->getQuorEndpointUrl02(url);
            session->_stateUrl = 2;
            break;
        default:
            store->getQuorEndpointUrl03(url);
            session->_stateUrl = 0;
            break;
        }
        // The state has already moved on, so an unset endpoint keeps the present host for six more
        // failures before the next candidate is tried.
        if (!url.empty()) {
            store->setQuorEndpointUrl01(url);
            _host = url;
        }
        session->_retryConnection = 0;
    }
    VESK_LOG_ERROR(
        "switchNewURI::_curUrl=[%s] and _stateUrl[%d]", LogText::escape(_host).c_str(), session->_stateUrl);
}

void VeskHttpBase::addHeader(const std::string& name, const std::string& value)
{
    // The first spelling of a name is kept: "accept" with "application/json", then "Accept" with
    // "text/plain", sends accept as "application/json, text/plain".
    for (auto& header : _headers) {
        if (GeneralUtils::equalsIgnoreCase(header.first, name)) {
            header.second += ", " + value;
            return;
        }
    }
    _headers.emplace_back(name, value);
}

int VeskHttpBase::execute()
{
    std::lock_guard<std::mutex> lock(gRequestMutex);
    // Tested after the lock is gained, so a request that waited behind another is refused too once
    // stopping has begun.
    if (gStopping)
        return -1;
    setHostName();
    if (!validate())
        return -1;
    addHeader("accept", "application/json");
    const std::string path = getPath();
    std::string base;
    std::string fullPath;
    _client->getRestfulInfoStore()->splitUrl(_host, path, base, fullPath);
    return send(base, fullPath);
}

int VeskHttpBase::send(const std::string& base, const std::string& fullPath)
{
    http_client_config config;
    config.set_timeout(std::chrono::milliseconds(VeskEnvironment::scaledMillis(kTimeoutMillis)));
    // The server's certificate is checked against the system's trust store,
    // and a server below TLS 1.2 fails the handshake before anything is sent.
    config.set_validate_certificates(true);
    config.set_ssl_context_callback([](boost::asio::ssl::context& context) {
        SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    });

    http_response response;
    try {
        http_client client(web::uri(base), config);
        http_request request(web::http::methods::GET);
        request.set_method(_method);
        request.set_request_uri(fullPath);
        // Must run before the loop copies _headers; a header added later, in getJson for instance,
        // would not be sent.
        updateHeader();
        for (const auto& header : _headers)
            request.headers().add(header.first, header.second);
        // The body goes in as bytes: the library's text body is a char buffer
        // behind a byte stream, a type pun the sanitizers object to.
        if (getJson(_body) && !_body.empty())
            request.set_body(Concurrency::streams::bytestream::open_istream(
                                 std::vector<uint8_t>(_body.begin(), _body.end())),
                _body.size(), "text/plain; charset=utf-8");
        response = client.request(request, currentToken()).get();

        int status = response.status_code();
        if (status != 200) {
            onHttpFailure(status, fullPath, base);
            return -1;
        }
        _httpStatus = 200;
        // A reply broken off after its head fails like a refused connection
        // (below): only a whole reply is a success.
        std::string reply;
        if (!readBody(response, reply)) {
            VESK_LOG_ERROR(
                "Reply from=[%s] is larger than %zu bytes", LogText::escape(_host).c_str(), kMaxReplyBytes);
            return -1;
        }
        // Reached once the whole reply is in. The failure count is cleared even for an empty reply
        // or a cloud error code, as the endpoint itself has answered.
        onHttpOk();
        Configuration::getInstance()->_retryConnection = 0;
        if (reply.empty())
            return -1;
        return processJson(reply);
    } catch (const http_exception& error) {
        // Connection, TLS and timeout errors count towards an endpoint change; the two handlers
        // below leave the count alone.
        VESK_LOG_ERROR("Could't Connect to=[%s], errorCode=[%d] and whatArg=[%s] ",
            LogText::escape(_host).c_str(), error.error_code().value(), describe(error).c_str());
        _client->signalInternetErrorConnection();
        switchNewURI();
        return -1;
    } catch (const pplx::task_canceled&) {
        VESK_LOG_ERROR("Request to=[%s] cancelled", LogText::escape(_host).c_str());
        return -1;
    } catch (const std::exception& error) {
        VESK_LOG_ERROR("Request to=[%s] failed: %s", LogText::escape(_host).c_str(), error.what());
        return -1;
    }
}

void VeskHttpBase::onHttpFailure(int status, const std::string& fullPath, const std::string& base)
{
    VESK_LOG_ERROR("HTTP status code =[%d] ", status);
    VESK_LOG_ERROR("ful_uri %s", LogText::escape(fullPath).c_str());
    VESK_LOG_ERROR("Connecting to %s", LogText::escape(base).c_str());
    _client->signalTransportStopped();
    switchNewURI();
    // _httpStatus groups the codes: 403 becomes 400 and 503 becomes 500, while 401, 404, 502 and
    // 504 are kept. A status under 400 other than 200, such as 302, leaves it at 0.
    if (status == 401) {
        _httpStatus = 401;
        priorityMessage(1, "TextId_http_code_401");
    } else if (status == 404) {
        _httpStatus = 404;
        priorityMessage(1, "TextId_http_code_404");
    } else if (status >= 400 && status <= 499) {
        _httpStatus = 400;
    } else if (status >= 500) {
        priorityMessage(1, "TextId_http_server_001");
        _httpStatus = (status == 502 || status == 504) ? status : 500;
    }
}

void VeskHttpBase::priorityMessage(int code, const std::string& textId)
{
    _client->setPriorityMessage(appId(), code, textId);
}

void VeskHttpBase::notify(const std::string& textId, const std::string& fallback)
{
    // Seeded with the fallback, which is pushed if the lookup writes nothing.
    std::string text = fallback;
    _client->getTextIdBase64(textId, text);
    _client->getNotificationInfoStore()->pushNotification(text, true);
}

// Every code raises the LED signal, known or not. Some also change state: 22 and 62 mark the
// session unauthorized, 24 and 25 blank the stored user, and 61 adds to the email count.
void VeskHttpBase::showReturnCodeOnOled(int code)
{
    _client->signalShowErrorNotificationOnLed();
    Configuration* session = Configuration::getInstance();
    switch (code) {
    case 0:
        VESK_LOG_ERROR("showReturnCodeOnOled:: ZPC_ERROR_CODE_OPERATION_ERROR");
        priorityMessage(1, "TextId_http_server_001");
        break;
    case 22:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_INVALID_DEVICE_ID ");
        session->_isUnauthorized = true;
        break;
    case 24:
        VESK_LOG_ERROR("showReturnCodeOnOled::RETURN CODE DEVICE ALREADY REGISTERED ");
        priorityMessage(1, "TextId_Rest_0001");
        _client->getUserInfoStore()->setUser("", "");
        notify("TextId_Rest_0001", "Device already registere");
        break;
    case 25:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_REACHED_MAX_NUMBER_DEVICES");
        priorityMessage(1, "TextId_Rest_0013");
        _client->getUserInfoStore()->setUser("", "");
        notify("TextId_Rest_0013", "Max devices reached");
        break;
    case 26:
        VESK_LOG_ERROR("showReturnCodeOnOled::Invalid manufacturerID length or factoryDeviceID");
        _client->getNotificationInfoStore()->pushNotification(
            "Invalid manufacturerID length or factoryDeviceID", true);
        break;
    case 27:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_DEVICE_NAME_SO_LONG");
        break;
    case 28:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_CAPABILITIES_ERROR");
        break;
    case 30:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_AT_LEAST_ONE_PARAM_INVALID");
        break;
    case 31:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_NODE_NOT_BELONG_USER");
        break;
    case 61:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_REACH_MAX_EMAIL_ALLOW_TO_SEND");
        _client->getSocialMediaInfoStore()->incrementEmailCount();
        break;
    case 62:
        VESK_LOG_ERROR("showReturnCodeOnOled::ZPC_ERROR_CODE_INVALID_AUTH_PASS ");
        session->_isUnauthorized = true;
        break;
    default:
        VESK_LOG_ERROR("showReturnCodeOnOled::default returnCode=[%d]", code);
        break;
    }
}

namespace RestfulReply {

int toInt(const std::string& text, int fallback)
{
    long value = 0;
    // Where long has 64 bits, "3000000000" converts but doesn't fit an int, so fallback is
    // returned instead of a cut-off value.
    if (!GeneralUtils::stringToLong(text, value) || value < INT_MIN || value > INT_MAX)
        return fallback;
    return static_cast<int>(value);
}

int returnCode(const std::map<std::string, std::string>& members)
{
    // The first match in the map's order decides, even if its text is no number and gives -1.
    for (const auto& member : members)
        if (GeneralUtils::equalsIgnoreCase(member.first, "returnCode"))
            return toInt(member.second, -1);
    return -1;
}

} // namespace RestfulReply
