// The AES library's own test tool: a table of known vectors, a validity run over it, a speed run and
// the helpers of the tool's command line. Nothing in the game calls these; they stay with the library
// so it can be checked on a device.
#pragma once

#include <cstdint>

#include "cipher/Aes.h"

extern "C" {

// Seven vectors (ECB with 16-, 24- and 32-byte keys, CBC without and with padding, OFB, CFB) and the
// end record.
extern const AesTestVector TestData[8];

// Runs every TestData record through an encryption and a decryption context and prints the key, the
// plaintext, the produced ciphertext and "   DT = (OK)" when the decryption gives the plaintext back.
// Returns 0.
int ValidityTest();

// Times three rounds of 36,000 CBC encryptions and decryptions of 1,024 zero bytes and prints the rates.
int SpeedTest();

// Upper-cases an option such as "-cbc" in place; text that does not begin with '-' is left alone.
void ChangeToCapital(char* text);

// The tool's key reader. The game never reads a key from the console: both lengths become 16 and both
// buffers (16 bytes each) are cleared.
void GetKeyIV(uint8_t* key, int32_t* keyLen, uint8_t* iv, int32_t* ivLen);

}  // extern "C"
