// The game's AES library: key schedules for 128-, 192- and 256-bit keys, single-block encryption and
// decryption, and streaming ECB, CBC, OFB and CFB with optional PKCS#7 padding through
// Init / Update / Final on a context the caller owns. Every operation reports failure by a result
// code; Error() turns a code into a line on standard output and ends the process.
//
// Calling order for one message: AES_SetAlgInfo, a key schedule, Init, any number of Updates, Final.
// Final leaves the context as it is, so Init (and the schedule, if the key changes) comes again before
// the next message. Room in `out` is the caller's: an Update writes at most bufferLen + inLen bytes
// rounded down to whole blocks, a Final at most 16 bytes.
//
// OFB and CFB run the cipher in its encryption direction both ways: a context that decrypts in these
// modes takes the schedule of AES_EncKeySchedule.
#pragma once

#include <cstdint>

extern "C" {

// Modes.
constexpr int32_t MODE_ECB = 1;
constexpr int32_t MODE_CBC = 2;
constexpr int32_t MODE_OFB = 3;
constexpr int32_t MODE_CFB = 4;

// Padding of ECB and CBC (OFB and CFB never pad).
constexpr int32_t NO_PADDING = 1;
constexpr int32_t PKCS_PADDING = 2;  // PKCS#7

// Result codes; 0 is success.
constexpr int32_t CTR_FATAL_ERROR = 0x1001;         // bad mode or padding, in == out, context out of range
constexpr int32_t CTR_INVALID_USERKEYLEN = 0x1002;  // key not 16, 24 or 32 bytes
constexpr int32_t CTR_PAD_CHECK_ERROR = 0x1003;     // PKCS#7 padding of the last block is wrong
constexpr int32_t CTR_DATA_LEN_ERROR = 0x1004;      // unpadded ECB/CBC encryption ends mid-block
constexpr int32_t CTR_CIPHER_LEN_ERROR = 0x1005;    // ECB/CBC decryption ends mid-block
constexpr int32_t CTR_USAGE_ERROR = 0x2001;         // kept for the tool; no operation returns it
constexpr int32_t CTR_KEYFILE_ERROR = 0x2002;       // kept for the tool; no operation returns it

constexpr int AES_BLOCK_SIZE = 16;

// The key-schedule part of a context: all the single-block functions need.
struct AesKeySchedule {
    int32_t nk;              // key length in 32-bit words: 4, 6 or 8 (nk + 6 rounds)
    uint32_t roundKeys[67];  // 44, 54 or 64 words written; 4 x (rounds + 1) used
};

// One encryption or decryption run.
struct AesAlgInfo {
    int32_t mode;       // MODE_ECB .. MODE_CFB
    int32_t padType;    // NO_PADDING or PKCS_PADDING
    uint8_t iv[16];     // as given to AES_SetAlgInfo
    uint8_t chain[16];  // previous ciphertext block (CBC, CFB) or keystream block (OFB)
    uint8_t buffer[16];
    int32_t bufferLen;  // bytes of an incomplete block carried between Updates (0..16)
    AesKeySchedule keys;
};

struct AesErrorEntry {
    int32_t code;
    char name[32];
};

// Code-to-name table, ended by an entry with code 0 and an empty name.
extern const AesErrorEntry ErrorMessage[];

// A test-table record; a record whose mode is 0 ends a table.
struct AesTestVector {
    int32_t mode;
    int32_t padType;
    char name[32];
    int32_t keyLen;
    uint8_t key[56];
    int32_t ivLen;
    uint8_t iv[16];
    int32_t ptLen;
    uint8_t plain[48];
    int32_t ctLen;
    uint8_t cipher[48];
};

// Record 0 carries the request key and IV of the web requests (deployment settings, filled from the
// build defaults and replaced at start-up by setRequestKeyIV), a sample plaintext and its ciphertext.
extern AesTestVector KeyData[2];

// Stores mode and padding and copies 16 bytes of iv (sixteen zero bytes when iv is null).
void AES_SetAlgInfo(int32_t mode, int32_t padType, const uint8_t* iv, AesAlgInfo* ctx);

int32_t AES_EncKeySchedule(const uint8_t* key, int32_t keyLen, AesAlgInfo* ctx);
// The equivalent inverse cipher's schedule, for ECB and CBC decryption.
int32_t AES_DecKeySchedule(const uint8_t* key, int32_t keyLen, AesAlgInfo* ctx);

// One 16-byte block in place. AES_Decrypt needs a schedule from AES_DecKeySchedule.
void AES_Encrypt(const AesKeySchedule* keys, uint8_t* block);
void AES_Decrypt(const AesKeySchedule* keys, uint8_t* block);

int32_t AES_EncInit(AesAlgInfo* ctx);
int32_t AES_EncUpdate(AesAlgInfo* ctx, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen);
int32_t AES_EncFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);

// Decryption always keeps the last block (1..16 bytes) back for the Final, which strips the padding.
int32_t AES_DecInit(AesAlgInfo* ctx);
int32_t AES_DecUpdate(AesAlgInfo* ctx, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen);
int32_t AES_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);
int32_t ECB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);
int32_t CBC_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);
int32_t OFB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);
int32_t CFB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen);

// Padding of a decrypted last block: the pad length (0 without padding, 1..16 with PKCS#7),
// CTR_PAD_CHECK_ERROR for a bad pad, CTR_FATAL_ERROR for an unknown padType.
int32_t AES_PadCheck(const uint8_t* block, int32_t padType);

// Writes "ERROR(<name of code>) :::: <message>" to standard output and ends the process with status 1.
[[noreturn]] void Error(int32_t code, const char* message);

}  // extern "C"
