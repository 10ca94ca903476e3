#ifndef VESK_COMMON_VESKENCRY_H
#define VESK_COMMON_VESKENCRY_H

#include <string>

// Base64, MD5/SHA-256 digests and AES. All operations are static and keep no
// state; byte sequences travel in std::string (zero bytes allowed) or in
// caller buffers.
class veskEncry {
public:
    virtual ~veskEncry() = default;

    // Key-size selectors of the AES-CBC operations.
    enum { AES_128 = 0, AES_256 = 1 };

    // Encoded length of n bytes plus one for the terminator.
    static int base64EncodedLength(int n);
    // Writes the encoding and a terminating zero; returns the characters
    // written plus one. out must hold base64EncodedLength(count) bytes.
    static int base64EncodeRaw(char* out, const unsigned char* bytes, int count);
    // Room for decoding the leading base64 characters of text, plus one.
    static int base64DecodedLength(const char* text);
    // Decodes the leading base64 characters of text (stops at "=", blanks,
    // line breaks or any other character) and writes a zero after them;
    // returns the bytes decoded. out must hold base64DecodedLength(text).
    static int base64DecodeRaw(unsigned char* out, const char* text);

    static std::string base64Encode(const std::string& bytes);
    static std::string wideToBase64(const std::wstring& text);
    static std::string base64Decode(const std::string& text);

    // Lower-case hex digests; out stays empty when the digest fails.
    static void md5Hex(const std::string& bytes, std::string& out);
    static void sha256Hex(const std::string& bytes, std::string& out);

    // AES-CBC with a 16-byte (AES_128) or 32-byte (AES_256) key and a 16-byte
    // iv. padding 1 turns PKCS padding on; otherwise count must be a whole
    // number of blocks. out must hold count + 16 bytes. Returns the output
    // length, or -1 (no cipher context), -2 (bad selector, key or iv size),
    // -3 (update failed), -4 (final block failed).
    static int aesCbcEncrypt(const unsigned char* plain, int count, const std::string& key, int keySize,
        const std::string& iv, unsigned char* out, int padding);
    static int aesCbcDecrypt(const unsigned char* cipher, int count, const std::string& key, int keySize,
        const std::string& iv, unsigned char* out, int padding);

    // The iv that the base64-framed AES operations use unless given another.
    static std::string defaultCbcIv() { return "8642097531864209"; }

    // AES-CBC with padding, the result base64 encoded; 0, or -1 with out empty.
    static int encryptToBase64(const std::string& plain, const std::string& key, int keySize,
        std::string& out, const std::string& iv = defaultCbcIv());
    // The inverse. An empty text returns 0 and leaves out unchanged; invalid
    // base64 or a failed decryption gives -1 with out empty.
    static int decryptFromBase64(const std::string& text, const std::string& key, int keySize,
        std::string& out, const std::string& iv = defaultCbcIv());

    // OpenSSL's block base64 (no line breaks). The decoder subtracts the
    // trailing "=" from the length; -1 for invalid input.
    static int base64EncodeBlock(const unsigned char* bytes, int count, unsigned char* out);
    static int base64DecodeBlock(const unsigned char* text, int length, unsigned char* out);

    // The key the single-block operations use unless given another.
    static std::string defaultBlockKey();

    // AES-128 of the first 16 bytes, out := the 16 result bytes. 0, or -1
    // with out empty when bytes holds fewer than 16 or key is not 16 bytes.
    static int aesEncryptBlock(
        const std::string& bytes, std::string& out, const std::string& key = defaultBlockKey());
    static int aesDecryptBlock(
        const std::string& bytes, std::string& out, const std::string& key = defaultBlockKey());
};

#endif
