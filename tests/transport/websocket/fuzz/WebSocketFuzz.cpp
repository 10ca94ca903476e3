// libFuzzer target over the websocket client's parsers: the handshake reply
// (HTTP response) and the stream of server frames, cut into chunks.
#include "transport/websocket/httpResponse.h"
#include "transport/websocket/webSocketClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    httpResponse response;
    if (response.parse(input) == 0) {
        std::string value;
        response.getField("Sec-WebSocket-Accept", value);
        response.toString();
    }

    // The first byte sets the chunk size, the rest is the stream.
    if (size < 1)
        return 0;
    const size_t step = 1 + data[0] % 64;
    std::string pending;
    std::string packet;
    int kind = 0;
    for (size_t at = 1; at < size; at += step) {
        std::string chunk = input.substr(at, step);
        int result;
        while ((result = webSocketClient::splitFrame(pending, chunk, packet, kind)) == 0)
            chunk.clear();
        if (result < 0)
            break;
        if (pending.size() > webSocketClient::MAX_PAYLOAD + 14)
            __builtin_trap();
    }
    return 0;
}
