#include "socialmedia/BridgeHttpClient.h"

#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>
#include <cpprest/rawptrstream.h>
#include <openssl/err.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

using web::http::http_request;
using web::http::http_response;
using web::http::client::http_client;
using web::http::client::http_client_config;

namespace {

std::mutex gCancelMutex;
pplx::cancellation_token_source gCancel;
std::atomic<bool> gStopping { false };

pplx::cancellation_token currentToken()
{
    std::lock_guard<std::mutex> lock(gCancelMutex);
    return gCancel.get_token();
}

bool readBody(http_response& response, std::string& body)
{
    body.clear();
    if (response.headers().content_length() > BridgeHttpClient::kMaxReplyBytes)
        return false;
    Concurrency::streams::istream stream = response.body();
    std::vector<uint8_t> chunk(64 * 1024);
    for (;;) {
        Concurrency::streams::rawptr_buffer<uint8_t> target(chunk.data(), chunk.size());
        size_t count = stream.read(target, chunk.size()).get();
        if (count == 0)
            break;
        if (body.size() + count > BridgeHttpClient::kMaxReplyBytes)
            return false;
        body.append(reinterpret_cast<const char*>(chunk.data()), count);
    }
    return true;
}

} // namespace

void BridgeHttpClient::cancelAll()
{
    gStopping = true;
    std::lock_guard<std::mutex> lock(gCancelMutex);
    gCancel.cancel();
}

bool BridgeHttpClient::send(const Exchange& exchange, int& status, std::string& body, std::string& error)
{
    if (gStopping) {
        error = "stopping";
        return false;
    }
    try {
        http_client_config config;
        config.set_timeout(std::chrono::milliseconds(exchange.timeoutMillis));
        config.set_validate_certificates(true);
        http_client client(web::uri(exchange.base), config);
        http_request request(exchange.method);
        if (exchange.method == "POST")
            request.set_body(Concurrency::streams::bytestream::open_istream(
                                 std::vector<uint8_t>(exchange.body.begin(), exchange.body.end())),
                exchange.body.size(), "application/json");
        for (const auto& header : exchange.headers)
            request.headers().add(header.first, header.second);
        request.set_request_uri(exchange.path);
        http_response response = client.request(request, currentToken()).get();
        status = response.status_code();
        if (status != 200)
            return true;
        if (!readBody(response, body)) {
            error = "reply body not readable or larger than the limit";
            return false;
        }
        return true;
    } catch (const web::http::http_exception& failure) {
        error = failure.what();
        if (error.find("SSL") != std::string::npos) {
            const char* reason
                = ERR_reason_error_string(static_cast<unsigned long>(failure.error_code().value()));
            if (reason)
                error += std::string(": ") + reason;
        }
    } catch (const pplx::task_canceled&) {
        error = "cancelled";
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "unknown failure";
    }
    return false;
}
