/*
 * Checks the byte level of the WebSocket client without a network: frames encoded by DataFraming,
 * frames cut out of a byte stream by splitFrame(), UTF-8 validation and the handshake's accept
 * value. Outgoing frames are compared with hand-written header bytes and unmasked again in the
 * test. Incoming ones come from FakeServer::frame() or from literals where the frame has to be
 * malformed. The splitFrame() tests pass the same pending string from call to call, because it
 * carries the bytes not yet used.
 */
#include "transport/websocket/DataFraming.h"
#include "FakeServer.h"
#include "transport/websocket/webSocketClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string encodedText(const std::string& text)
{
    DataFraming frame;
    frame.setType(DataFraming::TEXT);
    frame.setFin(true);
    frame.setMask(true);
    frame.setPayload(text);
    std::string bytes;
    EXPECT_TRUE(frame.encode(bytes));
    return bytes;
}

TEST(DataFraming, TextLengthFormsAndMasking)
{
    struct Case {
        size_t length;
        std::string lengthBytes; // second header byte (mask bit included) and extension
    };
    // The lengths sit on both sides of each change of form: up to 125 in the header byte itself,
    // up to 65535 in two more bytes, above that in eight. With the mask bit 0x80, 125 gives 0xFD,
    // and 126 gives the marker 0xFE followed by 00 7E. Literals containing a zero byte need the
    // explicit size, or the string would end at that byte.
    const std::vector<Case> cases = {
        { 0, "\x80" },
        { 125, "\xFD" },
        { 126, std::string("\xFE\x00\x7E", 3) },
        { 65535, "\xFE\xFF\xFF" },
        { 65536, std::string("\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 9) },
        { 1 << 20, std::string("\xFF\x00\x00\x00\x00\x00\x10\x00\x00", 9) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // A running alphabet, unlike one repeated letter, reveals payload bytes that were shifted
        // or swapped.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        std::string bytes = encodedText(text);
        // First byte, length part, four key bytes, payload: for 126 that is 1 + 3 + 4 + 126 = 134.
        ASSERT_EQ(1 + c.lengthBytes.size() + 4 + c.length, bytes.size());
        // 0x81 is the FIN bit together with opcode 1, text.
        EXPECT_EQ('\x81', bytes[0]);
        EXPECT_EQ(c.lengthBytes, bytes.substr(1, c.lengthBytes.size()));
        std::string key = bytes.substr(1 + c.lengthBytes.size(), 4);
        std::string payload = bytes.substr(1 + c.lengthBytes.size() + 4);
        // XOR with the same key byte undoes the masking, so the test recovers the text without
        // calling the code it checks.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
        EXPECT_EQ(text, payload);
    }
}

TEST(DataFraming, EveryFrameDrawsAFreshKey)
{
    std::string first = encodedText("same text");
    std::string second = encodedText("same text");
    // The nine bytes of text fit the short length form, so the key is at offsets 2 to 5.
    EXPECT_NE(first.substr(2, 4), second.substr(2, 4));
    EXPECT_NE(first, second);
}

TEST(DataFraming, EmptyPongIsTwoBytesAndItsKeyWhenMasked)
{
    DataFraming pong;
    pong.setType(DataFraming::PONG);
    pong.setFin(true);
    std::string bytes;
    ASSERT_TRUE(pong.encode(bytes));
    EXPECT_EQ(std::string("\x8A\x00", 2), bytes);
    pong.setMask(true);
    // The string still holds the two bytes of the first encoding. Six bytes afterwards, not eight,
    // show that encode() replaces its output and does not append to it.
    ASSERT_TRUE(pong.encode(bytes));
    ASSERT_EQ(6u, bytes.size());
    EXPECT_EQ(std::string("\x8A\x80", 2), bytes.substr(0, 2));
}

TEST(SplitFrame, TakesEveryWholeFrameAndWaitsForTheRest)
{
    // These frames carry no mask, as the protocol demands of a server.
    const std::string first = FakeServer::frame(1, "hello");
    const std::string second = FakeServer::frame(1, std::string(300, 'x'));
    const std::string large = FakeServer::frame(1, std::string(70000, 'y'));
    std::string pending;
    std::string packet;
    int kind = 0;
    // One call gives out one frame and leaves the rest in pending. Of the large frame only five
    // bytes are there: two of header and three of the eight length bytes.
    ASSERT_EQ(0, webSocketClient::splitFrame(pending, first + second + large.substr(0, 5), packet, kind));
    EXPECT_EQ("hello", packet);
    EXPECT_EQ(DataFraming::TEXT, kind);
    // Empty input is enough to get the next frame that is already waiting.
    ASSERT_EQ(0, webSocketClient::splitFrame(pending, "", packet, kind));
    EXPECT_EQ(std::string(300, 'x'), packet);
    // The 64-bit length is not whole yet, then the payload is not.
    EXPECT_EQ(2, webSocketClient::splitFrame(pending, "", packet, kind));
    // Now 1005 bytes are held: the header of 10 is whole, but only 995 of the 70000 payload bytes
    // are. The result is still 2, and nothing may be lost.
    EXPECT_EQ(2, webSocketClient::splitFrame(pending, large.substr(5, 1000), packet, kind));
    ASSERT_EQ(0, webSocketClient::splitFrame(pending, large.substr(1005), packet, kind));
    EXPECT_EQ(std::string(70000, 'y'), packet);
    EXPECT_TRUE(pending.empty());

    struct Kind {
        int opcode;
        int kind;
    };
    // Pong (0xA), continuation (0) and binary (2) all come out as OTHER. They still have to be
    // taken off the stream whole, since the next round goes on with the same pending string.
    for (Kind k : std::vector<Kind> { { 9, DataFraming::PING }, { 8, DataFraming::CLOSE },
             { 0xA, DataFraming::OTHER }, { 0, DataFraming::OTHER }, { 2, DataFraming::OTHER } }) {
        ASSERT_EQ(0, webSocketClient::splitFrame(pending, FakeServer::frame(k.opcode, ""), packet, kind));
        EXPECT_EQ(k.kind, kind) << k.opcode;
        EXPECT_EQ("", packet);
    }
}

TEST(SplitFrame, RefusesFramesItDoesNotTake)
{
    struct Case {
        const char* name;
        std::string bytes;
        int result; // -1 protocol error, -2 too long
    };
    // Most of these are refused from the header alone. The pong is turned down on its length
    // marker 126, without waiting for the length itself, because a control frame may carry at most
    // 125 bytes. The length over the limit is 0x01000001, one more than 16 MiB, and gives -2 with
    // no payload present, so a huge announced length is not buffered first.
    const std::vector<Case> cases = {
        { "masked", std::string("\x81\x85\x01\x02\x03\x04hello", 11), -1 },
        { "reserved bit", std::string("\xC1\x01x", 3), -1 },
        { "reserved opcode", std::string("\x83\x01x", 3), -1 },
        { "reserved control opcode", std::string("\x8F\x00", 2), -1 },
        { "ping without FIN", std::string("\x09\x00", 2), -1 },
        { "close without FIN", std::string("\x08\x02\x03\xE8", 4), -1 },
        { "ping of 126 bytes", FakeServer::frame(9, std::string(126, 'p')), -1 },
        { "pong with the 16-bit length, header only", std::string("\x8A\x7E", 2), -1 },
        { "over the limit", std::string("\x81\x7F\x00\x00\x00\x00\x01\x00\x00\x01", 10), -2 },
        { "64-bit length with the top bit", std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), -2 },
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps the bytes of a refused frame out of the next one.
        std::string pending;
        std::string packet;
        int kind = 0;
        EXPECT_EQ(c.result, webSocketClient::splitFrame(pending, c.bytes, packet, kind)) << c.name;
    }
    // A ping of 125 bytes is a frame like any other.
    std::string pending;
    std::string packet;
    int kind = 0;
    EXPECT_EQ(
        0, webSocketClient::splitFrame(pending, FakeServer::frame(9, std::string(125, 'p')), packet, kind));
}

TEST(Utf8, WellFormedTextsOnly)
{
    // The valid entries are the first and last code points of the encoded lengths and the
    // neighbours of the surrogate range; the invalid ones lie just past those edges. C0 80, for
    // example, would decode to U+0000 in two bytes where one is enough. A zero byte inside the
    // text is valid, so the check must go by the string's size.
    const std::vector<std::pair<std::string, bool>> cases = {
        { "", true },
        { "plain ASCII \x7F", true },
        { "\xC2\x80 \xDF\xBF", true }, // U+0080, U+07FF
        { "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF", true }, // U+0800, U+D7FF, U+E000, U+FFFF
        { "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true }, // U+10000, U+10FFFF
        { "\x80", false },
        { "\xBF", false },
        { "\xC0\x80", false }, // overlong
        { "\xC1\xBF", false }, // overlong
        { "\xE0\x9F\xBF", false }, // overlong
        { "\xF0\x8F\xBF\xBF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xED\xBF\xBF", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\xF5\x80\x80\x80", false },
        { "\xFF", false },
        { "\xC3", false }, // cut short
        { "\xE2\x82", false },
        { "\xF0\x9F\x98", false },
        { "\xE2\x28\xA1", false }, // not a continuation
        { "\xF0\x9F\x28\x80", false },
        { std::string("a\0b", 3), true },
    };
    // PrintToString() escapes the bytes, which keeps a failure message readable for text that is
    // not UTF-8.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(valid, webSocketClient::isUtf8(text)) << ::testing::PrintToString(text);
}

// The pair is the sample handshake of RFC 6455, so it checks acceptValue() independently.
// FakeServer calls the same function, so its handshakes could not reveal a mistake there.
TEST(WebSocketAccept, KnownValue)
{
    EXPECT_EQ("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", webSocketClient::acceptValue("dGhlIHNhbXBsZSBub25jZQ=="));
}

} // namespace
