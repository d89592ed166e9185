#include "cipher/Aes.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cipher/Encoding.h"
#include "quillet/BuildSettings.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Lookup tables. Blocks and keys are handled as four 32-bit words with byte 0 in the lowest bits, and
// every table is laid out for that order. The tables are derived from the exponentiation and logarithm
// tables of GF(2^8) with generator 3, once, while the program is compiled: nothing builds them at run
// time, so no context ever sees them half-made whatever thread it runs on.

struct AesTables {
    uint8_t sbox[256];
    uint8_t invSbox[256];
    uint32_t rcon[10];
    uint32_t fwd[4][256];      // SubBytes + MixColumns, one table per byte rotation
    uint32_t inv[4][256];      // InvSubBytes + InvMixColumns
    uint32_t fwdLast[4][256];  // S-box in byte position 0..3 (last round, key expansion)
    uint32_t invLast[4][256];  // inverse S-box in byte position 0..3
};

constexpr uint32_t rotl(uint32_t x, int n) {
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

constexpr AesTables buildTables() {
    AesTables t{};
    uint8_t exp[256]{};
    uint8_t log[256]{};
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = static_cast<uint8_t>(x);
        log[x] = static_cast<uint8_t>(i);
        unsigned twice = (x << 1) ^ ((x & 0x80) ? 0x11b : 0);  // x * 2
        x ^= twice;                                            // x * 3
    }
    exp[255] = exp[0];

    auto mul = [&](unsigned a, unsigned b) -> uint32_t {
        return (a == 0 || b == 0) ? 0 : exp[(log[a] + log[b]) % 255];
    };

    for (int i = 0; i < 256; ++i) {
        unsigned inverse = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        unsigned s = inverse;
        for (int k = 1; k <= 4; ++k) s ^= ((inverse << k) | (inverse >> (8 - k))) & 0xff;
        s ^= 0x63;
        t.sbox[i] = static_cast<uint8_t>(s);
        t.invSbox[s] = static_cast<uint8_t>(i);
    }

    unsigned r = 1;
    for (int i = 0; i < 10; ++i) {
        t.rcon[i] = r;
        r = ((r << 1) ^ ((r & 0x80) ? 0x11b : 0)) & 0xff;
    }

    for (int i = 0; i < 256; ++i) {
        uint32_t s = t.sbox[i];
        uint32_t si = t.invSbox[i];
        uint32_t f = mul(2, s) | (s << 8) | (s << 16) | (mul(3, s) << 24);
        uint32_t d = mul(14, si) | (mul(9, si) << 8) | (mul(13, si) << 16) | (mul(11, si) << 24);
        for (int k = 0; k < 4; ++k) {
            t.fwd[k][i] = rotl(f, 8 * k);
            t.inv[k][i] = rotl(d, 8 * k);
            t.fwdLast[k][i] = s << (8 * k);
            t.invLast[k][i] = si << (8 * k);
        }
    }
    return t;
}

constexpr AesTables kTables = buildTables();

static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xed && kTables.invSbox[0x63] == 0x00);

constexpr uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr void store32(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

constexpr uint8_t b0(uint32_t w) {
    return static_cast<uint8_t>(w);
}
constexpr uint8_t b1(uint32_t w) {
    return static_cast<uint8_t>(w >> 8);
}
constexpr uint8_t b2(uint32_t w) {
    return static_cast<uint8_t>(w >> 16);
}
constexpr uint8_t b3(uint32_t w) {
    return static_cast<uint8_t>(w >> 24);
}

constexpr uint32_t subWord(uint32_t w) {
    const auto& L = kTables.fwdLast;
    return L[0][b0(w)] ^ L[1][b1(w)] ^ L[2][b2(w)] ^ L[3][b3(w)];
}

constexpr uint32_t subRotWord(uint32_t w) {
    const auto& L = kTables.fwdLast;
    return L[0][b1(w)] ^ L[1][b2(w)] ^ L[2][b3(w)] ^ L[3][b0(w)];
}

constexpr uint32_t invMixColumn(uint32_t w) {
    const auto& I = kTables.inv;
    const auto& S = kTables.sbox;  // the inverse tables start with InvSubBytes: undo it first
    return I[0][S[b0(w)]] ^ I[1][S[b1(w)]] ^ I[2][S[b2(w)]] ^ I[3][S[b3(w)]];
}

// FIPS-197 key expansion: ten steps of four words (nk 4), eight of six (nk 6) or seven of eight with
// the extra SubWord in the middle of each (nk 8): 44, 54 or 64 words.
constexpr void expandKey(const uint8_t* key, int nk, uint32_t* w) {
    for (int i = 0; i < nk; ++i) w[i] = load32(key + 4 * i);
    const int steps = nk == 4 ? 10 : nk == 6 ? 8 : 7;
    for (int s = 0; s < steps; ++s) {
        uint32_t* p = w + s * nk;
        p[nk] = p[0] ^ subRotWord(p[nk - 1]) ^ kTables.rcon[s];
        for (int j = 1; j < nk; ++j) {
            uint32_t prev = p[nk + j - 1];
            p[nk + j] = p[j] ^ ((nk == 8 && j == 4) ? subWord(prev) : prev);
        }
    }
}

struct State {
    uint32_t s0, s1, s2, s3;
};

constexpr State encRound(const State& s, const uint32_t* rk) {
    const auto& F = kTables.fwd;
    return {F[0][b0(s.s0)] ^ F[1][b1(s.s1)] ^ F[2][b2(s.s2)] ^ F[3][b3(s.s3)] ^ rk[0],
            F[0][b0(s.s1)] ^ F[1][b1(s.s2)] ^ F[2][b2(s.s3)] ^ F[3][b3(s.s0)] ^ rk[1],
            F[0][b0(s.s2)] ^ F[1][b1(s.s3)] ^ F[2][b2(s.s0)] ^ F[3][b3(s.s1)] ^ rk[2],
            F[0][b0(s.s3)] ^ F[1][b1(s.s0)] ^ F[2][b2(s.s1)] ^ F[3][b3(s.s2)] ^ rk[3]};
}

constexpr State encLastRound(const State& s, const uint32_t* rk) {
    const auto& L = kTables.fwdLast;
    return {L[0][b0(s.s0)] ^ L[1][b1(s.s1)] ^ L[2][b2(s.s2)] ^ L[3][b3(s.s3)] ^ rk[0],
            L[0][b0(s.s1)] ^ L[1][b1(s.s2)] ^ L[2][b2(s.s3)] ^ L[3][b3(s.s0)] ^ rk[1],
            L[0][b0(s.s2)] ^ L[1][b1(s.s3)] ^ L[2][b2(s.s0)] ^ L[3][b3(s.s1)] ^ rk[2],
            L[0][b0(s.s3)] ^ L[1][b1(s.s0)] ^ L[2][b2(s.s1)] ^ L[3][b3(s.s2)] ^ rk[3]};
}

constexpr State decRound(const State& s, const uint32_t* rk) {
    const auto& I = kTables.inv;
    return {I[0][b0(s.s0)] ^ I[1][b1(s.s3)] ^ I[2][b2(s.s2)] ^ I[3][b3(s.s1)] ^ rk[0],
            I[0][b0(s.s1)] ^ I[1][b1(s.s0)] ^ I[2][b2(s.s3)] ^ I[3][b3(s.s2)] ^ rk[1],
            I[0][b0(s.s2)] ^ I[1][b1(s.s1)] ^ I[2][b2(s.s0)] ^ I[3][b3(s.s3)] ^ rk[2],
            I[0][b0(s.s3)] ^ I[1][b1(s.s2)] ^ I[2][b2(s.s1)] ^ I[3][b3(s.s0)] ^ rk[3]};
}

constexpr State decLastRound(const State& s, const uint32_t* rk) {
    const auto& L = kTables.invLast;
    return {L[0][b0(s.s0)] ^ L[1][b1(s.s3)] ^ L[2][b2(s.s2)] ^ L[3][b3(s.s1)] ^ rk[0],
            L[0][b0(s.s1)] ^ L[1][b1(s.s0)] ^ L[2][b2(s.s3)] ^ L[3][b3(s.s2)] ^ rk[1],
            L[0][b0(s.s2)] ^ L[1][b1(s.s1)] ^ L[2][b2(s.s0)] ^ L[3][b3(s.s3)] ^ rk[2],
            L[0][b0(s.s3)] ^ L[1][b1(s.s2)] ^ L[2][b2(s.s1)] ^ L[3][b3(s.s0)] ^ rk[3]};
}

// The rounds are written out: 14-round keys run two extra pairs, 12-round keys one, then the nine
// inner rounds every key size has, then the last round.
constexpr void encryptBlock(int nk, const uint32_t* rk, uint8_t* block) {
    State s{load32(block) ^ rk[0], load32(block + 4) ^ rk[1], load32(block + 8) ^ rk[2],
            load32(block + 12) ^ rk[3]};
    rk += 4;
    if (nk == 8) {
        s = encRound(s, rk), rk += 4;
        s = encRound(s, rk), rk += 4;
    }
    if (nk >= 6) {
        s = encRound(s, rk), rk += 4;
        s = encRound(s, rk), rk += 4;
    }
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encRound(s, rk), rk += 4;
    s = encLastRound(s, rk);
    store32(block, s.s0);
    store32(block + 4, s.s1);
    store32(block + 8, s.s2);
    store32(block + 12, s.s3);
}

void decryptBlock(int nk, const uint32_t* rk, uint8_t* block) {
    State s{load32(block) ^ rk[0], load32(block + 4) ^ rk[1], load32(block + 8) ^ rk[2],
            load32(block + 12) ^ rk[3]};
    rk += 4;
    if (nk == 8) {
        s = decRound(s, rk), rk += 4;
        s = decRound(s, rk), rk += 4;
    }
    if (nk >= 6) {
        s = decRound(s, rk), rk += 4;
        s = decRound(s, rk), rk += 4;
    }
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decRound(s, rk), rk += 4;
    s = decLastRound(s, rk);
    store32(block, s.s0);
    store32(block + 4, s.s1);
    store32(block + 8, s.s2);
    store32(block + 12, s.s3);
}

bool validKeyLen(int32_t keyLen) {
    return keyLen == 16 || keyLen == 24 || keyLen == 32;
}

bool validContext(const AesAlgInfo* ctx) {
    return ctx->mode >= MODE_ECB && ctx->mode <= MODE_CFB && ctx->bufferLen >= 0 && ctx->bufferLen <= 16;
}

void xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// One whole block in the context's mode. in and out are distinct.
void encryptInMode(AesAlgInfo* ctx, const uint8_t* in, uint8_t* out) {
    const AesKeySchedule* keys = &ctx->keys;
    switch (ctx->mode) {
        case MODE_ECB:
            std::memcpy(out, in, 16);
            AES_Encrypt(keys, out);
            break;
        case MODE_CBC:
            xor16(out, in, ctx->chain);
            AES_Encrypt(keys, out);
            std::memcpy(ctx->chain, out, 16);
            break;
        case MODE_OFB:
            AES_Encrypt(keys, ctx->chain);
            xor16(out, in, ctx->chain);
            break;
        case MODE_CFB:
            AES_Encrypt(keys, ctx->chain);
            xor16(ctx->chain, ctx->chain, in);
            std::memcpy(out, ctx->chain, 16);
            break;
    }
}

void decryptInMode(AesAlgInfo* ctx, const uint8_t* in, uint8_t* out) {
    const AesKeySchedule* keys = &ctx->keys;
    uint8_t saved[16];
    switch (ctx->mode) {
        case MODE_ECB:
            std::memcpy(out, in, 16);
            AES_Decrypt(keys, out);
            break;
        case MODE_CBC:
            std::memcpy(saved, in, 16);
            std::memcpy(out, in, 16);
            AES_Decrypt(keys, out);
            xor16(out, out, ctx->chain);
            std::memcpy(ctx->chain, saved, 16);
            break;
        case MODE_OFB:
            AES_Encrypt(keys, ctx->chain);
            xor16(out, in, ctx->chain);
            break;
        case MODE_CFB:
            std::memcpy(saved, ctx->chain, 16);
            AES_Encrypt(keys, saved);
            std::memcpy(ctx->chain, in, 16);
            xor16(out, saved, in);
            break;
    }
}

// Encryption buffers while the data is short of a block; decryption always keeps the last block
// (a whole one included) for the Final, which has to see it to strip the padding.
int32_t streamUpdate(AesAlgInfo* ctx, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen,
                     bool decrypt) {
    if (!validContext(ctx) || inLen < 0) return CTR_FATAL_ERROR;
    const int64_t total = int64_t(ctx->bufferLen) + inLen;
    if (total <= (decrypt ? 16 : 15)) {
        if (inLen > 0) std::memcpy(ctx->buffer + ctx->bufferLen, in, size_t(inLen));
        ctx->bufferLen = int32_t(total);
        *outLen = 0;
        return 0;
    }
    if (in == out) return CTR_FATAL_ERROR;

    const int64_t keep = decrypt ? (total - 1) % 16 + 1 : total % 16;
    const int64_t produced = total - keep;
    if (produced > INT32_MAX) return CTR_FATAL_ERROR;

    auto process = decrypt ? decryptInMode : encryptInMode;
    int64_t blocks = produced / 16;
    if (ctx->bufferLen > 0) {
        const int32_t fill = 16 - ctx->bufferLen;
        std::memcpy(ctx->buffer + ctx->bufferLen, in, size_t(fill));
        process(ctx, ctx->buffer, out);
        in += fill;
        out += 16;
        --blocks;
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) process(ctx, in, out);

    if (keep > 0) std::memcpy(ctx->buffer, in, size_t(keep));
    ctx->bufferLen = int32_t(keep);
    *outLen = int32_t(produced);
    return 0;
}

// OFB and CFB end the same way in both directions: the tail of the keystream covers the buffered bytes.
int32_t streamTail(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    AES_Encrypt(&ctx->keys, ctx->chain);
    if (ctx->mode == MODE_OFB) {
        for (int i = 0; i < ctx->bufferLen; ++i)
            out[i] = static_cast<uint8_t>(ctx->buffer[i] ^ ctx->chain[i]);
    } else {
        xor16(ctx->chain, ctx->chain, ctx->buffer);
        std::memcpy(out, ctx->chain, size_t(ctx->bufferLen));
    }
    *outLen = ctx->bufferLen;
    return 0;
}

int32_t blockDecFinal(AesAlgInfo* ctx, int32_t mode, uint8_t* out, int32_t* outLen) {
    if (!validContext(ctx)) return CTR_FATAL_ERROR;
    if (ctx->bufferLen == 0) {
        *outLen = 0;
        return 0;
    }
    *outLen = 16;
    if (ctx->bufferLen != 16) return CTR_CIPHER_LEN_ERROR;
    std::memcpy(out, ctx->buffer, 16);
    AES_Decrypt(&ctx->keys, out);
    if (mode == MODE_CBC) {
        xor16(out, out, ctx->chain);
        std::memcpy(ctx->chain, ctx->buffer, 16);
    }
    const int32_t pad = AES_PadCheck(out, ctx->padType);
    if (pad == CTR_PAD_CHECK_ERROR || pad == CTR_FATAL_ERROR) return pad;
    *outLen = 16 - pad;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The request key record, from the build defaults. The sample ciphertext is worked out here from the
// sample plaintext, so the record always matches whatever key the build was given.

constexpr uint8_t ivByte(char high, char low) {
    const int byte = encoding::hexByte(high, low);
    if (byte < 0) throw "the request IV default must be hexadecimal";  // stops the build
    return uint8_t(byte);
}

constexpr char kSamplePlain[] = "{\"PROC_TYPE\":\"0\",\"ID\":\"1\"}\r\n";
static_assert(sizeof(kSamplePlain) - 1 == 28);

constexpr AesTestVector requestKeyRecord(const char (&key)[17], const char (&ivHex)[33]) {
    AesTestVector v{};
    v.mode = MODE_CBC;
    v.padType = PKCS_PADDING;
    const char name[] = "CBC-PKCS_PADDING";
    for (size_t i = 0; i < sizeof(name); ++i) v.name[i] = name[i];
    v.keyLen = 16;
    for (int i = 0; i < 16; ++i) {
        if (static_cast<unsigned char>(key[i]) > 0x7f || key[i] == 0)
            throw "the request key default must be ASCII";
        v.key[i] = static_cast<uint8_t>(key[i]);
    }
    v.ivLen = 16;
    for (int i = 0; i < 16; ++i) v.iv[i] = ivByte(ivHex[2 * i], ivHex[2 * i + 1]);
    v.ptLen = 28;
    for (int i = 0; i < 28; ++i) v.plain[i] = static_cast<uint8_t>(kSamplePlain[i]);

    uint32_t rk[67]{};
    expandKey(v.key, 4, rk);
    uint8_t chain[16]{};
    for (int i = 0; i < 16; ++i) chain[i] = v.iv[i];
    for (int b = 0; b < 2; ++b) {
        uint8_t block[16]{};
        for (int i = 0; i < 16; ++i) {
            const int at = 16 * b + i;
            block[i] = static_cast<uint8_t>((at < 28 ? v.plain[at] : 4) ^ chain[i]);  // PKCS#7: four 0x04
        }
        encryptBlock(4, rk, block);
        for (int i = 0; i < 16; ++i) v.cipher[16 * b + i] = chain[i] = block[i];
    }
    v.ctLen = 32;
    return v;
}

}  // namespace

extern "C" {

const AesErrorEntry ErrorMessage[] = {
    {CTR_FATAL_ERROR, "CTR_FATAL_ERROR"},           {CTR_INVALID_USERKEYLEN, "CTR_INVALID_USERKEYLEN"},
    {CTR_PAD_CHECK_ERROR, "CTR_PAD_CHECK_ERROR"},   {CTR_DATA_LEN_ERROR, "CTR_DATA_LEN_ERROR"},
    {CTR_CIPHER_LEN_ERROR, "CTR_CIPHER_LEN_ERROR"}, {CTR_USAGE_ERROR, "CTR_USAGE_ERROR"},
    {CTR_KEYFILE_ERROR, "CTR_KEYFILE_ERROR"},       {0, ""},
};

constinit AesTestVector KeyData[2] = {
    requestKeyRecord(QUILLET_DEFAULT_REQUEST_KEY, QUILLET_DEFAULT_REQUEST_IV_HEX),
    AesTestVector{},
};

void AES_SetAlgInfo(int32_t mode, int32_t padType, const uint8_t* iv, AesAlgInfo* ctx) {
    ctx->mode = mode;
    ctx->padType = padType;
    if (iv != nullptr) {
        std::memcpy(ctx->iv, iv, 16);
    } else {
        std::memset(ctx->iv, 0, 16);
    }
}

int32_t AES_EncKeySchedule(const uint8_t* key, int32_t keyLen, AesAlgInfo* ctx) {
    if (!validKeyLen(keyLen)) return CTR_INVALID_USERKEYLEN;
    ctx->keys.nk = keyLen / 4;
    expandKey(key, ctx->keys.nk, ctx->keys.roundKeys);
    return 0;
}

int32_t AES_DecKeySchedule(const uint8_t* key, int32_t keyLen, AesAlgInfo* ctx) {
    if (!validKeyLen(keyLen)) return CTR_INVALID_USERKEYLEN;
    const int nk = keyLen / 4;
    const int rounds = nk + 6;
    uint32_t enc[67];
    expandKey(key, nk, enc);

    uint32_t* dec = ctx->keys.roundKeys;
    for (int j = 0; j < 4; ++j) dec[j] = enc[4 * rounds + j];
    for (int r = 1; r < rounds; ++r) {
        for (int j = 0; j < 4; ++j) dec[4 * r + j] = invMixColumn(enc[4 * (rounds - r) + j]);
    }
    for (int j = 0; j < 4; ++j) dec[4 * rounds + j] = enc[j];
    ctx->keys.nk = nk;
    return 0;
}

void AES_Encrypt(const AesKeySchedule* keys, uint8_t* block) {
    encryptBlock(keys->nk, keys->roundKeys, block);
}

void AES_Decrypt(const AesKeySchedule* keys, uint8_t* block) {
    decryptBlock(keys->nk, keys->roundKeys, block);
}

int32_t AES_EncInit(AesAlgInfo* ctx) {
    ctx->bufferLen = 0;
    if (ctx->mode != MODE_ECB) std::memcpy(ctx->chain, ctx->iv, 16);
    return 0;
}

int32_t AES_DecInit(AesAlgInfo* ctx) {
    return AES_EncInit(ctx);
}

int32_t AES_EncUpdate(AesAlgInfo* ctx, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen) {
    return streamUpdate(ctx, in, inLen, out, outLen, false);
}

int32_t AES_DecUpdate(AesAlgInfo* ctx, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen) {
    return streamUpdate(ctx, in, inLen, out, outLen, true);
}

int32_t AES_EncFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    if (!validContext(ctx)) return CTR_FATAL_ERROR;
    if (ctx->mode == MODE_OFB || ctx->mode == MODE_CFB) return streamTail(ctx, out, outLen);

    switch (ctx->padType) {
        case NO_PADDING:
            if (ctx->bufferLen > 0) return CTR_DATA_LEN_ERROR;
            *outLen = 0;
            return 0;
        case PKCS_PADDING: {
            if (ctx->bufferLen == 16) return CTR_FATAL_ERROR;  // an encryption context never holds a block
            const uint8_t pad = static_cast<uint8_t>(16 - ctx->bufferLen);
            std::memset(ctx->buffer + ctx->bufferLen, pad, pad);
            encryptInMode(ctx, ctx->buffer, out);
            *outLen = 16;
            return 0;
        }
        default:
            return CTR_FATAL_ERROR;
    }
}

int32_t AES_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    switch (ctx->mode) {
        case MODE_ECB:
            return ECB_DecFinal(ctx, out, outLen);
        case MODE_CBC:
            return CBC_DecFinal(ctx, out, outLen);
        case MODE_OFB:
            return OFB_DecFinal(ctx, out, outLen);
        case MODE_CFB:
            return CFB_DecFinal(ctx, out, outLen);
        default:
            return CTR_FATAL_ERROR;
    }
}

int32_t ECB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    return blockDecFinal(ctx, MODE_ECB, out, outLen);
}

int32_t CBC_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    return blockDecFinal(ctx, MODE_CBC, out, outLen);
}

int32_t OFB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    if (!validContext(ctx)) return CTR_FATAL_ERROR;
    return streamTail(ctx, out, outLen);
}

int32_t CFB_DecFinal(AesAlgInfo* ctx, uint8_t* out, int32_t* outLen) {
    if (!validContext(ctx)) return CTR_FATAL_ERROR;
    return streamTail(ctx, out, outLen);
}

int32_t AES_PadCheck(const uint8_t* block, int32_t padType) {
    switch (padType) {
        case NO_PADDING:
            return 0;
        case PKCS_PADDING: {
            const uint8_t p = block[15];
            if (p == 0 || p > 16) return CTR_PAD_CHECK_ERROR;
            for (int i = 16 - p; i < 16; ++i) {
                if (block[i] != p) return CTR_PAD_CHECK_ERROR;
            }
            return p;
        }
        default:
            return CTR_FATAL_ERROR;
    }
}

void Error(int32_t code, const char* message) {
    const AesErrorEntry* entry = ErrorMessage;
    while (entry->code != 0 && entry->code != code) ++entry;
    std::printf("ERROR(%s) :::: %s\n", entry->name, message);
    std::exit(1);
}

}  // extern "C"
