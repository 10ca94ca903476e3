#ifndef VESK_TRANSPORT_WEBSOCKET_DATAFRAMING_H
#define VESK_TRANSPORT_WEBSOCKET_DATAFRAMING_H

#include <cstddef>
#include <cstdint>
#include <string>

// One websocket frame: builds the bytes of a frame to send and decodes the
// header of a received one.
class DataFraming {
public:
    // Frame kinds.
    enum { PING = 1, PONG = 2, TEXT = 3, CLOSE = 8, OTHER = 10 };

    // Kinds 2, 3 and 8 also set the opcode.
    void setType(int type);
    void setFin(bool fin) { _fin = fin; }
    void setMask(bool mask) { _mask = mask; }
    bool isMasked() const { return _mask; }
    void setPayload(const std::string& payload) { _payload = payload; }

    // The frame's bytes. A masked frame gets a fresh random key; payloads of
    // 126 bytes and more carry the 16-bit length, of 64 KiB and more the
    // 64-bit length. False when no random key could be drawn.
    bool encode(std::string& out);
    // Decodes the header at the front of n bytes: its length, or 0 while
    // fewer than the whole header are there.
    int decode(const char* bytes, size_t n);

    uint64_t getPayloadLength() const { return _payloadLength; }
    int getHeaderLength() const { return _headerLength; }
    int getType() const { return _type; }
    int getOpcode() const { return _opcode; }
    bool getFin() const { return _fin; }
    // Any of the three reserved bits.
    bool hasReservedBits() const { return _rsv != 0; }

    // Writes "displayHexFromString=[(xx)...]" to standard output.
    static void displayHexFromString(const std::string& text);

private:
    bool _fin = false;
    int _rsv = 0;
    int _opcode = 0;
    bool _mask = false;
    int _payloadLen = 0;
    uint64_t _payloadLength = 0;
    int _headerLength = 0;
    int _type = 0;
    std::string _payload;
};

#endif
