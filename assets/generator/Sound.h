// Short generated sound effects: 16-bit PCM mono WAV files, and silent MPEG-1 Layer III files for
// the effect names the game lists but never plays.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

const std::vector<std::string>& soundKinds();

// Samples in -1..1 for a sound kind; empty for an unknown kind or for "silence".
std::vector<float> synthesize(const std::string& kind, int milliseconds);

// The whole file, header included.
std::vector<unsigned char> wavFile(const std::vector<float>& samples);
std::vector<unsigned char> silentMp3File(int milliseconds);

}  // namespace assetgen
