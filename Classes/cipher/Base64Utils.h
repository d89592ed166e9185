// The decoder of the web API's replies: base64 text, possibly broken into lines, that decodes to the
// reply's XML document.
#pragma once

#include <cstddef>

// Decodes a reply body of len bytes into a new zero-filled buffer one byte longer than any possible
// result, so the decoded bytes are always followed by a zero and can be read as text. Stores the
// buffer's address where out points (release it with delete[]) and returns the number of decoded
// bytes. A malformed end (a lone symbol before '='), or a body too large to size, prints
// "Base64Utils: error decoding", stores a null address and returns 0.
int Mbase64Decode(const char* data, size_t len, char** out);

// The decoding core. Bytes outside the base64 alphabet (line breaks, spaces, zero bytes) are skipped;
// the first '=' ends the text, and an incomplete group at the very end is dropped. buf needs room for
// 3 x len / 4 bytes. Stores the decoded byte count where outLen points and returns 0, or 1 on a
// malformed end.
int _base64Decode(const char* data, size_t len, char* buf, size_t* outLen);
