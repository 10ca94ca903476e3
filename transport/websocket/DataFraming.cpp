/*
 * Builds the bytes of an outgoing websocket frame and reads the header of an incoming one. To
 * send, a caller sets kind, FIN bit, mask and payload first, and encode then lays out fixed bytes,
 * extended length, key and payload in wire order. To receive, decode fills the same fields from
 * the bytes and returns the header's length; cutting out the payload is left to the caller, as
 * splitFrame does. Both directions share the fields, so encoding after a decode reuses the flags
 * and opcode just received.
 */
#include "transport/websocket/DataFraming.h"

#include "common/Logger.h"

#include <openssl/rand.h>

#include <cstdio>

void DataFraming::setType(int type)
{
    _type = type;
    if (type == PONG)
        _opcode = 0xA;
    else if (type == TEXT)
        _opcode = 0x1;
    else if (type == CLOSE)
        _opcode = 0x8;
}

bool DataFraming::encode(std::string& out)
{
    out.clear();
    const uint64_t length = _payload.size();
    out.push_back(static_cast<char>((_fin ? 0x80 : 0) | (_opcode & 0x0F)));
    const char maskBit = _mask ? static_cast<char>(0x80) : 0;
    // The 7-bit field holds lengths up to 125 itself; 126 and 127 announce a longer length, high
    // byte first. A masked payload of 300 bytes starts its length with 0xFE, 0x01, 0x2C.
    if (length < 126) {
        _payloadLen = static_cast<int>(length);
        out.push_back(static_cast<char>(maskBit | _payloadLen));
    } else if (length <= 0xFFFF) {
        _payloadLen = 126;
        out.push_back(static_cast<char>(maskBit | 126));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(length & 0xFF));
        VESK_LOG_INFO("4bytes for header len= %d\n", static_cast<int>(out.size()));
        displayHexFromString(out);
    } else {
        _payloadLen = 127;
        out.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((length >> shift) & 0xFF));
        VESK_LOG_INFO("10bytes for header len= %d\n", static_cast<int>(out.size()));
        displayHexFromString(out);
    }
    _payloadLength = length;
    // The key is not in out yet, so its four bytes are added here: 4 + 4 = 8 for a masked payload
    // of 300 bytes.
    _headerLength = static_cast<int>(out.size()) + (_mask ? 4 : 0);
    if (!_mask) {
        out += _payload;
        return true;
    }
    unsigned char key[4];
    if (RAND_bytes(key, sizeof(key)) != 1)
        return false;
    out.append(reinterpret_cast<const char*>(key), sizeof(key));
    size_t start = out.size();
    out += _payload;
    // The key index counts from the start of the payload, not of the frame.
    for (size_t i = 0; i < length; ++i)
        out[start + i] = static_cast<char>(out[start + i] ^ key[i % 4]);
    return true;
}

int DataFraming::decode(const char* bytes, size_t n)
{
    if (n < 2)
        return 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    // Set from the first two bytes even when 0 is returned below for an incomplete header:
    // splitFrame refuses a bad frame on them without waiting for the rest.
    _fin = (data[0] & 0x80) != 0;
    _rsv = (data[0] >> 4) & 0x07;
    _opcode = data[0] & 0x0F;
    _mask = (data[1] & 0x80) != 0;
    _payloadLen = data[1] & 0x7F;
    switch (_opcode) {
    case 0x9:
        _type = PING;
        VESK_LOG_INFO("The Ping frame\n");
        break;
    case 0xA:
        // A received pong is reported as OTHER, which handleFrame ignores; getOpcode still tells
        // it apart.
        _type = OTHER;
        VESK_LOG_INFO("The Pong frame\n");
        break;
    case 0x8:
        _type = CLOSE;
        VESK_LOG_INFO("The Close frame\n");
        break;
    case 0x1:
        _type = TEXT;
        VESK_LOG_INFO("The text frame\n");
        break;
    default:
        _type = OTHER;
    }
    size_t header = 2;
    if (_payloadLen == 126)
        header = 4;
    else if (_payloadLen == 127)
        header = 10;
    if (_mask)
        header += 4;
    if (n < header)
        return 0;
    if (_payloadLen == 126) {
        _payloadLength = (static_cast<uint64_t>(data[2]) << 8) | data[3];
    } else if (_payloadLen == 127) {
        _payloadLength = 0;
        for (int i = 2; i < 10; ++i)
            _payloadLength = (_payloadLength << 8) | data[i];
    } else {
        _payloadLength = static_cast<uint64_t>(_payloadLen);
    }
    _headerLength = static_cast<int>(header);
    VESK_LOG_INFO("PayloadLength=[%llu]\n", static_cast<unsigned long long>(_payloadLength));
    VESK_LOG_INFO("headerLength=[%d]\n", _headerLength);
    return _headerLength;
}

void DataFraming::displayHexFromString(const std::string& text)
{
    std::printf("displayHexFromString=[");
    for (unsigned char c : text)
        std::printf("(%02x)", c);
    std::printf("]\n");
}
