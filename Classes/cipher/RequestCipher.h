// The cipher of the web requests: every request body is encrypted with AES-128-CBC and PKCS#7 under the
// request key and IV (deployment settings shared with the web API server, kept in KeyData[0]), then
// base64- and percent-encoded to stand as the value of the form field "jsonbody".
#pragma once

#include <cstdint>
#include <string>

// Runs len bytes through AES-128-CBC with PKCS#7 under the request key and IV: encrypts when decrypt is
// 0, decrypts otherwise. Stores a zero-filled buffer from the C allocator (release it with free) where
// outBuf points and the output length where outLen points; an encryption gives (len / 16 + 1) x 16
// bytes. Returns 0. A failure of the cipher (a bad key record, a malformed ciphertext) is reported by
// Error() and ends the process.
int CBCMain(int decrypt, const uint8_t* in, int len, int* outLen, uint8_t** outBuf);

// The "jsonbody" value of a request: percent-encoded base64 of the encrypted JSON text. Only the
// letters, the digits and "-._~" pass unchanged; every other byte becomes '%' and two lower-case hex
// digits.
std::string url_CBC_Encode(const std::string& json);

// Replies travel unencrypted, so nothing decodes a request body on this side: returns "".
std::string url_CBC_Decode(const std::string& text);

// Replaces the request key and IV at start-up (the host's QUILLET_REQUEST_KEY and QUILLET_REQUEST_IV).
// key: exactly 16 ASCII characters; ivHex: exactly 32 hexadecimal digits; either may be null to keep
// the current value. Returns false and changes nothing when either is malformed.
bool setRequestKeyIV(const char* key, const char* ivHex);
