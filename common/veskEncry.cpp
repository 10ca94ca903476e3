/*
 * Converts bytes to and from base64, makes hex digests and runs AES through OpenSSL's EVP
 * interface. Two base64 codecs stand side by side: a table-driven one that decodes up to the first
 * foreign character, and OpenSSL's block codec, which rejects malformed text. decryptFromBase64
 * uses the second, so damaged text fails instead of being cut short. Both CBC directions end in
 * one helper, both single-block directions in another.
 */
#include "common/veskEncry.h"

#include "common/GeneralUtils.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of every byte; 64 marks a byte outside the alphabet ("=" too).
struct DecodeTable {
    unsigned char value[256];
    DecodeTable()
    {
        // Every byte starts as foreign; then the 64 alphabet positions are filled in: "A" becomes
        // 0, "a" 26, "0" 52 and "/" 63.
        for (unsigned char& v : value)
            v = 64;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};

const DecodeTable kDecode;

// Counts the leading alphabet characters. The terminating zero is itself marked 64, so the scan
// ends with the string at the latest; null counts as 0.
int alphabetPrefix(const char* text)
{
    int n = 0;
    if (text)
        while (kDecode.value[static_cast<unsigned char>(text[n])] < 64)
            ++n;
    return n;
}

// Clears out before reading bytes, so the two must be different strings. length returns the
// digest's size: MD5's 16 bytes make 32 hex characters.
void digestHex(const EVP_MD* md, const std::string& bytes, std::string& out)
{
    out.clear();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) == 1)
        out = GeneralUtils::bytesToHex(digest, length);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Serves both directions. With padding, encryption grows to the next whole block: 15 bytes become
// 16, and 16 become 32. Without it, a partial block is only noticed in the final step and gives
// -4.
int aesCbc(bool encrypt, const unsigned char* in, int count, const std::string& key, int keySize,
    const std::string& iv, unsigned char* out, int padding)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return -1;
    const EVP_CIPHER* cipher = nullptr;
    size_t keyLength = 0;
    if (keySize == veskEncry::AES_128) {
        cipher = EVP_aes_128_cbc();
        keyLength = 16;
    } else if (keySize == veskEncry::AES_256) {
        cipher = EVP_aes_256_cbc();
        keyLength = 32;
    }
    // cipher is still null for an unknown selector. OpenSSL takes key and iv as bare pointers, so
    // their lengths have to be checked here.
    if (!cipher || key.size() != keyLength || iv.size() != 16)
        return -2;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return -2;
    if (padding != 1)
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (!out || count < 0 || (!in && count > 0))
        return -3;
    int written = 0;
    // Empty input skips the update; with padding, encrypting 0 bytes still yields one block of 16
    // from the final step.
    if (count > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in, count) != 1)
        return -3;
    int last = 0;
    // Writes behind the update's output. Decryption with padding verifies the padding here, so a
    // wrong key usually ends in -4.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1)
        return -4;
    return written + last;
}

// Handles exactly one block and ignores input beyond byte 16. out is cleared before bytes is read,
// so they must be different strings.
int aesBlock(bool encrypt, const std::string& bytes, std::string& out, const std::string& key)
{
    out.clear();
    if (bytes.size() < 16 || key.size() != 16)
        return -1;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    unsigned char result[32];
    int written = 0;
    // With padding on, decryption would hold the last block back for a final step; with it off,
    // the update delivers all 16 bytes.
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
               reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0)
            != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(
               ctx.get(), result, &written, reinterpret_cast<const unsigned char*>(bytes.data()), 16)
            != 1
        || written != 16)
        return -1;
    out.assign(reinterpret_cast<const char*>(result), 16);
    return 0;
}

} // namespace

// A started group of three bytes counts as whole: n = 4 gives 6 / 3 * 4 + 1 = 9, eight characters
// and the terminator.
int veskEncry::base64EncodedLength(int n)
{
    if (n < 0)
        n = 0;
    return (n + 2) / 3 * 4 + 1;
}

int veskEncry::base64EncodeRaw(char* out, const unsigned char* bytes, int count)
{
    char* p = out;
    int i = 0;
    if (bytes) {
        for (; i + 2 < count; i += 3) {
            *p++ = kAlphabet[bytes[i] >> 2];
            *p++ = kAlphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
            *p++ = kAlphabet[((bytes[i + 1] & 15) << 2) | (bytes[i + 2] >> 6)];
            *p++ = kAlphabet[bytes[i + 2] & 63];
        }
        // One byte left over gives two characters and two "=", two bytes give three and one: "A"
        // becomes "QQ==", "AB" becomes "QUI=".
        if (count - i == 1) {
            *p++ = kAlphabet[bytes[i] >> 2];
            *p++ = kAlphabet[(bytes[i] & 3) << 4];
            *p++ = '=';
            *p++ = '=';
        } else if (count - i == 2) {
            *p++ = kAlphabet[bytes[i] >> 2];
            *p++ = kAlphabet[((bytes[i] & 3) << 4) | (bytes[i + 1] >> 4)];
            *p++ = kAlphabet[(bytes[i + 1] & 15) << 2];
            *p++ = '=';
        }
    }
    *p++ = '\0';
    // Includes the terminator, unlike the count from base64EncodeBlock.
    return static_cast<int>(p - out);
}

// Rounds up to whole groups, so it can exceed the need: "QUI=" has three alphabet characters,
// giving 4 bytes of room for 2 decoded ones and the zero.
int veskEncry::base64DecodedLength(const char* text)
{
    return (alphabetPrefix(text) + 3) / 4 * 3 + 1;
}

int veskEncry::base64DecodeRaw(unsigned char* out, const char* text)
{
    int n = alphabetPrefix(text);
    auto v = [text](int i) { return kDecode.value[static_cast<unsigned char>(text[i])]; };
    unsigned char* p = out;
    int i = 0;
    // Leaves at most four characters for the steps below, which also handle a full last group. A
    // single leftover character holds only 6 bits and yields no byte.
    for (; n - i > 4; i += 4) {
        *p++ = static_cast<unsigned char>(v(i) << 2 | v(i + 1) >> 4);
        *p++ = static_cast<unsigned char>(v(i + 1) << 4 | v(i + 2) >> 2);
        *p++ = static_cast<unsigned char>(v(i + 2) << 6 | v(i + 3));
    }
    int rest = n - i;
    if (rest > 1)
        *p++ = static_cast<unsigned char>(v(i) << 2 | v(i + 1) >> 4);
    if (rest > 2)
        *p++ = static_cast<unsigned char>(v(i + 1) << 4 | v(i + 2) >> 2);
    if (rest > 3)
        *p++ = static_cast<unsigned char>(v(i + 2) << 6 | v(i + 3));
    *p = '\0';
    return static_cast<int>(p - out);
}

std::string veskEncry::base64Encode(const std::string& bytes)
{
    std::vector<char> buffer(base64EncodedLength(static_cast<int>(bytes.size())), '\0');
    int length = base64EncodeRaw(
        buffer.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return std::string(buffer.data(), length - 1);
}

std::string veskEncry::wideToBase64(const std::wstring& text)
{
    std::wstring valid(text);
    for (wchar_t& wc : valid) {
        // Where wchar_t is signed, a negative value turns into a huge unsigned one and is replaced
        // too.
        auto c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            wc = static_cast<wchar_t>(0xFFFD); // not a code point: the replacement character
    }
    return base64Encode(GeneralUtils::wstringToUtf8(valid));
}

std::string veskEncry::base64Decode(const std::string& text)
{
    std::vector<unsigned char> buffer(base64DecodedLength(text.c_str()), 0);
    int length = base64DecodeRaw(buffer.data(), text.c_str());
    // The decoded bytes may include zeros, so the length is passed explicitly.
    return std::string(reinterpret_cast<const char*>(buffer.data()), length);
}

void veskEncry::md5Hex(const std::string& bytes, std::string& out)
{
    digestHex(EVP_md5(), bytes, out);
}

void veskEncry::sha256Hex(const std::string& bytes, std::string& out)
{
    digestHex(EVP_sha256(), bytes, out);
}

int veskEncry::aesCbcEncrypt(const unsigned char* plain, int count, const std::string& key, int keySize,
    const std::string& iv, unsigned char* out, int padding)
{
    return aesCbc(true, plain, count, key, keySize, iv, out, padding);
}

int veskEncry::aesCbcDecrypt(const unsigned char* cipher, int count, const std::string& key, int keySize,
    const std::string& iv, unsigned char* out, int padding)
{
    return aesCbc(false, cipher, count, key, keySize, iv, out, padding);
}

int veskEncry::encryptToBase64(
    const std::string& plain, const std::string& key, int keySize, std::string& out, const std::string& iv)
{
    int count = static_cast<int>(plain.size());
    std::vector<unsigned char> cipher(3 * plain.size() + 32, 0);
    int length = aesCbcEncrypt(
        reinterpret_cast<const unsigned char*>(plain.data()), count, key, keySize, iv, cipher.data(), 1);
    if (length < 0) {
        out.clear();
        return -1;
    }
    // 16 plain bytes encrypt to 32, which encode to 44 characters plus the zero EVP_EncodeBlock
    // appends.
    std::vector<unsigned char> text(base64EncodedLength(length), 0);
    EVP_EncodeBlock(text.data(), cipher.data(), length);
    out = reinterpret_cast<const char*>(text.data());
    return 0;
}

int veskEncry::decryptFromBase64(
    const std::string& text, const std::string& key, int keySize, std::string& out, const std::string& iv)
{
    if (text.empty())
        return 0;
    std::vector<unsigned char> cipher(text.size() + 1, 0);
    int length = base64DecodeBlock(
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), cipher.data());
    // Decryption may write up to one block beyond its input.
    std::vector<unsigned char> plain(text.size() + 33, 0);
    int plainLength
        = length < 0 ? -1 : aesCbcDecrypt(cipher.data(), length, key, keySize, iv, plain.data(), 1);
    if (plainLength < 0) {
        out.clear();
        return -1;
    }
    out.assign(reinterpret_cast<const char*>(plain.data()), plainLength);
    return 0;
}

int veskEncry::base64EncodeBlock(const unsigned char* bytes, int count, unsigned char* out)
{
    if (!out)
        return -1;
    if (!bytes || count <= 0) {
        out[0] = '\0';
        return 0;
    }
    return EVP_EncodeBlock(out, bytes, count);
}

int veskEncry::base64DecodeBlock(const unsigned char* text, int length, unsigned char* out)
{
    if (!text || !out || length < 0)
        return -1;
    int result = EVP_DecodeBlock(out, text, length);
    if (result < 0)
        return -1;
    // EVP_DecodeBlock counts three bytes per four characters, padding included: "QQ==" gives 3,
    // and one less for each "=" leaves 1.
    for (int i = length - 1; i > 0 && text[i] == '='; --i)
        --result;
    return result < 0 ? -1 : result;
}

std::string veskEncry::defaultBlockKey()
{
    // Built here rather than kept as one literal.
    char key[16];
    // The remainder is at most 40, so every byte lies between 0x35 and 0x5D. The array has no
    // terminator, hence the explicit length below.
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<char>(0x35 + (i * 7) % 41);
    return std::string(key, sizeof(key));
}

int veskEncry::aesEncryptBlock(const std::string& bytes, std::string& out, const std::string& key)
{
    return aesBlock(true, bytes, out, key);
}

int veskEncry::aesDecryptBlock(const std::string& bytes, std::string& out, const std::string& key)
{
    return aesBlock(false, bytes, out, key);
}
