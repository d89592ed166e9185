#include "Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// A fixed noise source, so every build writes the same bytes.
struct Noise {
    uint32_t state = 0x2545f491u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.f - 1.f;
    }
};

float decay(float t, float tau) {
    return std::exp(-t / tau);
}

// Smooth start and end of a note, so no note clicks.
float gate(float t, float length, float attack = 0.004f, float release = 0.02f) {
    if (t < 0 || t > length) return 0;
    float a = std::min(1.f, t / attack);
    float r = std::min(1.f, (length - t) / release);
    return a * r;
}

// A tone of a few harmonics, for the melodic cues.
float tone(float t, float f, float brightness) {
    float s = std::sin(2 * kPi * f * t);
    s += brightness * 0.5f * std::sin(2 * kPi * 2 * f * t);
    s += brightness * 0.25f * std::sin(2 * kPi * 3 * f * t);
    return s / (1 + 0.75f * brightness);
}

void normalize(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    for (float& v : s) v *= peak / m;
}

// What a sound keeps from one sample to the next.
struct Voice {
    float length = 0;  // seconds
    Noise noise;
    float low = 0;  // one-pole low-pass state
};

// The blade biting into wood: a falling low knock and a short splintery click.
float thunk(Voice& voice, float t) {
    float f = 80 + 160 * decay(t, 0.03f);
    float v = std::sin(2 * kPi * f * t) * decay(t, 0.05f);
    v += 0.5f * std::sin(2 * kPi * 900 * t) * decay(t, 0.012f);
    v += 0.4f * voice.noise.next() * decay(t, 0.004f);
    return v;
}

// Air past a thrown knife: noise through a low-pass whose cut-off rises, swelling and fading.
float swoosh(Voice& voice, float t) {
    float cutoff = 600 + 5000 * (t / voice.length);
    float k = 1 - std::exp(-2 * kPi * cutoff / kSampleRate);
    voice.low += k * (voice.noise.next() - voice.low);
    float env = std::sin(kPi * t / voice.length);
    return voice.low * env * env;
}

// Steel on steel: inharmonic partials ringing out, then a short falling buzz.
float clang(Voice& voice, float t) {
    const float partials[] = {1250, 1710, 2450, 3310};
    const float length = voice.length;
    float v = 0;
    for (int p = 0; p < 4; ++p) v += std::sin(2 * kPi * partials[p] * t) * decay(t, 0.14f / (1 + p * 0.5f));
    v += 0.6f * voice.noise.next() * decay(t, 0.006f);
    float buzz = 220 - 120 * (t / length);
    v += 0.25f * (std::fmod(buzz * t, 1.f) * 2 - 1) * gate(t - 0.12f, length - 0.12f, 0.01f, 0.08f);
    return v;
}

// Your turn: a rising pair of notes.
float twotone(Voice&, float t) {
    return tone(t, 660, 0.4f) * gate(t, 0.09f) + tone(t - 0.1f, 880, 0.4f) * gate(t - 0.1f, 0.11f);
}

// Round start: three rising beeps, the last held.
float ready(Voice&, float t) {
    return tone(t, 523.25f, 0.6f) * gate(t, 0.11f) + tone(t, 659.25f, 0.6f) * gate(t - 0.16f, 0.11f) +
           tone(t, 783.99f, 0.6f) * gate(t - 0.32f, 0.18f, 0.004f, 0.08f);
}

// Result screen: a bright arpeggio up to the octave.
float fanfare(Voice& voice, float t) {
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    float v = 0;
    for (int k = 0; k < 4; ++k) {
        float start = 0.15f * k, len = k == 3 ? voice.length - start : 0.16f;
        v += tone(t, notes[k], 0.9f) * gate(t - start, len, 0.005f, k == 3 ? 0.3f : 0.03f);
    }
    return v;
}

// The last seconds of a turn, looped: a tick and a lower tock each second.
float tick(Voice&, float t) {
    float tt = std::fmod(t, 1.f);
    float v = std::sin(2 * kPi * 2000 * tt) * decay(tt, 0.01f) * gate(tt, 0.06f, 0.001f, 0.02f);
    float t2 = tt - 0.5f;
    v += 0.8f * std::sin(2 * kPi * 1400 * t2) * decay(t2 < 0 ? 0 : t2, 0.012f) *
         gate(t2, 0.06f, 0.001f, 0.02f);
    return v;
}

// Coins pouring onto the pile: quick bell blips, alternating pitch.
float jingle(Voice& voice, float t) {
    float v = 0;
    for (int k = 0; k < 9; ++k) {
        float start = 0.075f * k;
        float tk = t - start;
        if (tk < 0) continue;
        float f = (k % 2) ? 2637.f : 1975.5f;
        float e = decay(tk, 0.07f) * gate(tk, voice.length - start, 0.001f, 0.05f);
        v += (std::sin(2 * kPi * f * tk) + 0.4f * std::sin(2 * kPi * f * 2.76f * tk)) * e;
    }
    return v;
}

// The sound kinds, each with its sample at time t; silence has none (it is written as MPEG).
struct SoundKind {
    std::string_view name;
    float (*sample)(Voice&, float t);
};

constexpr SoundKind kSoundKinds[] = {{"thunk", thunk},     {"swoosh", swoosh}, {"clang", clang},
                                     {"twotone", twotone}, {"ready", ready},   {"fanfare", fanfare},
                                     {"tick", tick},       {"jingle", jingle}, {"silence", nullptr}};

}  // namespace

const std::vector<std::string>& soundKinds() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const SoundKind& k : kSoundKinds) v.emplace_back(k.name);
        return v;
    }();
    return names;
}

std::vector<float> synthesize(const std::string& kind, int milliseconds) {
    const SoundKind* found = nullptr;
    for (const SoundKind& k : kSoundKinds)
        if (k.name == kind) found = &k;
    if (found && !found->sample) return {};
    size_t n = static_cast<size_t>(kSampleRate) * milliseconds / 1000;
    std::vector<float> s(n, 0.f);
    if (!found) return s;
    Voice voice;
    voice.length = static_cast<float>(n) / kSampleRate;
    for (size_t i = 0; i < n; ++i) s[i] = found->sample(voice, static_cast<float>(i) / kSampleRate);
    normalize(s, 0.8f);
    return s;
}

namespace {

void put32(std::vector<unsigned char>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void putTag(std::vector<unsigned char>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}

}  // namespace

std::vector<unsigned char> wavFile(const std::vector<float>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);               // size of the format chunk
    put16(b, 1);                // PCM
    put16(b, 1);                // mono
    put32(b, kSampleRate);      // samples per second
    put32(b, kSampleRate * 2);  // bytes per second
    put16(b, 2);                // bytes per sample frame
    put16(b, 16);               // bits per sample
    putTag(b, "data");
    put32(b, dataBytes);
    for (float v : samples) {
        float c = std::max(-1.f, std::min(1.f, v));
        put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767))));
    }
    return b;
}

std::vector<unsigned char> silentMp3File(int milliseconds) {
    // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, mono, no CRC: 1152 samples in 417 bytes a frame.
    // Zero side information and zero main data decode to silence.
    constexpr int kFrameBytes = 144 * 128000 / 44100;
    const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0xC4};
    int frames = std::max(1, (milliseconds * 44100 / 1000 + 1151) / 1152);
    std::vector<unsigned char> b;
    b.reserve(static_cast<size_t>(frames) * kFrameBytes);
    for (int f = 0; f < frames; ++f) {
        b.insert(b.end(), header, header + 4);
        b.insert(b.end(), kFrameBytes - 4, 0);
    }
    return b;
}

}  // namespace assetgen
