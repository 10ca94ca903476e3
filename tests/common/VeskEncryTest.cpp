/*
 * Checks Base64, MD5 and SHA-256 digests, and AES, both on raw buffers and wrapped in Base64 text.
 * Known vectors pin the exact output, round trips show that the two directions fit each other, and
 * error cases pin the return codes and what becomes of the output argument. The hex helpers turn
 * vectors into bytes and back, and the key constants are shared by the AES tests.
 */
#include "common/veskEncry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so a single digit left at the end is ignored. std::stoi throws if a
// pair does not start with a hex digit.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Writes the high half of each byte first, in lower case, as the expected digests and ciphers are
// written.
std::string toHex(const unsigned char* bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// The pointer belongs to s. A temporary may be passed as long as the result is used within the
// same full expression, as the calls below do.
const unsigned char* u(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// 16 and 32 characters, the key sizes of AES-128 and AES-256. The tests also swap them to provoke
// a size error.
const std::string kKey128 = "0123456789abcdef";
const std::string kKey256 = "0123456789abcdef0123456789abcdef";

} // namespace

TEST(VeskEncryTest, Base64EncodesWithPadding)
{
    // Three bytes make four letters; one byte left over ends in "==", two in "=". The row that
    // starts with a zero byte gives its length, since the string would otherwise end there and be
    // empty.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        { "", "" },
        { "a", "YQ==" },
        { "ab", "YWI=" },
        { "abc", "YWJj" },
        { "abcd", "YWJjZA==" },
        { std::string("\0\xff\x10\x80", 4), "AP8QgA==" },
        // The last two letters of the alphabet.
        { "\x03\xef\xff", "A+//" },
        { "\xfb\xff", "+/8=" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, veskEncry::base64Encode(c.bytes)) << c.bytes;

    // No line breaks, however long the input.
    std::string encoded = veskEncry::base64Encode(std::string(100, 'x'));
    // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 = 136.
    EXPECT_EQ(136u, encoded.size());
    EXPECT_EQ(std::string::npos, encoded.find('\n'));
}

TEST(VeskEncryTest, Base64RoundTripsEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on go through all three
    // padding cases.
    for (size_t n = 0; n <= all.size(); n += 37) {
        std::string part = all.substr(all.size() - n);
        EXPECT_EQ(part, veskEncry::base64Decode(veskEncry::base64Encode(part))) << n;
    }
}

TEST(VeskEncryTest, Base64DecodeStopsAtFirstForeignCharacter)
{
    // What was decoded before the stop is kept, and only whole bytes count: "Y" holds 6 bits and
    // gives nothing, while "YW=Jj" ends at the '=' with 12 bits and gives one byte. Missing
    // padding is accepted, and '-' and '_' of the URL alphabet are foreign too.
    struct Case {
        std::string text, bytes;
    } cases[] = {
        { "YWJj", "abc" },
        { "YWI", "ab" },
        { "YQ==", "a" },
        { "Y", "" },
        { "", "" },
        { "YWJj\nZGVm", "abc" },
        { "YWJj ZGVm", "abc" },
        { "YWJjZGVm", "abcdef" },
        { "*YWJj", "" },
        { "YW=Jj", "a" },
        { "AP8QgA==", std::string("\0\xff\x10\x80", 4) },
        { "A+//", "\x03\xef\xff" },
        { "-_", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, veskEncry::base64Decode(c.text)) << c.text;
}

TEST(VeskEncryTest, RawLengthsAndTerminators)
{
    // The lengths include a closing zero: 4 letters for each started group of three bytes, plus 1.
    // For 4 bytes that is 2 * 4 + 1 = 9, and base64EncodeRaw returns the same count.
    EXPECT_EQ(1, veskEncry::base64EncodedLength(0));
    EXPECT_EQ(5, veskEncry::base64EncodedLength(1));
    EXPECT_EQ(5, veskEncry::base64EncodedLength(3));
    EXPECT_EQ(9, veskEncry::base64EncodedLength(4));

    char text[9];
    EXPECT_EQ(9, veskEncry::base64EncodeRaw(text, u(std::string("abcd")), 4));
    EXPECT_STREQ("YWJjZA==", text);

    EXPECT_EQ(1, veskEncry::base64DecodedLength(""));
    // This is room to reserve, not the exact size: 3 bytes for each started group of four letters,
    // plus 1. "YWI=" holds only two bytes but asks for 4. base64DecodeRaw returns the true count,
    // without the closing zero.
    EXPECT_EQ(4, veskEncry::base64DecodedLength("YWI="));
    EXPECT_EQ(7, veskEncry::base64DecodedLength("YWJjZA"));
    unsigned char bytes[7];
    // Filled with a value other than zero so that the comparison of five bytes below proves the
    // decoder wrote the closing zero itself.
    std::fill(bytes, bytes + 7, 0xAA);
    EXPECT_EQ(4, veskEncry::base64DecodeRaw(bytes, "YWJjZA"));
    EXPECT_EQ(std::string("abcd", 5), std::string(reinterpret_cast<char*>(bytes), 5));
}

TEST(VeskEncryTest, WideTextIsEncodedAsUtf8)
{
    // The left side spells out the UTF-8 bytes, from one to four for each character, so the test
    // does not depend on the encoding of the source file.
    EXPECT_EQ(veskEncry::base64Encode("Nhi\xe1\xbb\x87t \xc4\x91\xe1\xbb\x99 \xf0\x9f\x8c\xa1"),
        veskEncry::wideToBase64(L"Nhi\u1ec7t \u0111\u1ed9 \U0001F321"));
    // A value that is no code point becomes U+FFFD.
    EXPECT_EQ(veskEncry::base64Encode("\xef\xbf\xbd"), veskEncry::wideToBase64(std::wstring(1, L'\xD800')));
}

TEST(VeskEncryTest, DigestsOfKnownVectors)
{
    // The last input is 56 bytes long. With the padding byte and the 8-byte length it no longer
    // fits one 64-byte block, so both digests have to process a second one.
    struct Case {
        std::string input, md5, sha256;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e",
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0",
            "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    };
    for (const Case& c : cases) {
        // The old text must be replaced, not extended.
        std::string md5 = "stale", sha = "stale";
        veskEncry::md5Hex(c.input, md5);
        veskEncry::sha256Hex(c.input, sha);
        EXPECT_EQ(c.md5, md5) << c.input;
        EXPECT_EQ(c.sha256, sha) << c.input;
    }
}

TEST(VeskEncryTest, AesCbcMatchesNistVectorWithoutPadding)
{
    // SP 800-38A, F.2.1 (CBC-AES128), first block.
    std::string key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    std::string iv = fromHex("000102030405060708090a0b0c0d0e0f");
    std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    unsigned char out[32];
    // The last argument switches padding. With 0, one full block in gives exactly one block out,
    // which is what the vector needs; with padding a second block would follow.
    ASSERT_EQ(16, veskEncry::aesCbcEncrypt(u(plain), 16, key, veskEncry::AES_128, iv, out, 0));
    EXPECT_EQ("7649abac8119b246cee98e9b12e9197d", toHex(out, 16));

    unsigned char back[32];
    ASSERT_EQ(16, veskEncry::aesCbcDecrypt(out, 16, key, veskEncry::AES_128, iv, back, 0));
    EXPECT_EQ(plain, std::string(reinterpret_cast<char*>(back), 16));
}

TEST(VeskEncryTest, AesCbcLengthsAndErrors)
{
    std::string iv = veskEncry::defaultCbcIv();
    std::string plain(16, 'p');
    unsigned char out[64];
    // Padding adds at least one byte, so a full block grows to 32, and 10 or 0 bytes both become
    // 16. Without padding the length has to be a multiple of 16, or the call returns -4.
    EXPECT_EQ(32, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, veskEncry::AES_128, iv, out, 1));
    EXPECT_EQ(16, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, veskEncry::AES_128, iv, out, 0));
    EXPECT_EQ(16, veskEncry::aesCbcEncrypt(u(plain), 10, kKey256, veskEncry::AES_256, iv, out, 1));
    EXPECT_EQ(16, veskEncry::aesCbcEncrypt(u(plain), 0, kKey128, veskEncry::AES_128, iv, out, 1));
    EXPECT_EQ(-4, veskEncry::aesCbcEncrypt(u(plain), 10, kKey128, veskEncry::AES_128, iv, out, 0));

    // Selector, key and iv sizes that do not fit.
    EXPECT_EQ(-2, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, 2, iv, out, 1));
    EXPECT_EQ(-2, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, -1, iv, out, 1));
    // A key that is too long is refused just like one that is too short; it is not cut to size.
    EXPECT_EQ(-2, veskEncry::aesCbcEncrypt(u(plain), 16, kKey256, veskEncry::AES_128, iv, out, 1));
    EXPECT_EQ(-2, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, veskEncry::AES_256, iv, out, 1));
    EXPECT_EQ(-2, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, veskEncry::AES_128, "short", out, 1));
    EXPECT_EQ(-2, veskEncry::aesCbcDecrypt(out, 16, "", veskEncry::AES_128, iv, out, 1));
    // A negative length has its own code, -3, apart from the -2 for selector, key and iv.
    EXPECT_EQ(-3, veskEncry::aesCbcEncrypt(u(plain), -1, kKey128, veskEncry::AES_128, iv, out, 1));

    // Decrypting with the wrong key trips over the padding.
    ASSERT_EQ(32, veskEncry::aesCbcEncrypt(u(plain), 16, kKey128, veskEncry::AES_128, iv, out, 1));
    unsigned char back[64];
    // Key, iv and text are fixed, so this result repeats on each run. Another wrong key could by
    // chance yield bytes that end in valid padding, so take care when changing these values.
    EXPECT_EQ(-4, veskEncry::aesCbcDecrypt(out, 32, "fedcba9876543210", veskEncry::AES_128, iv, back, 1));
}

TEST(VeskEncryTest, Base64FramedAesRoundTrip)
{
    struct Case {
        std::string key;
        int keySize;
        // Pins the default iv as well as the cipher. The 18 bytes of text are padded to 32, which
        // is exactly what the 44 letters hold, so the iv does not travel with the text and both
        // sides must use the same one.
        std::string golden;
    } cases[] = {
        { kKey128, veskEncry::AES_128, "tlzDUaTpNe+7ykMJdeE10SM79kTj2vBEqlBKF67Ei/s=" },
        { kKey256, veskEncry::AES_256, "sHGSeXojX1RcLTtgYbP74K67GfiyIHgBU9tVZJkjtfQ=" },
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_EQ(0, veskEncry::encryptToBase64("The hub says hello", c.key, c.keySize, text));
        EXPECT_EQ(c.golden, text);
        std::string plain;
        ASSERT_EQ(0, veskEncry::decryptFromBase64(text, c.key, c.keySize, plain));
        EXPECT_EQ("The hub says hello", plain);
    }

    // Binary data, empty plain text and a longer text survive the trip.
    for (const std::string& plain :
        { std::string(), std::string("\0\x01\xff", 3), std::string(1000, '\x7f') }) {
        // An empty plain text still encrypts to a full block of padding, and decrypting it has to
        // clear the stale value.
        std::string text, back = "stale";
        ASSERT_EQ(0, veskEncry::encryptToBase64(plain, kKey128, veskEncry::AES_128, text));
        ASSERT_EQ(0, veskEncry::decryptFromBase64(text, kKey128, veskEncry::AES_128, back));
        EXPECT_EQ(plain, back);
    }

    // A caller-supplied iv replaces the default one.
    std::string withDefault, withOther, back;
    veskEncry::encryptToBase64("x", kKey128, veskEncry::AES_128, withDefault);
    veskEncry::encryptToBase64("x", kKey128, veskEncry::AES_128, withOther, "1111222233334444");
    EXPECT_NE(withDefault, withOther);
    // The iv has to be given again here, as the text does not carry it.
    ASSERT_EQ(
        0, veskEncry::decryptFromBase64(withOther, kKey128, veskEncry::AES_128, back, "1111222233334444"));
    EXPECT_EQ("x", back);
}

TEST(VeskEncryTest, Base64FramedAesErrors)
{
    std::string out = "kept";
    // Empty input counts as success and leaves the output as it was. The failures below, in
    // contrast, clear it.
    EXPECT_EQ(0, veskEncry::decryptFromBase64("", kKey128, veskEncry::AES_128, out));
    EXPECT_EQ("kept", out);

    std::string good;
    ASSERT_EQ(0, veskEncry::encryptToBase64("secret", kKey128, veskEncry::AES_128, good));
    // None of these decodes to whole cipher blocks. "YWJj" is valid Base64 but only 3 bytes; the
    // padded secret is 16 bytes, or 24 letters, and cutting 4 of them leaves 15 bytes.
    const std::string bad[] = { "!!!!", "abc", "====", "YWJj", good.substr(0, good.size() - 4) };
    for (const std::string& text : bad) {
        out = "stale";
        EXPECT_EQ(-1, veskEncry::decryptFromBase64(text, kKey128, veskEncry::AES_128, out)) << text;
        EXPECT_EQ("", out);
    }

    out = "stale";
    EXPECT_EQ(-1, veskEncry::decryptFromBase64(good, "short", veskEncry::AES_128, out));
    EXPECT_EQ("", out);
    out = "stale";
    // The key has 16 bytes where AES_256 needs 32. Encryption clears its output on failure too.
    EXPECT_EQ(-1, veskEncry::encryptToBase64("secret", kKey128, veskEncry::AES_256, out));
    EXPECT_EQ("", out);
    EXPECT_EQ(-1, veskEncry::encryptToBase64("secret", kKey128, 7, out));
}

TEST(VeskEncryTest, OpensslBlockBase64)
{
    unsigned char text[16] = {};
    EXPECT_EQ(4, veskEncry::base64EncodeBlock(u(std::string("ab")), 2, text));
    EXPECT_STREQ("YWI=", reinterpret_cast<char*>(text));

    unsigned char bytes[16] = {};
    // Stricter than base64Decode: a length that is no multiple of four or a foreign character
    // fails with -1 and does not yield the bytes read so far. Padding is taken off the count, so
    // "YQ==" gives 1.
    struct Case {
        std::string text;
        int length;
    } cases[] = { { "YWJj", 3 }, { "YWI=", 2 }, { "YQ==", 1 }, { "", 0 }, { "YWJ", -1 }, { "Y!Jj", -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.length, veskEncry::base64DecodeBlock(u(c.text), static_cast<int>(c.text.size()), bytes))
            << c.text;
}

TEST(VeskEncryTest, SingleBlockAes)
{
    // FIPS-197 appendix C.1.
    std::string key = fromHex("000102030405060708090a0b0c0d0e0f");
    std::string plain = fromHex("00112233445566778899aabbccddeeff");
    std::string cipher, back;
    // Only the first 16 bytes are encrypted. The tail is ignored, as the check of the whole cipher
    // string shows, so longer input has to be split by the caller.
    ASSERT_EQ(0, veskEncry::aesEncryptBlock(plain + "tail", cipher, key));
    EXPECT_EQ("69c4e0d86a7b0430d8cdb78070b4c55a", toHex(u(cipher), static_cast<int>(cipher.size())));
    ASSERT_EQ(0, veskEncry::aesDecryptBlock(cipher, back, key));
    EXPECT_EQ(plain, back);

    // The default key works both ways.
    ASSERT_EQ(0, veskEncry::aesEncryptBlock(plain, cipher));
    EXPECT_EQ(16u, cipher.size());
    ASSERT_EQ(0, veskEncry::aesDecryptBlock(cipher, back));
    EXPECT_EQ(plain, back);

    // Fewer than 16 bytes are refused rather than padded, and the cipher from the call before is
    // cleared.
    EXPECT_EQ(-1, veskEncry::aesEncryptBlock("too short", cipher));
    EXPECT_TRUE(cipher.empty());
    EXPECT_EQ(-1, veskEncry::aesDecryptBlock(plain, back, "bad key"));
}
